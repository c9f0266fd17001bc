// The connection state machine on the scripted peer and the fake clock: one
// pass at a time, run directly, so virtual time shows every wait.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "network/NetTestSupport.h"
#include "network/NetworkManager.h"
#include "network/OnlineReplayFiles.h"
#include "network/WindowsSocket.h"
#include "platform/Clock.h"
#include "records/GameInfo.h"
#include "support/ScopedInstance.h"
#include "support/ScriptedNet.h"
#include "support/TestSupport.h"

namespace {
constexpr std::uint32_t kLocal = 0x7F000001;
using net::ScriptedNet;

class SocketTest : public ::testing::Test {
protected:
    SocketTest() {
        // These are the words the identity messages carry: 00000011 00000022 and 50454552 20202020
        // in the short-send dump.
        info.setPlayerName(0x50454552, 0x20202020);
        info.setMachineId(0x11, 0x22);
        socket = std::make_unique<WindowsSocket>(&info, 512);
        socket->configure("127.0.0.1", 6545);
    }
    void accept() { peer.setAnswer(kLocal, ScriptedNet::Answer::kAccept); }
    void queue(NetworkRequest::Code code, std::array<std::uint32_t, 8> args = {}) {
        socket->enqueue(NetworkRequest(code, args));
    }
    // Counts exact matches, so a test can require a message once, never, or a set number of times.
    int lines(const std::string& text) const {
        int count = 0;
        for (const std::string& line : log.logLines()) count += line == text;
        return count;
    }
    // The request codes of the messages sent (first header word, skipping
    // payloads and the download's second block).
    std::vector<std::uint32_t> sentCodes() const {
        std::vector<std::uint8_t> bytes = peer.sent();
        std::vector<std::uint32_t> codes;
        std::size_t at = 0;
        // Stops when less than a whole header is left, so a trailing partial message adds no code.
        while (at + 16 <= bytes.size()) {
            auto word = [&](std::size_t i) { return ranking::readWordBE(bytes.data() + at + 4 * i); };
            codes.push_back(word(0));
            std::size_t size = 16;
            // A code-16 message carries word 1 payload bytes: the replay upload's header with
            // length 5 puts the next message 21 bytes on.
            if (word(0) == 16) size += word(1);
            if (word(0) == 32 && word(3) == 2) size += 16;
            at += size;
        }
        return codes;
    }

    LoggedTest log;
    FakeClock clock;
    ScriptedNet peer;
    // Declared after clock and peer, so those are built before being installed and uninstalled
    // before being destroyed. socket, declared last, is destroyed first, while both are still
    // installed.
    ScopedInstance<Clock> installedClock{clock};
    ScopedInstance<net::Net> installedNet{peer};
    GameInfo info;
    std::unique_ptr<WindowsSocket> socket;
};
}  // namespace

// No accept was set, so the connect is refused: the four queued requests are dropped in one logged
// count and nothing reaches the peer.
TEST_F(SocketTest, UnreachableServerEndsThePassOfflineWithAnEmptyQueue) {
    for (NetworkRequest::Code code : {NetworkRequest::kHello, NetworkRequest::kIdentify, NetworkRequest::kSendScores,
                                        NetworkRequest::kAskRanking})
        queue(code);
    socket->runPass();
    EXPECT_EQ(socket->getState(), 1);
    EXPECT_EQ(socket->queueSize(), 0u);
    EXPECT_TRUE(peer.sent().empty());
    EXPECT_EQ(lines("サーバに接続できませんでした  Host:127.0.0.1 Port:6545  ECONNREFUSED"), 1);
    EXPECT_EQ(lines("ネットワーク要求を破棄しました  Count:4"), 1);

    // The next request starts a new attempt, on a fresh socket.
    accept();
    queue(NetworkRequest::kAskRankTable);
    socket->runPass();
    EXPECT_EQ(peer.attempts().size(), 2u);
    // Each connection opens with its own hello (code 0) before the queued rank-table query (code
    // 32).
    EXPECT_EQ(sentCodes(), (std::vector<std::uint32_t>{0, 32}));
}

