/*
 * Talks to the ranking server from a worker thread. The game thread queues NetworkRequests under
 * mutex_ and calls poll once a frame, which sets work_ when requests wait. workerLoop then runs
 * one pass: it connects when needed, sends the queued requests in order, reads replies while
 * state_ is an awaiting state, and sets done_. Replies go straight into the game records through
 * records_, except a downloaded replay, which waits in downloaded_ until takeDownloadedReplay
 * swaps it out. stopWorker raises stop_ so that connects, sends and receives give up, then wakes
 * and joins the worker; close says goodbye only on a live connection.
 */
#include "network/WindowsSocket.h"

#include <algorithm>

#include "network/OnlineReplayFiles.h"
#include "platform/Clock.h"
#include "records/Crc32.h"
#include "records/GameInfo.h"
#include "services/DebugInfo.h"

namespace {
bool isOneOf(std::int32_t state, std::initializer_list<std::int32_t> states) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

// States in which nothing may be sent or reset on the server's behalf.
bool isDown(std::int32_t state) {
    return isOneOf(state, {WindowsSocket::kNotConnected, WindowsSocket::kConnectFailed, WindowsSocket::kClosed,
                           WindowsSocket::kReceiveFailed});
}

// Turns a failed send or receive into the word the log lines show.
std::string ioReason(const net::IoResult& result) {
    if (result.kind == net::IoResult::kClosed) return "Closed";
    if (result.kind == net::IoResult::kWouldBlock) return "Timeout";
    return net::errorName(result.error);
}
}  // namespace

bool WindowsSocket::isAwaiting(std::int32_t state) {
    // While state_ is one of these, a pass keeps reading replies instead of ending.
    return isOneOf(state, {kAwaitingRanking, kAwaitingCommit, kAwaitingReplay, kAwaitingReplayList, kAwaitingRank});
}

// ranking_ and replayList_ are sized to the largest record counts payloadLimit allows, so
// readDataReply can decode into them by index without growing them.
WindowsSocket::WindowsSocket(GameInfo* records, std::uint32_t versionWord)
    : records_(records),
      version_(versionWord),
      ranking_(ranking::kMaxRankingRecords),
      replayList_(ranking::kMaxReplayListRecords) {}

WindowsSocket::~WindowsSocket() {
    // The worker is joined first, so no pass is using socket_ while it is closed.
    if (worker_.started()) stopWorker();
    closeSocket();
}

void WindowsSocket::configure(const std::string& host, std::uint16_t port) {
    host_ = host;
    port_ = port;
    // Without records, the machine id and the identity keep what they held.
    if (records_) {
        machineId_[0] = records_->getMachineId0();
        machineId_[1] = records_->getMachineId1();
        setIdentity(machineId_[0], machineId_[1], records_->getPlayerName0(), records_->getPlayerName1());
    }
}

void WindowsSocket::start(const std::string& host, std::uint16_t port) {
    logLine("WinSock を初期化しています");
    configure(host, port);
    // Sockets need no start-up here; each connection attempt makes its own.
    worker_.start([this] { workerLoop(); });
    logLine("WinSock の初期化が完了しました");
}

void WindowsSocket::workerLoop() {
    for (;;) {
        // woken is the index of the event in the list: 0 for work_, 1 for quit_.
        int woken = Event::waitAny({&work_, &quit_});
        if (woken == 0 && !stopping()) {
            runPass();
            // done_ is set after every pass, whether or not it worked.
            done_.set();
            continue;
        }
        // A work_ wake-up that arrives while stopping also ends the loop.
        if (woken == 1 || stopping()) {
            finished_.set();
            return;
        }
    }
}

void WindowsSocket::enqueue(const NetworkRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The queue calls take mutex_ because the game thread adds requests while the worker removes
    // them.
    queue_.push_back(request);
}

void WindowsSocket::enqueueFront(const NetworkRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Used for hello after a connect and for identify after a reconnect, so these go ahead of
    // anything already waiting.
    queue_.push_front(request);
}

std::size_t WindowsSocket::queueSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

std::size_t WindowsSocket::dropQueue() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count is returned for the log line that reports dropped requests.
    std::size_t count = queue_.size();
    queue_.clear();
    return count;
}

void WindowsSocket::setIdentity(std::uint32_t machine0, std::uint32_t machine1, std::uint32_t name0,
                                std::uint32_t name1) {
    // Taken under mutex_ because dispatchNext reads these four words on the worker for kIdentify.
    std::lock_guard<std::mutex> lock(mutex_);
    identity_[0] = machine0;
    identity_[1] = machine1;
    name_[0] = name0;
    name_[1] = name1;
}

