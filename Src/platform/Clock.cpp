/*
 * Supplies the process-wide clock and the bodies of the real and headless clocks. Clock::instance
 * returns whatever clock setInstance installed, and falls back to a SystemClock built on first use
 * when none is set. SystemClock reads the steady clock for the millisecond timer, sleeps the
 * thread and fills calendar fields from the system time. HeadlessClock moves its FakeClock time on
 * by 1 ms after enough reads at an unchanged time. threadCpuMilliseconds and wallMilliseconds read
 * the real clocks directly and never consult the installed one.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>
#include <time.h>
#include <thread>

namespace {
std::atomic<Clock*> g_installed{nullptr};

SystemClock& systemClock() {
    static SystemClock clock;
    return clock;
}
}  // namespace

Clock& Clock::instance() {
    // Acquire pairs with the release store in setInstance, so a clock installed by another thread
    // is seen fully built.
    Clock* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : systemClock();
}

void Clock::setInstance(Clock* clock) { g_installed.store(clock, std::memory_order_release); }

std::uint32_t HeadlessClock::timeGetTime() {
    const std::uint32_t now = FakeClock::timeGetTime();
    // Time moved since the last read: the reads count again from this one.
    if (lastRead_.exchange(now) != now) {
        readsWithoutSleep_ = 1;
        return now;
    }
    // Worked: the first read at time 100 sets the count to 1, reads two to sixty-three stay under
    // 64, and the 64th read moves the time to 101 and returns 101; storing 101 in lastRead_ keeps
    // the next read from counting as a change of time.
    if (readsWithoutSleep_.fetch_add(1) + 1 >= kReadsPerMillisecond) {
        readsWithoutSleep_ = 0;
        advance(1);
        lastRead_ = FakeClock::timeGetTime();
    }
    return FakeClock::timeGetTime();
}

void HeadlessClock::sleep(std::uint32_t milliseconds) {
    // A sleep restarts the count of reads, so only polling with no sleep in between ever moves the
    // time.
    readsWithoutSleep_ = 0;
    FakeClock::sleep(milliseconds);
}

std::uint32_t SystemClock::timeGetTime() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Truncating to 32 bits gives the timer its wrap at 2^32 ms, about 49.7 days.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

void SystemClock::sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SystemClock::pauseBriefly() {
    // A tenth of a millisecond: the frame still ends within a fraction of a
    // millisecond of the one it waits for.
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

LocalTime SystemClock::localTime() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm tm {};
    localtime_r(&seconds, &tm);
    LocalTime t;
    t.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
    t.month = static_cast<std::uint16_t>(tm.tm_mon + 1);
    t.dayOfWeek = static_cast<std::uint16_t>(tm.tm_wday);
    t.day = static_cast<std::uint16_t>(tm.tm_mday);
    t.hour = static_cast<std::uint16_t>(tm.tm_hour);
    t.minute = static_cast<std::uint16_t>(tm.tm_min);
    // tm_sec may be 60 on a leap second; it is held at 59 so the field stays within 0 to 59.
    t.second = static_cast<std::uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    t.milliseconds = static_cast<std::uint16_t>(
        duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return t;
}

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double wallMilliseconds() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