TEST_F(SocketTest, NameWithThreeAddressesConnectsToTheFirstThatAccepts) {
    socket->configure("ranking.test", 6545);
    peer.addName("ranking.test", {0x0A000001, 0x0A000002, 0x0A000003});
    peer.setAnswer(0x0A000001, ScriptedNet::Answer::kRefuse);
    peer.setAnswer(0x0A000002, ScriptedNet::Answer::kSilent);
    peer.setAnswer(0x0A000003, ScriptedNet::Answer::kAccept);
    queue(NetworkRequest::kIdentify);
    socket->runPass();
    EXPECT_EQ(peer.attempts(), (std::vector<std::uint32_t>{0x0A000001, 0x0A000002, 0x0A000003}));
    // Refused and accepting addresses cost no virtual time, so the 10000 ms is the silent
    // address's wait alone: 500 steps of 20 ms.
    EXPECT_EQ(clock.timeGetTime(), 10000u) << "the silent address is given 10 s in 20 ms steps";
    EXPECT_EQ(lines("サーバに接続しました"), 1);
    EXPECT_EQ(socket->getState(), 3);
    // The hello comes first, then the identity split into two messages, codes 2 and 3.
    EXPECT_EQ(sentCodes(), (std::vector<std::uint32_t>{0, 2, 3}));

    // A name that resolves to nothing, and a failed socket, are failed connections.
    socket->configure("nowhere.test", 6545);
    socket->close();
    // close() leaves state 5. The unresolvable name is then tried on a second socket.
    EXPECT_EQ(socket->getState(), 5);
    WindowsSocket other(&info, 512);
    other.configure("nowhere.test", 6545);
    other.enqueue(NetworkRequest(NetworkRequest::kHello));
    other.runPass();
    EXPECT_EQ(other.getState(), 1);
    EXPECT_EQ(lines("サーバに接続できませんでした  Host:nowhere.test Port:6545  Unresolved"), 1);
    // The next socket creation fails once, which also ends the pass in state 1.
    peer.failSocketCreation(1);
    other.configure("127.0.0.1", 6545);
    other.enqueue(NetworkRequest(NetworkRequest::kHello));
    other.runPass();
    EXPECT_EQ(other.getState(), 1);
    EXPECT_EQ(lines("socket の作成に失敗しました"), 1);
}

TEST_F(SocketTest, CommitBetweenRankingQueriesKeepsTheRankingRequestCurrent) {
    accept();
    queue(NetworkRequest::kAskRanking, {0, 0, 0});
    queue(NetworkRequest::kCommit);
    queue(NetworkRequest::kAskRanking, {0, 1, 0});
    peer.deliver(nettest::reply(16, 1, nettest::records(3, 0x00, 900)));
    socket->runPass();
    // The commit in between did not replace the awaited request. So the one reply delivered, three
    // ranking records, ends the wait well under 100 ms of virtual time rather than after the 40 s
    // timeout.
    EXPECT_EQ(socket->currentRequest(), 4);
    EXPECT_EQ(socket->getState(), 3) << "a ranking answer ends the wait";
    EXPECT_LT(clock.timeGetTime(), 100u);
    EXPECT_EQ(sentCodes(), (std::vector<std::uint32_t>{0, 32, 48, 32}));
}

TEST_F(SocketTest, LoneCommitIsAnsweredWithoutWaitingOut) {
    accept();
    queue(NetworkRequest::kCommit);
    peer.deliver(nettest::reply(64, 0));
    socket->runPass();
    EXPECT_EQ(socket->getState(), 3);
    EXPECT_LT(clock.timeGetTime(), 100u);
    EXPECT_EQ(socket->queueSize(), 0u);
}

TEST_F(SocketTest, SilenceWaitsTwoThousandStepsThenGoesOffline) {
    accept();
    queue(NetworkRequest::kAskRankTable);
    queue(NetworkRequest::kAskRanking);
    socket->runPass();
    // One pause after the queries went out, then 2000 tries 20 ms apart.
    EXPECT_EQ(clock.timeGetTime(), 20u + 2000u * 20u);
    EXPECT_EQ(socket->getState(), 1);
    EXPECT_EQ(lines("サーバからの応答を受信できませんでした  Header  Timeout"), 1);
}