bool WindowsSocket::takeDownloadedReplay(std::vector<std::uint8_t>& bytes) {
    // The atomic flag is checked first, so a frame with nothing downloaded takes no lock.
    if (!downloadWaiting_.load()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The caller gets the replay's bytes. Its old contents land in downloaded_, which is then
    // emptied and, if large, freed.
    bytes.swap(downloaded_);
    downloaded_.clear();
    releaseLargeBuffer(downloaded_);
    downloadWaiting_.store(false);
    return true;
}

void WindowsSocket::poll() {
    // With nothing queued, the worker is not woken.
    if (queueSize() == 0) return;
    if (!work_.test()) {
        // quit_ is cleared before work_ is set, so the wake-up the worker sees is a work one.
        quit_.reset();
        work_.set();
        return;
    }
    // A wake-up the worker has not taken yet was consumed by the test.
    if (quit_.test()) {
        work_.reset();
        quit_.reset();
    }
}

void WindowsSocket::stopWorker() {
    // stop_ goes first, so a pass already running gives up its connect, send and receive waits.
    // work_ is cleared so no new pass starts, and quit_ wakes the worker so that join returns.
    stop_.store(1);
    work_.reset();
    quit_.set();
    worker_.join();
}

void WindowsSocket::closeSocket() {
    // Once the socket is closed, calling this again does nothing.
    if (socket_ == net::kNoSocket) return;
    net::Net::instance().close(socket_);
    socket_ = net::kNoSocket;
}

void WindowsSocket::close() {
    std::int32_t state = getState();
    if (state == kClosing || state == kClosed) return;
    if (socket_ == net::kNoSocket) return;  // never connected: nothing to say goodbye on
    // After a failure no goodbye is sent: the socket is only shut down and closed.
    if (state == kConnectFailed || state == kReceiveFailed || state == kNotConnected) {
        state_ = kClosing;
        net::Net::instance().shutdownSend(socket_);
        closeSocket();
        state_ = kClosed;
        return;
    }
    state_ = kClosed;
    // The goodbye's result is not checked: the socket is shut down and closed either way.
    sendMessage(buildBye(version_), NetworkRequest::kBye);
    state_ = kClosing;
    net::Net::instance().shutdownSend(socket_);
    closeSocket();
    state_ = kClosed;
}

// ---- one pass ----

int WindowsSocket::runQueued() {
    // Stops at the first request whose send fails and returns its result; returns 0 once the queue
    // is empty.
    while (queueSize() > 0) {
        int result = dispatchNext();
        if (result != 0) return result;
    }
    return 0;
}

int WindowsSocket::runPass() {
    // Unknown replies are logged at most once per pass.
    unknownLogged_ = false;
    int result = 0;
    bool failed = false;
    while (!stopping()) {
        std::int32_t state = getState();
        if (state == kNotConnected || state == kConnectFailed) {
            // connect puts hello at the front of the queue, so the next loop sends it first.
            result = connect();
        } else if (state == kClosed) {
            // Nothing can be sent after bye: the requests are dropped and the
            // pass ends (it would otherwise repeat for ever).
            std::size_t dropped = dropQueue();
            if (dropped > 0) logLine("ネットワーク要求を破棄しました  Count:" + std::to_string(dropped));
            break;
        } else if (state == kReceiveFailed) {
            // -1 here turns the state into kConnectFailed below, so the next pass connects afresh.
            result = -1;
        } else if (isAwaiting(state)) {
            // A failed send leaves the stream broken: reading would only wait.
            result = runQueued();
            if (result == 0) result = readReply();
        } else {
            // When nothing is awaited, one request is sent per loop, and the checks below decide
            // whether to go on.
            result = dispatchNext();
        }
        if (stopping()) break;

        // Once a request awaits an answer, the rest of the queue is sent straight after it, and
        // the loop sleeps kPauseMs before reading. The pass ends only on a failure, or when no
        // answer is awaited and the queue is empty.
        if (isAwaiting(getState()) && result == 0) {
            // A send that fails here ends the pass like any other failure.
            result = runQueued();
            if (result == 0) {
                Clock::instance().sleep(kPauseMs);
                continue;
            }
        }
        // -1 (a failed send, connect or receive) and -2 (a receive timeout) both end the pass with
        // the connection marked failed.
        if (result == -1 || result == -2) {
            state_ = kConnectFailed;
            failed = true;
            break;
        }
        if (getState() == kConnectFailed) {
            failed = true;
            break;
        }
        // Otherwise a pass ends once nothing is queued.
        if (queueSize() == 0) break;
    }
    // After a failure the queue is emptied and work_ is cleared, so the worker sleeps until poll
    // sees new requests.
    if (getState() == kConnectFailed) {
        replayAsked_ = false;  // its answer can no longer come
        std::size_t dropped = dropQueue();
        work_.reset();
        if (failed && dropped > 0 && !stopping()) {
            logLine("ネットワーク要求を破棄しました  Count:" + std::to_string(dropped));
        }
    }
    return result;
}

int WindowsSocket::connect() {
    closeSocket();  // a fresh socket for every attempt
    net::Net& backend = net::Net::instance();
    std::string reason = "Unresolved";
    // Each resolved address is tried in turn; an empty list leaves the reason "Unresolved" for the
    // log.
    for (std::uint32_t address : backend.resolve(host_)) {
        // stop_ is handed over so that stopWorker can end a connect that is still waiting.
        net::ConnectResult attempt = backend.connect(address, port_, stop_);
        if (attempt.socket != net::kNoSocket) {
            socket_ = attempt.socket;
            logLine("サーバに接続しました");
            state_ = kConnected;
            // Hello goes in front of whatever was queued, so the server is greeted before any
            // other request.
            enqueueFront(NetworkRequest(NetworkRequest::kHello));
            return 0;
        }
        if (attempt.stopped) {
            state_ = kConnectFailed;
            return -1;
        }
        if (attempt.socketFailed) {
            logLine("socket の作成に失敗しました");
            state_ = kConnectFailed;
            return -1;
        }
        // Only the last address's failure reason reaches the log.
        reason = attempt.reason;
    }
    logLine("サーバに接続できませんでした  Host:" + host_ + " Port:" + std::to_string(port_) + "  " + reason);
    state_ = kConnectFailed;
    return -1;
}

void WindowsSocket::reconnect() {
    state_ = kClosing;
    net::Net::instance().shutdownSend(socket_);
    closeSocket();
    state_ = kClosed;
    // Requests that were waiting when the connection failed are lost; only identify is queued
    // again.
    dropQueue();
    replayAsked_ = false;  // a new connection owes no answer
    // kNotConnected makes runPass's next loop connect, and connect's hello goes in front of this
    // identify: hello first, then identify.
    state_ = kNotConnected;
    enqueueFront(NetworkRequest(NetworkRequest::kIdentify));
    // dispatchNext reconnects only while this count is at most 2. From a count of 0, a failing
    // identity therefore gets three reconnects before the failure is returned.
    ++reconnectCount_;
}

int WindowsSocket::dispatchNext() {
    NetworkRequest request;
    {
        // The request is taken under the lock and sent outside it, so queuing from the game thread
        // never waits on the network.
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) return 0;
        request = queue_.front();
        queue_.pop_front();
    }
    const std::uint32_t code = request.code;
    const auto& a = request.args;
    // A commit does not replace the request whose answer is awaited.
    if (code != NetworkRequest::kCommit) current_ = static_cast<std::int32_t>(code);
    std::int32_t state = getState();
    switch (code) {
        case NetworkRequest::kHello:
            // Hello marks the connection ready for requests.
            state_ = kIdle;
            return sendMessage(buildHello(version_), code);
        case NetworkRequest::kSendScores:
            return sendScores();
        case NetworkRequest::kSendReplay:
            return sendReplay(a[0]);
        case NetworkRequest::kAskRanking:
            state_ = kAwaitingRanking;
            // lastAwaitingCode_ records which request put the socket into its awaiting state;
            // readReply checks it for a lone commit.
            lastAwaitingCode_ = code;
            return sendMessage(buildRankingQuery(a[0], a[1], a[2]), code);
        case NetworkRequest::kGetReplay:
            state_ = kAwaitingReplay;
            lastAwaitingCode_ = code;
            // replayAsked_ lets readDataReply keep a replay payload only while a download is
            // outstanding.
            replayAsked_ = true;
            return sendMessage(buildReplayDownload(a[0], a[1], a[2], a[3], a[4]), code);
        case NetworkRequest::kBye:
            // kClosed is set before the goodbye, so runPass drops whatever is still queued on its
            // next loop.
            state_ = kClosed;
            return sendMessage(buildBye(version_), code);
        case NetworkRequest::kResetTables:
            // The tables are reset only on a live connection, so an offline game keeps its last
            // online tables.
            if (!isDown(state) && records_) records_->resetOnlineTables();
            return 0;
        case NetworkRequest::kCommit:
        case NetworkRequest::kCommitLists:
            // In a down state a commit is skipped and counts as done.
            if (isDown(state)) return 0;
            state_ = kAwaitingCommit;
            lastAwaitingCode_ = code;
            // kCommit sends flag 0 and kCommitLists sends flag 1.
            return sendMessage(buildCommit(code == NetworkRequest::kCommit ? 0 : 1), code);
        case NetworkRequest::kIdentify: {
            // With no connection the request is dropped, and 0 lets the pass go on.
            if (state == kNotConnected || state == kConnectFailed) return 0;
            std::uint32_t words[4];
            {
                std::lock_guard<std::mutex> lock(mutex_);
                words[0] = identity_[0];
                words[1] = identity_[1];
                words[2] = name_[0];
                words[3] = name_[1];
            }
            // Identity and name go as two separate messages; the name is sent only when the
            // identity went out.
            int result = sendMessage(buildIdentity(words[0], words[1]), code);
            if (result == 0) result = sendMessage(buildName(words[2], words[3]), code);
            // The count starts again once the server took the identity, not at
            // every connection: a server that accepts and then fails every
            // identity would otherwise be reconnected to without end.
            if (result == 0) reconnectCount_ = 0;
            if (result != 0 && reconnectCount_ <= 2 && !stopping()) {
                // The pass goes on: its next loop connects again, hello first.
                reconnect();
                return 0;
            }
            return result;
        }
        case NetworkRequest::kAskRankTable:
            state_ = kAwaitingRank;
            lastAwaitingCode_ = code;
            return sendMessage(buildRankTableQuery(), code);
        case NetworkRequest::kAskReplayList:
            state_ = kAwaitingReplayList;
            lastAwaitingCode_ = code;
            return sendMessage(buildReplayListQuery(a[0], a[1], a[2], a[3]), code);
        default:
            return 0;
    }
}

