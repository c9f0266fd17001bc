// A virtual clock for code that busy-waits on the millisecond timer: time is
// kept in microseconds, every read of the timer costs one microsecond, a
// brief pause a hundred and a sleep advances whole milliseconds. A busy-wait therefore ends after a
// bounded number of reads, lands exactly on the millisecond it waits for, and
// never waits for real. Its counts are atomic: a measurement may poll it on
// a thread of its own while the start-up reads it.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/Clock.h"

class PollingClock : public Clock {
public:
    explicit PollingClock(std::uint32_t startMs = 0) : micros_(std::uint64_t{startMs} * 1000) {}

    std::uint32_t timeGetTime() override {
        micros_ += 1;
        ++reads_;
        return nowMs();
    }
    void sleep(std::uint32_t milliseconds) override {
        micros_ += std::uint64_t{milliseconds} * 1000;
        ++sleeps_;
        sleptMs_ += milliseconds;
    }
    void pauseBriefly() override {
        micros_ += 100;
        ++pauses_;
    }
    LocalTime localTime() override { return {}; }

    // The current millisecond, without the cost of a read.
    std::uint32_t nowMs() const { return static_cast<std::uint32_t>(micros_.load() / 1000); }
    void advance(std::uint32_t milliseconds) { micros_ += std::uint64_t{milliseconds} * 1000; }
    void advanceMicros(std::uint32_t micros) { micros_ += micros; }
    std::uint32_t sleeps() const { return sleeps_; }
    // Milliseconds asked of sleep() so far, and reads of the timer so far.
    std::uint64_t sleptMs() const { return sleptMs_; }
    std::uint64_t reads() const { return reads_; }
    std::uint64_t pauses() const { return pauses_; }

private:
    std::atomic<std::uint64_t> micros_;
    std::atomic<std::uint32_t> sleeps_{0};
    std::atomic<std::uint64_t> sleptMs_{0};
    std::atomic<std::uint64_t> reads_{0};
    std::atomic<std::uint64_t> pauses_{0};
};
