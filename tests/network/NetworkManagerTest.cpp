#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "network/NetworkManager.h"
#include "network/RankingServer.h"
#include "support/TestSupport.h"

// A request's code is one of the named codes: a bare number does not compile.
static_assert(!std::is_invocable_v<decltype(&NetworkManager::request), NetworkManager&, int, std::uint32_t,
                                   std::uint32_t, std::uint32_t>);
// The extended form, with its eight argument words, likewise accepts only a NetworkRequest::Code.
static_assert(!std::is_invocable_v<decltype(&NetworkManager::requestEx), NetworkManager&, int, std::uint32_t,
                                   std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                   std::uint32_t, std::uint32_t>);
// The same rule holds at construction: no int converts to a NetworkRequest.
static_assert(!std::is_constructible_v<NetworkRequest, int>);
static_assert(std::is_constructible_v<NetworkRequest, NetworkRequest::Code>);

TEST(NetworkManager, WithoutASocketEveryCallIsHarmless) {
    // With a null first argument, socket() stays null, so requests, poll and the status queries
    // must all work without any connection.
    NetworkManager manager(nullptr, 512);
    manager.request(NetworkRequest::kAskRanking, 1, 2, 0);
    manager.requestEx(NetworkRequest::kAskReplayList, 0, 1, 1, 10, 0, 0, 0, 0);
    manager.poll();
    EXPECT_FALSE(manager.isConnected());
    EXPECT_FALSE(manager.isBusy());
    EXPECT_FALSE(manager.isOffline());
    EXPECT_EQ(manager.socket(), nullptr);
}

TEST(NetworkManager, RankingServerFromTheEnvironment) {
    struct Case {
        const char* value;
        const char* host;
        std::uint16_t port;
        bool refused;
    };
    // A refused value falls back whole to the default, even where its host part is fine, as with
    // port 0 or 65536. An unset value gives the default without a refusal, while an empty one is
    // refused.
    const Case cases[] = {
        {nullptr, "127.0.0.1", 6545, false},
        {"127.0.0.1", "127.0.0.1", 6545, false},
        {"127.0.0.1:7000", "127.0.0.1", 7000, false},
        {"ranking.example:1", "ranking.example", 1, false},
        {"localhost:65535", "localhost", 65535, false},
        {"", "127.0.0.1", 6545, true},
        {":7000", "127.0.0.1", 6545, true},
        {"127.0.0.1:0", "127.0.0.1", 6545, true},
        {"127.0.0.1:65536", "127.0.0.1", 6545, true},
        {"127.0.0.1:70a", "127.0.0.1", 6545, true},
        {"127.0.0.1:", "127.0.0.1", 6545, true},
        {"127.0.0.1:7000:8", "127.0.0.1", 6545, true},
        {"host name", "127.0.0.1", 6545, true},
        {"[::1]:7000", "127.0.0.1", 6545, true},
    };
    for (const Case& c : cases) {
        LoggedTest log;
        RankingServer server = parseRankingServer(c.value);
        EXPECT_EQ(server.host, c.host) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(server.port, c.port) << (c.value ? c.value : "(unset)");
        // The refusal line ends with the raw value, so the unset case looks for the bare prefix
        // and expects it to be absent.
        std::string line = std::string("ランキングサーバの指定が正しくありません: ") + (c.value ? c.value : "");
        EXPECT_EQ(log.logContains(line), c.refused) << (c.value ? c.value : "(unset)");
    }
}