int WindowsSocket::sendScores() {
    std::array<ScoreEntry, 12> records{};
    // Without records, twelve zeroed entries are sent all the same.
    if (records_) records_->collectScoresForUpload(records);
    for (const ScoreEntry& entry : records) {
        // Each entry goes as its own header and record; the first one that fails ends the upload
        // with -1.
        state_ = kScoresSent;
        auto message = buildScoreUpload(entry);
        if (sendAll(message.data(), message.size(), NetworkRequest::kSendScores) != 0) return -1;
    }
    return 0;
}

int WindowsSocket::sendReplay(std::uint32_t slot) {
    logLine("リプレイを送信します  Slot:" + std::to_string(slot));
    OnlineReplayFiles* files = onlineReplayFiles();
    replayFile_.clear();
    // No file (or no replay files at all): nothing is sent, the state stays.
    if (!files || !files->readReplayFile(slot, replayFile_) || replayFile_.empty()) {
        logLine("送信するリプレイファイルがありません  Slot:" + std::to_string(slot));
        return 0;
    }
    // The server's answer is awaited as for a commit; readReply returns to kIdle when it sees
    // kTypeReplayStored for this request.
    state_ = kAwaitingCommit;
    lastAwaitingCode_ = NetworkRequest::kSendReplay;
    std::uint32_t crc = crc32(replayFile_.data(), replayFile_.size());
    RankingMessage header = buildReplayUploadHeader(static_cast<std::uint32_t>(replayFile_.size()), crc);
    int result = sendMessage(header, NetworkRequest::kSendReplay);
    // The file follows the header directly; the header's length and CRC-32 describe exactly these
    // bytes.
    if (result == 0) result = sendAll(replayFile_.data(), replayFile_.size(), NetworkRequest::kSendReplay);
    // The file buffer is let go of whether or not the upload worked.
    releaseLargeBuffer(replayFile_);
    return result;
}