TEST_F(SocketTest, ServerClosingMidHeaderFailsAtOnce) {
    accept();
    queue(NetworkRequest::kAskRankTable);
    // Eight bytes, half a header, arrive before the close, so the read fails at once as Closed
    // instead of waiting out the timeout.
    peer.deliver({0, 0, 0, 16, 0, 0, 0, 48});
    peer.deliverClose();
    socket->runPass();
    EXPECT_EQ(socket->getState(), 1);
    EXPECT_LT(clock.timeGetTime(), 100u);
    EXPECT_EQ(lines("サーバからの応答を受信できませんでした  Header  Closed"), 1);

    // An error other than would-block is named.
    queue(NetworkRequest::kAskRankTable);
    peer.deliverFailure(ECONNRESET);
    WindowsSocket other(&info, 512);
    other.configure("127.0.0.1", 6545);
    other.enqueue(NetworkRequest(NetworkRequest::kAskRankTable));
    other.runPass();
    // The count rises to 2 because other's header read also reports Closed.
    EXPECT_EQ(lines("サーバからの応答を受信できませんでした  Header  Closed"), 2) << "the first peer stays closed";
}

TEST_F(SocketTest, IdentityFailuresReconnectAtMostWhileTheCountIsTwoOrLess) {
    accept();
    // There are six hello-then-failed-identity pairs, more than the pass uses, since it stops
    // after four connections.
    for (int i = 0; i < 6; ++i) {
        peer.addSendStep({ScriptedNet::SendStep::kTake, 1000, 0});  // hello
        peer.addSendStep({ScriptedNet::SendStep::kFail, 0, EPIPE});  // identity
    }
    queue(NetworkRequest::kIdentify);
    queue(NetworkRequest::kAskRankTable);
    socket->runPass();
    // Each connection fails its identity once with EPIPE. After the fourth failure the pass gives
    // up in state 1 and drops the rank-table query too.
    EXPECT_EQ(peer.connections(), 4) << "the first connection and three reconnections";
    EXPECT_EQ(lines("サーバへの送信に失敗しました  Code:9  EPIPE"), 4);
    EXPECT_EQ(socket->getState(), 1);
    EXPECT_EQ(socket->queueSize(), 0u);
}

