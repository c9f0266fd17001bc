// Stand-ins for the processor clock measurement that runs on a thread of its
// own: a clock that lets it end only when the test says, and a machine whose
// time-stamp counter notes when it was read.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Machine.h"

// Virtual time in microseconds. A read on the thread that made the clock
// moves it on a microsecond, so a busy-wait there ends; a read on any other
// thread leaves it standing until open(), so a measurement running beside
// that thread cannot end before the test lets it, and then ends after a
// bounded number of reads, on the millisecond it waits for.
class GatedClock : public Clock {
public:
    std::uint32_t timeGetTime() override {
        if (std::this_thread::get_id() == owner_ || open_.load()) {
            return static_cast<std::uint32_t>(++micros_ / 1000);
        }
        ++standingReads_;
        return static_cast<std::uint32_t>(micros_.load() / 1000);
    }
    void sleep(std::uint32_t milliseconds) override { micros_ += std::uint64_t{milliseconds} * 1000; }
    LocalTime localTime() override { return {}; }

    void open() { open_ = true; }
    // Reads that found the gate shut.
    std::uint64_t standingReads() const { return standingReads_.load(); }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
    std::atomic<std::uint64_t> micros_{0};
    std::atomic<bool> open_{false};
    std::atomic<std::uint64_t> standingReads_{0};
};

// A counter that runs `kCountsPerRead` between reads (3000 MHz over a
// second that takes two reads) and keeps, for each read, whether `mark` was
// set at the time (false without one).
class MarkingMachine : public FixedMachine {
public:
    static constexpr std::uint64_t kCountsPerRead = 3000000000ull;

    explicit MarkingMachine(const std::atomic<bool>* mark = nullptr) : mark_(mark) {}
    std::uint64_t readTimeStampCounter() override {
        std::lock_guard<std::mutex> hold(lock_);
        marks_.push_back(mark_ && mark_->load());
        return kCountsPerRead * marks_.size();
    }
    std::vector<bool> marks() const {
        std::lock_guard<std::mutex> hold(lock_);
        return marks_;
    }
    std::size_t reads() const { return marks().size(); }

private:
    const std::atomic<bool>* mark_;
    mutable std::mutex lock_;
    std::vector<bool> marks_;
};