int WindowsSocket::sendMessage(const RankingMessage& message, std::uint32_t code) {
    // The last header sent is kept in requestHeader_.
    std::copy_n(message.bytes.begin(), RankingHeader::kSize, requestHeader_);
    return sendAll(message.bytes.data(), message.size, code);
}

int WindowsSocket::sendAll(const void* data, std::size_t size, std::uint32_t code) {
    net::Net& backend = net::Net::instance();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    // waits counts would-block results and zero-byte sends. After kSendWaits of them, the send is
    // given up and logged as a timeout.
    int waits = 0;
    net::IoResult last;
    while (done < size) {
        last = backend.send(socket_, bytes + done, size - done);
        if (last.kind == net::IoResult::kDone) {
            done += last.bytes;
            // A zero-byte send falls through to the wait below instead of looping at once.
            if (last.bytes > 0) continue;
        } else if (last.kind != net::IoResult::kWouldBlock) {
            // Any other error ends the send at once.
            break;
        }
        if (++waits > kSendWaits || stopping()) {
            // Forced to would-block so that ioReason logs "Timeout".
            last.kind = net::IoResult::kWouldBlock;
            break;
        }
        backend.waitWritable(socket_);
    }
    if (done == size) return 0;
    if (!stopping()) {
        // Nothing is logged while stopping, so a shut-down is not reported as a failure.
        logLine("サーバへの送信に失敗しました  Code:" + std::to_string(code) + "  " + ioReason(last));
    }
    return -1;
}