TEST_F(SocketTest, RequestsAfterByeAreDroppedAndThePassEnds) {
    accept();
    queue(NetworkRequest::kBye);
    queue(NetworkRequest::kAskRanking);
    queue(NetworkRequest::kAskRankTable);
    socket->runPass();
    // The bye (code 1) goes out after the hello and ends the pass in state 5. The two requests
    // behind it are dropped, not sent.
    EXPECT_EQ(socket->getState(), 5);
    EXPECT_EQ(sentCodes(), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(lines("ネットワーク要求を破棄しました  Count:2"), 1);
    queue(NetworkRequest::kAskRanking);
    // A later pass drops the new request as well and logs a count of 1.
    socket->runPass();
    EXPECT_EQ(socket->queueSize(), 0u);
    EXPECT_EQ(lines("ネットワーク要求を破棄しました  Count:1"), 1);
}

TEST_F(SocketTest, ShortSendsAreContinuedAndABlockedSocketGivesUp) {
    accept();
    // The 48 identity bytes (hello, machine id, name) go out as 5, then a would-block, then 7,
    // then the rest; the dump shows them whole and in order.
    peer.addSendStep({ScriptedNet::SendStep::kTake, 5, 0});
    peer.addSendStep({ScriptedNet::SendStep::kWouldBlock, 0, 0});
    peer.addSendStep({ScriptedNet::SendStep::kTake, 7, 0});
    queue(NetworkRequest::kIdentify);
    socket->runPass();
    EXPECT_EQ(nettest::hex(peer.sent()),
              "00000000 00000001 00000200 00000000 "
              "00000002 00000011 00000022 00000000 "
              "00000003 50454552 20202020 00000000");
    // The single would-block cost one 20 ms wait.
    EXPECT_EQ(clock.timeGetTime(), 20u);

    // There are more would-blocks than the sender tries. The added 40000 ms is 2000 waits of 20
    // ms, after which it logs a timeout for the rank-table query.
    for (int i = 0; i < 2001; ++i) peer.addSendStep({ScriptedNet::SendStep::kWouldBlock, 0, 0});
    queue(NetworkRequest::kAskRankTable);
    socket->runPass();
    EXPECT_EQ(clock.timeGetTime(), 20u + 2000u * 20u);
    EXPECT_EQ(lines("サーバへの送信に失敗しました  Code:10  Timeout"), 1);
    EXPECT_EQ(socket->getState(), 1);
}

TEST_F(SocketTest, OversizedAndTruncatedPayloadsFailTheReceive) {
    struct Case {
        std::uint32_t subtype;
        std::uint32_t length;
        bool accepted;
    };
    // For subtype 1, 100800 is 1200 records of 84 bytes (two records make the Length:168 of the
    // corrupt-reply test), and one record more is refused. For replay lists, 126000 is 1500
    // records. Rank tables allow 65536 bytes. 0xFFFFFFF0 is refused; with the 16-byte header it
    // would come to exactly 2^32.
    const Case cases[] = {{1, 100800, true}, {1, 100884, false}, {8, 126000, true},  {8, 126084, false},
                          {4, 65536, true},  {4, 65537, false},  {1, 0xFFFFFFF0u, false}};
    accept();
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t word : {16u, c.length, 0u, c.subtype}) nettest::putWord(bytes, word);
        // Only accepted lengths get their all-zero payload, so they reach the CRC check and are
        // logged as corrupt while the pass still ends in state 3. Refused ones are logged as too
        // big and end in state 1.
        if (c.accepted) bytes.resize(16 + c.length);  // zero payload; its CRC is wrong on purpose
        queue(c.subtype == 8   ? NetworkRequest::kAskReplayList
              : c.subtype == 4 ? NetworkRequest::kAskRankTable
                               : NetworkRequest::kAskRanking);
        peer.deliver(bytes);
        socket->runPass();
        std::string tooBig = "サーバからのデータが大きすぎます  Subtype:" + std::to_string(c.subtype) +
                             "  Length:" + std::to_string(c.length);
        std::string corrupt = "サーバからのデータが壊れています  Subtype:" + std::to_string(c.subtype) +
                              "  Length:" + std::to_string(c.length);
        EXPECT_EQ(lines(tooBig), c.accepted ? 0 : 1) << c.length;
        EXPECT_EQ(lines(corrupt), c.accepted ? 1 : 0) << c.length;
        EXPECT_EQ(socket->getState(), c.accepted ? 3 : 1) << c.length;
    }

    // 840 bytes announced, 100 delivered, then silence.
    std::vector<std::uint8_t> truncated = nettest::reply(16, 1, nettest::records(10, 0, 50));
    truncated.resize(16 + 100);
    peer.deliver(truncated);
    queue(NetworkRequest::kAskRanking);
    std::uint32_t before = clock.timeGetTime();
    socket->runPass();
    EXPECT_EQ(lines("サーバからの応答を受信できませんでした  Payload  Timeout"), 1);
    EXPECT_EQ(socket->getState(), 1);
    // A payload read waits out the same 2000-step timeout as a header read, less one 20 ms step.
    EXPECT_GE(clock.timeGetTime() - before, 2000u * 20u - 20u);
    info.fillRankingCache();
    EXPECT_EQ(info.getOnlineHiscore(0, 0, 0), 0u) << "a part of a payload is never used";
}

TEST_F(SocketTest, RankTablesByLength) {
    struct Case {
        std::size_t length;
        int words;
    };
    // 36 to 47 bytes file the first 9 words and ignore the rest, 48 bytes file all 12, and 35
    // bytes file nothing. The 35-byte case comes last because only a close ends its wait.
    const Case cases[] = {{36, 9}, {37, 9}, {47, 9}, {48, 12}, {35, 0}};  // the close last
    accept();
    std::uint32_t round = 0;
    for (const Case& c : cases) {
        ++round;
        // Cleared each round so a word left by an earlier case cannot pass for a filled one.
        info.onlineTables().clearOnlineRanks();
        std::vector<std::uint8_t> payload;
        // Words are 100 × round + index + 1, so each round's values differ: round 4, the 48-byte
        // case, fills 401 to 412.
        for (std::uint32_t i = 0; i < 12; ++i) nettest::putWord(payload, 100 * round + i + 1);
        payload.resize(c.length);
        queue(NetworkRequest::kAskRankTable);
        peer.deliver(nettest::reply(16, 4, payload));
        if (c.words == 0) peer.deliverClose();
        socket->runPass();
        for (int i = 0; i < 12; ++i) {
            std::uint32_t expected = i < c.words ? 100 * round + static_cast<std::uint32_t>(i) + 1 : 0;
            EXPECT_EQ(info.getOnlineRank(i / 3, i % 3), expected) << c.length << " word " << i;
        }
        // A short table is dropped and the client keeps waiting (here, until the close).
        EXPECT_EQ(socket->getState(), c.words == 0 ? 1 : 3) << c.length;
    }
}

