/*
 * Keeps one ranking-server socket and drives it from the game loop. `init` logs the server and
 * starts the socket; `request` and `requestEx` queue coded requests of eight words; `poll`
 * refreshes the player's identity, passes any downloaded replay to the online replay files and
 * lets the socket run. The status queries sort the socket's state into groups. The free functions
 * queue the opening exchange in a fixed order: hello, identify, scores and table reset, then
 * rankings, a commit, the replay lists with their own commit, and the rank table.
 */
#include "network/NetworkManager.h"

#include <algorithm>
#include <initializer_list>

#include "network/OnlineReplayFiles.h"
#include "network/RankingServer.h"
#include "platform/Clock.h"
#include "records/GameInfo.h"
#include "records/OnlineTables.h"
#include "services/DebugInfo.h"

NetworkManager* g_networkManager = nullptr;

namespace {
// With no socket the answer is false, so with no socket `isConnected`, `isBusy` and `isOffline`
// all answer false.
bool stateIn(const std::unique_ptr<WindowsSocket>& socket, std::initializer_list<std::int32_t> states) {
    if (!socket) return false;
    std::int32_t state = socket->getState();
    return std::find(states.begin(), states.end(), state) != states.end();
}
}  // namespace

NetworkManager::NetworkManager(GameInfo* records, std::uint32_t versionWord)
    : records_(records), version_(versionWord) {}

NetworkManager::~NetworkManager() {
    if (!socket_) return;
    // The worker ends first (the stop flag cuts its waits short), so the bye
    // below never crosses a send of the worker's.
    socket_->stopWorker();
    socket_->close();
    socket_.reset();
}

void NetworkManager::init(const std::string& host, std::uint16_t port) {
    logLine("");
    logLine(std::string(79, '*'));
    logLine("ネットワーク接続を初期化します");
    logLine("");
    logLine("ランキングサーバ : " + host + ":" + std::to_string(port));
    socket_ = std::make_unique<WindowsSocket>(records_, version_);
    socket_->start(host, port);
}

// With no socket the request is dropped without notice; the five unused words go out as 0.
void NetworkManager::request(NetworkRequest::Code code, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (socket_) socket_->enqueue(NetworkRequest(code, {a, b, c, 0, 0, 0, 0, 0}));
}

void NetworkManager::requestEx(NetworkRequest::Code code, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                               std::uint32_t d, std::uint32_t e, std::uint32_t f, std::uint32_t g,
                               std::uint32_t h) {
    if (socket_) socket_->enqueue(NetworkRequest(code, {a, b, c, d, e, f, g, h}));
}

void NetworkManager::poll() {
    if (!socket_) return;
    // The identity is set again on each poll, so the socket always holds the records' current
    // machine ids and player names.
    if (records_) {
        socket_->setIdentity(records_->getMachineId0(), records_->getMachineId1(), records_->getPlayerName0(),
                             records_->getPlayerName1());
    }
    // A finished download lands in `replay_`; when no replay-file peer is installed it is only
    // logged, with its size, and then dropped.
    if (socket_->takeDownloadedReplay(replay_)) {
        OnlineReplayFiles* files = onlineReplayFiles();
        if (!files) {
            logLine("受信したリプレイを保存できません  Size:" + std::to_string(replay_.size()));
        } else {
            files->writeReplayFile(replay_.data(), replay_.size());
        }
        std::vector<std::uint8_t>().swap(replay_);  // a replay can be 64 MiB: not kept
    }
    socket_->poll();
}

bool NetworkManager::isConnected() const {
    using S = WindowsSocket;
    // Every busy state also counts as connected, so `isBusy` is a subset of `isConnected`.
    return stateIn(socket_, {S::kConnected, S::kIdle, S::kAwaitingRanking, S::kScoresSent, S::kAwaitingCommit,
                             S::kAwaitingReplay, S::kAwaitingReplayList, S::kAwaitingRank});
}
bool NetworkManager::isBusy() const {
    using S = WindowsSocket;
    return stateIn(socket_, {S::kAwaitingRanking, S::kScoresSent, S::kAwaitingCommit, S::kAwaitingReplay,
                             S::kAwaitingReplayList, S::kAwaitingRank});
}
bool NetworkManager::isOffline() const {
    using S = WindowsSocket;
    return stateIn(socket_, {S::kNotConnected, S::kConnectFailed, S::kClosed, S::kReceiveFailed});
}

void queueRankingRequests(NetworkManager& manager) {
    // One ranking request per pair, with the first word 0 to 3 and the second 0 to 2: 4 x 3 = 12
    // requests.
    for (std::uint32_t a = 0; a < 4; ++a) {
        for (std::uint32_t b = 0; b < 3; ++b) manager.request(NetworkRequest::kAskRanking, a, b, 0);
    }
}

void queueReplayListRequests(NetworkManager& manager) {
    using R = NetworkRequest;
    for (std::uint32_t a = 0; a < 4; ++a) {
        for (std::uint32_t b = 0; b < 3; ++b) manager.requestEx(R::kAskReplayList, a, b, 0, 0, 0, 0, 0, 0);
    }
    // Then, for each of the three second-word values 0 to 2, one list request per replay key,
    // marked by a 1 in the third word.
    for (std::uint32_t s = 0; s < 3; ++s) {
        for (int key : OnlineTables::kReplayKeys) {
            manager.requestEx(R::kAskReplayList, 0, s, 1, static_cast<std::uint32_t>(key), 0, 0, 0, 0);
        }
    }
    // The list commit follows the last list request, since the queue keeps its order.
    manager.request(R::kCommitLists, 0, 0, 0);
}

void queueNetworkOpening(NetworkManager& manager) {
    using R = NetworkRequest;
    for (R::Code code : {R::kHello, R::kIdentify, R::kSendScores, R::kResetTables}) manager.request(code, 0, 0, 0);
    queueRankingRequests(manager);
    manager.request(R::kCommit, 0, 0, 0);
    queueReplayListRequests(manager);
    manager.request(R::kAskRankTable, 0, 0, 0);
}

void runNetworkOpening(NetworkManager& manager, GameInfo* records) {
    RankingServer server = configuredRankingServer();
    manager.init(server.host, server.port);
    if (records) records->updateScoreName();
    queueNetworkOpening(manager);
    manager.poll();
    Clock::instance().sleep(500);
}