// Returns 0 with all n bytes in buffer; -1 on a closed or failing connection or on a stop; -2
// after kReceiveTries polls, each kPauseMs apart, without enough data.
int WindowsSocket::receiveExact(std::uint8_t* buffer, std::size_t n, std::string& why) {
    if (stopping()) return -1;
    if (n == 0) return 0;  // an empty answer has nothing to wait for
    net::Net& backend = net::Net::instance();
    std::size_t got = 0;
    for (int tries = 0; tries < kReceiveTries; ++tries) {
        net::IoResult result = backend.recv(socket_, buffer + got, n - got);
        if (result.kind == net::IoResult::kDone) {
            got += result.bytes;
            if (got == n) return 0;
        } else if (result.kind != net::IoResult::kWouldBlock) {
            // A peer that closed will send nothing more: no use waiting.
            why = ioReason(result);
            return -1;
        }
        // Even after part of the data the loop pauses before asking for more, and each round uses
        // up a try.
        Clock::instance().sleep(kPauseMs);
        if (stopping()) return -1;
    }
    why = "Timeout";
    return -2;
}

// ---- replies ----

int WindowsSocket::readReply() {
    std::string why;
    // An answer starts with a whole header; a short or late header marks the connection failed.
    int received = receiveExact(replyHeader_, RankingHeader::kSize, why);
    if (received != 0) {
        // A stop asked for by shut-down leaves the connection as it is (and
        // logs nothing): close still says goodbye.
        if (stopping()) return received;
        logLine("サーバからの応答を受信できませんでした  Header  " + why);
        state_ = kReceiveFailed;
        return received;
    }
    RankingHeader header = RankingHeader::load(replyHeader_);
    const std::int32_t current = currentRequest();
    // The header's type decides how the rest is read; only data replies carry a payload.
    switch (header.type()) {
        case ranking::kTypeData:
            return readDataReply(header);
        case ranking::kTypeCommit:
            if (records_) {
                if (header.subtype() == 0) records_->fillRankingCache();
                if (header.subtype() == 1) records_->fillOnlineReplayList();
            }
            // A lone commit waits in the same state as the lists' commit.
            if (current == NetworkRequest::kCommitLists ||
                (header.subtype() == 0 && lastAwaitingCode_ == NetworkRequest::kCommit))
                state_ = kIdle;
            return 0;
        case ranking::kTypeReplayStored:
            // A stored reply ends the wait only for the replay upload that is current.
            if (current == NetworkRequest::kSendReplay) state_ = kIdle;
            return 0;
        default:
            // An unknown reply is taken as a header alone, and the wait goes on.
            if (!unknownLogged_) {
                logLine("サーバから不明な応答を受け取りました  Type:" + std::to_string(header.type()) +
                        "  Subtype:" + std::to_string(header.subtype()));
                unknownLogged_ = true;
            }
            return 0;
    }
}