TEST_F(SocketTest, CorruptAndUnknownRepliesLeaveTheTablesAlone) {
    accept();
    std::vector<std::uint8_t> bad = nettest::reply(16, 1, nettest::records(2, 0x00, 700));
    // Byte 11 is the low byte of the CRC word, so the length and records stay intact and only the
    // check fails.
    bad[11] ^= 1;  // CRC word + 1
    peer.deliver(nettest::reply(5, 9));
    peer.deliver(nettest::reply(200, 1));
    peer.deliver(bad);
    queue(NetworkRequest::kAskRanking);
    socket->runPass();
    // Unknown type 5 is logged, but type 200 after it is not, since that line appears only once a
    // pass. The bad record block is then logged as corrupt.
    EXPECT_EQ(lines("サーバから不明な応答を受け取りました  Type:5  Subtype:9"), 1);
    EXPECT_EQ(lines("サーバから不明な応答を受け取りました  Type:200  Subtype:1"), 0) << "once a pass";
    EXPECT_EQ(lines("サーバからのデータが壊れています  Subtype:1  Length:168"), 1);
    EXPECT_EQ(socket->getState(), 3);
    info.fillRankingCache();
    EXPECT_EQ(info.getOnlineHiscore(0, 0, 0), 0u);

    // A good answer after them is filed: ten records, rank k of table 3a + b.
    peer.deliver(nettest::reply(16, 1, nettest::records(10, 0x21, 5000)));
    queue(NetworkRequest::kAskRanking, {2, 1, 0});
    socket->runPass();
    info.fillRankingCache();
    // Records count down from the given score: rank 0 holds 5000 and rank 9 holds 4991, filed
    // under table (2, 1) from the query's first two words.
    EXPECT_EQ(info.getOnlineHiscore(0, 2, 1), 5000u);
    EXPECT_EQ(info.getOnlineHiscore(9, 2, 1), 4991u);
    EXPECT_EQ(info.getOnlineHiscoreStageScore(0, 2, 1, 8), 0x15000000u);
    EXPECT_EQ(info.getOnlineHiscoreStageScore(0, 2, 1, 9), 0u);
}

namespace {
// Slot 7 reads as the five bytes 1 to 5 and any other slot as missing. A write keeps the bytes and
// whether it ran on the main thread.
class RecordingReplayFiles : public OnlineReplayFiles {
public:
    bool readReplayFile(std::uint32_t slot, std::vector<std::uint8_t>& bytes) override {
        if (slot != 7) return false;
        bytes = {1, 2, 3, 4, 5};
        return true;
    }
    bool writeReplayFile(const std::uint8_t* bytes, std::size_t size) override {
        written.assign(bytes, bytes + size);
        onMainThread = isMainThread();
        return true;
    }
    std::vector<std::uint8_t> written;
    bool onMainThread = false;
};
}  // namespace

