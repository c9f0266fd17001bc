// The millisecond timer, sleeping and the local time. The engine reads time only
// through Clock::instance(), so tests can install a FakeClock.
#pragma once
#include <atomic>
#include <cstdint>

struct LocalTime {
    std::uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0;
    std::uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, wrapping at 2^32 (timeGetTime).
    virtual std::uint32_t timeGetTime() = 0;
    // The coarse tick count; the same clock here (GetTickCount).
    virtual std::uint32_t getTickCount() { return timeGetTime(); }
    virtual void sleep(std::uint32_t milliseconds) = 0;
    // A wait well under a millisecond, between two reads of the timer polled
    // for its next millisecond, so that the poll costs next to no CPU. None
    // on a virtual clock: its reads move it on.
    virtual void pauseBriefly() {}
    virtual LocalTime localTime() = 0;

    static Clock& instance();

private:
    // Set only by the platform's sets (PlatformSet.h); nullptr restores the real one.
    friend class PlatformSet;
    static void setInstance(Clock* clock);
};

// The CPU time the calling thread has used, in milliseconds: what a bound on
// one thread's work counts, however busy the machine is beside it. Real time
// always, whatever clock is installed.
double threadCpuMilliseconds();
// Real time in milliseconds, with the steady clock's resolution, from an
// arbitrary start: the wall time beside a CPU time. Real time always,
// whatever clock is installed.
double wallMilliseconds();

class SystemClock : public Clock {
public:
    std::uint32_t timeGetTime() override;
    void sleep(std::uint32_t milliseconds) override;
    void pauseBriefly() override;
    LocalTime localTime() override;
};

// The local time of virtual time unless a test sets another: a real calendar
// date (Friday 3 October 2008, noon), so replays and scores written by
// headless runs carry a date that reads back as one.
inline constexpr LocalTime kVirtualLocalTime{2008, 10, 5, 3, 12, 0, 0, 0};

// Virtual time: sleeping advances it, nothing waits.
class FakeClock : public Clock {
public:
    explicit FakeClock(std::uint32_t start = 0) : now_(start) {}
    std::uint32_t timeGetTime() override { return now_.load(); }
    void sleep(std::uint32_t milliseconds) override { now_ += milliseconds; ++sleeps_; }
    LocalTime localTime() override { return local_; }

    void advance(std::uint32_t milliseconds) { now_ += milliseconds; }
    void set(std::uint32_t now) { now_ = now; }
    void setLocalTime(const LocalTime& t) { local_ = t; }
    // Number of sleep() calls so far.
    std::uint32_t sleeps() const { return sleeps_; }

private:
    std::atomic<std::uint32_t> now_;
    std::atomic<std::uint32_t> sleeps_{0};
    LocalTime local_ = kVirtualLocalTime;
};

// Virtual time for a whole program run in-process. Sleeps move it on without
// waiting. Loops that poll the timer without sleeping (the start-up's
// one-second measuring loop, the last millisecond of the frame pacing) must
// see it move too: every 64 reads at one time, with no sleep between them,
// move it on by 1 ms. A frame's own reads (the profiler's sections, the
// sound tracks and device) come to a few milliseconds at most, which the
// pacing's sleep makes up, so a play runs at 60 frames a second of virtual
// time, as the sound it mixes and the dropped-frame count see it. A program
// that moves the time itself (advance, set) is never moved on by its reads.
class HeadlessClock : public FakeClock {
public:
    std::uint32_t timeGetTime() override;
    std::uint32_t getTickCount() override { return timeGetTime(); }
    void sleep(std::uint32_t milliseconds) override;

private:
    static constexpr std::uint32_t kReadsPerMillisecond = 64;
    std::atomic<std::uint32_t> readsWithoutSleep_{0};
    std::atomic<std::uint32_t> lastRead_{0};
};