int WindowsSocket::readDataReply(const RankingHeader& header) {
    const std::uint32_t subtype = header.subtype();
    const std::size_t length = header.length();
    // The length is checked before payload_ grows, so a header cannot make the client allocate
    // more than payloadLimit allows. An over-long reply fails the connection, since its payload is
    // left unread.
    if (length > ranking::payloadLimit(subtype)) {
        logLine("サーバからのデータが大きすぎます  Subtype:" + std::to_string(subtype) +
                "  Length:" + std::to_string(length));
        state_ = kReceiveFailed;
        return -1;
    }
    // A replay is taken only as the answer to a download: any other is read
    // past in small pieces, so a server cannot make the client hold its size.
    if (subtype == ranking::kSubtypeReplay && !replayAsked_) return skipPayload(subtype, length);
    payload_.resize(length);
    std::string why;
    int received = receiveExact(payload_.data(), length, why);
    if (received != 0) return payloadFailed(received, why);
    // A payload whose CRC-32 differs is dropped and the state returns to kIdle. The request is
    // given up, but the connection stays, because the whole payload was read.
    if (crc32(payload_.data(), length) != header.crc()) {
        logLine("サーバからのデータが壊れています  Subtype:" + std::to_string(subtype) +
                "  Length:" + std::to_string(length));
        state_ = kIdle;
        releaseLargeBuffer(payload_);
        return 0;
    }
    const std::int32_t current = currentRequest();
    switch (subtype) {
        case ranking::kSubtypeRanking:
            // length / kSize whole records are taken, and bytes past the last whole record are
            // ignored; the limit check keeps the count within ranking_.
            rankingCount_ = static_cast<std::uint32_t>(length / RankingRecord::kSize);
            for (std::uint32_t i = 0; i < rankingCount_; ++i) {
                RankingRecord::decode(payload_.data() + i * RankingRecord::kSize, ranking_[i]);
            }
            if (records_) records_->fillOnlineScores(ranking_.data(), rankingCount_);
            if (current == NetworkRequest::kAskRanking) state_ = kIdle;
            break;
        case ranking::kSubtypeReplay: {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Swapped under mutex_ because takeDownloadedReplay takes downloaded_ on the game
                // thread. A replay not yet taken is replaced, and its buffer passes to payload_,
                // which is released below.
                downloaded_.swap(payload_);
            }
            // The download is answered; a later replay payload is read past.
            replayAsked_ = false;
            downloadWaiting_.store(true);
            if (current == NetworkRequest::kGetReplay) state_ = kIdle;
            break;
        }
        case ranking::kSubtypeRank: {
            // Words map to rows of three: i = 7 lands in row 2, column 1. Nine words fill rows 0
            // to 2, and twelve fill rows 0 to 3.
            std::size_t words = ranking::rankWordCount(length);
            if (words == 0) break;  // too short: dropped, still waiting
            for (std::size_t i = 0; i < words && records_; ++i) {
                records_->setOnlineRank(static_cast<int>(i / 3), static_cast<int>(i % 3),
                                        ranking::readWordBE(payload_.data() + 4 * i));
            }
            if (current == NetworkRequest::kAskRankTable) state_ = kIdle;
            break;
        }
        case ranking::kSubtypeReplayList:
            replayListCount_ = static_cast<std::uint32_t>(length / RankingRecord::kSize);
            for (std::uint32_t i = 0; i < replayListCount_; ++i) {
                RankingRecord::decode(payload_.data() + i * RankingRecord::kSize, replayList_[i]);
            }
            if (records_) records_->fillRanking(replayList_.data(), replayListCount_);
            if (current == NetworkRequest::kAskReplayList) state_ = kIdle;
            break;
        default:
            break;
    }
    releaseLargeBuffer(payload_);
    return 0;
}

int WindowsSocket::skipPayload(std::uint32_t subtype, std::size_t length) {
    logLine("サーバから予期しない応答を受け取りました  Subtype:" + std::to_string(subtype) +
            "  Length:" + std::to_string(length));
    std::uint8_t piece[kSkipPieceBytes];
    // Read in pieces of at most kSkipPieceBytes, so the next header starts at the right byte
    // without holding the whole payload.
    for (std::size_t left = length; left > 0;) {
        std::size_t take = std::min(left, sizeof piece);
        std::string why;
        int received = receiveExact(piece, take, why);
        if (received != 0) return payloadFailed(received, why);
        left -= take;
    }
    return 0;
}

int WindowsSocket::payloadFailed(int received, const std::string& why) {
    releaseLargeBuffer(payload_);
    // While stopping, the connection is left as it is and nothing is logged.
    if (stopping()) return received;
    logLine("サーバからの応答を受信できませんでした  Payload  " + why);
    state_ = kReceiveFailed;
    return received;
}

void WindowsSocket::releaseLargeBuffer(std::vector<std::uint8_t>& buffer) {
    // clear keeps a vector's capacity, so only buffers above kKeptBufferBytes are swapped with an
    // empty vector to free them; smaller ones are kept for reuse.
    if (buffer.capacity() > kKeptBufferBytes) std::vector<std::uint8_t>().swap(buffer);
}