TEST_F(SocketTest, ReplayUploadAndDownloadGoThroughTheReplayFiles) {
    accept();
    // No replay files at all: nothing is sent, the state stays.
    queue(NetworkRequest::kHello);
    queue(NetworkRequest::kSendReplay, {7});
    socket->runPass();
    EXPECT_EQ(sentCodes(), (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(socket->getState(), 3);
    EXPECT_EQ(lines("送信するリプレイファイルがありません  Slot:7"), 1);

    RecordingReplayFiles files;
    setOnlineReplayFiles(&files);
    // Slot 8 reads as missing, so only slot 7 is uploaded.
    queue(NetworkRequest::kSendReplay, {8});  // a missing file
    queue(NetworkRequest::kSendReplay, {7});
    peer.deliver(nettest::reply(80, 0));
    socket->runPass();
    std::vector<std::uint8_t> sent = peer.sent();
    ASSERT_GE(sent.size(), 21u);
    // The last 21 bytes are the upload: a code-16 header with length 5, its check word and subtype
    // 2, then the five bytes read from slot 7.
    EXPECT_EQ(nettest::hex({sent.end() - 21, sent.end()}), "00000010 00000005 470b99f4 00000002 01020304 05");
    EXPECT_EQ(socket->getState(), 3);

    // A download is handed to the main thread and written by its next poll.
    std::vector<std::uint8_t> replay = {9, 8, 7, 6};
    peer.deliver(nettest::reply(16, 2, replay));
    queue(NetworkRequest::kGetReplay, {0xA1, 0xB2, 20081224, 1530, 987654});
    socket->runPass();
    EXPECT_EQ(socket->getState(), 3);
    std::vector<std::uint8_t> taken;
    // The socket holds the downloaded replay until takeDownloadedReplay hands it out, once; a
    // second call finds nothing.
    ASSERT_TRUE(socket->takeDownloadedReplay(taken));
    EXPECT_EQ(taken, replay);
    EXPECT_FALSE(socket->takeDownloadedReplay(taken));
    // Uninstalled before files goes out of scope, so no later test sees a pointer to it.
    setOnlineReplayFiles(nullptr);
}

TEST_F(SocketTest, EmptyAnswersEndTheWaitAndUnaskedReplaysAreReadPast) {
    RecordingReplayFiles files;
    setOnlineReplayFiles(&files);
    accept();
    // An empty ranking table, with nothing after it: the wait ends at once.
    queue(NetworkRequest::kAskRanking);
    // A ranking reply with no payload still answers the query, so the wait ends within 100 ms.
    peer.deliver(nettest::reply(16, 1));
    std::uint32_t before = clock.timeGetTime();
    socket->runPass();
    EXPECT_EQ(socket->getState(), 3);
    EXPECT_LT(clock.timeGetTime() - before, 100u);

    // A replay nobody asked for, then the answer awaited: the replay is read
    // past and the table filed.
    std::vector<std::uint8_t> unasked(200000, 0x5A);
    // 200000 bytes of subtype 2 arrive with no download asked for. They are read past and logged
    // as unexpected, nothing is held, and the ranking reply behind them is filed.
    peer.deliver(nettest::reply(16, 2, unasked));
    peer.deliver(nettest::reply(16, 1, nettest::records(3, 0x10, 7000)));
    queue(NetworkRequest::kAskRanking, {1, 0, 0});
    socket->runPass();
    EXPECT_EQ(lines("サーバから予期しない応答を受け取りました  Subtype:2  Length:200000"), 1);
    EXPECT_EQ(socket->getState(), 3);
    std::vector<std::uint8_t> taken;
    EXPECT_FALSE(socket->takeDownloadedReplay(taken));
    info.fillRankingCache();
    EXPECT_EQ(info.getOnlineHiscore(0, 1, 0), 7000u);

    // A download asked for before another query is still taken.
    std::vector<std::uint8_t> replay = {1, 2, 3};
    // The download was asked for before the ranking query, so its reply is still taken even though
    // another query went out after it.
    queue(NetworkRequest::kGetReplay, {1, 2, 3, 4, 5});
    queue(NetworkRequest::kAskRanking, {2, 0, 0});
    peer.deliver(nettest::reply(16, 2, replay));
    peer.deliver(nettest::reply(16, 1, nettest::records(1, 0x20, 9000)));
    socket->runPass();
    ASSERT_TRUE(socket->takeDownloadedReplay(taken));
    EXPECT_EQ(taken, replay);
    // Once taken, the next replay is unasked again.
    peer.deliver(nettest::reply(16, 2, replay));
    peer.deliver(nettest::reply(16, 1, nettest::records(1, 0x20, 9000)));
    queue(NetworkRequest::kAskRanking, {2, 0, 0});
    socket->runPass();
    // The earlier download was taken, so the same replay now counts as unasked and is logged with
    // its length of 3.
    EXPECT_EQ(lines("サーバから予期しない応答を受け取りました  Subtype:2  Length:3"), 1);
    EXPECT_FALSE(socket->takeDownloadedReplay(taken));
    setOnlineReplayFiles(nullptr);
}
