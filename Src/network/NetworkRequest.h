// One queued request to the ranking server: its code (1..12) and eight
// arguments a..h. Requests are copied by value into the queue.
#pragma once
#include <array>
#include <cstdint>

struct NetworkRequest {
    // The request codes.
    enum Code : std::uint32_t {
        kHello = 1,           // greet the server
        kSendScores = 2,      // upload the twelve local score records
        kSendReplay = 3,      // upload a replay file; a: its slot
        kAskRanking = 4,      // ask for one online ranking table; a, b, c
        kGetReplay = 5,       // download one replay; a, b: identity, c: date, d: time, e: score
        kBye = 6,             // say goodbye
        kResetTables = 7,     // reset the game records' online ranking tables
        kCommit = 8,          // commit, flag 0
        kIdentify = 9,        // send the machine identity and the player's name
        kAskRankTable = 10,   // ask for the player's rank table
        kAskReplayList = 11,  // ask for one replay list; a, b, c, d
        kCommitLists = 12,    // commit, flag 1
    };

    std::uint32_t code = 0;
    std::array<std::uint32_t, 8> args{};

    NetworkRequest() = default;
    // The code by name: a bare number does not convert.
    NetworkRequest(Code requestCode, std::array<std::uint32_t, 8> arguments = {})
        : code(requestCode), args(arguments) {}
    virtual ~NetworkRequest() = default;
    NetworkRequest(const NetworkRequest&) = default;
    NetworkRequest& operator=(const NetworkRequest&) = default;
};
