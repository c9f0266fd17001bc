// The survey's one-second processor clock measurement on its own thread: the
// survey goes on at once, the figure arrives once the second is over, and a
// record released before then cuts the second short.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "services/SystemInfo.h"
#include "support/GatedClock.h"
#include "support/ScopedInstance.h"
#include "support/TestSupport.h"

namespace {
// Until the measurement is polling the tick count: its first two reads (the
// millisecond timer, the tick count it waits from) come before and after the
// first counter read, the polls after it.
void waitUntilPolling(const GatedClock& clock) {
    while (clock.standingReads() < 3) std::this_thread::yield();
}
}  // namespace

TEST(SystemInfoClockThreads, SurveyGoesOnWhileTheClockIsMeasured) {
    TempRoot root;
    std::string settings(44, '\0');
    settings[0] = 2;  // volume 0
    root.writeFile("data/gameconfig.dat", settings);
    GatedClock clock;
    ScopedInstance<Clock> installedClock(clock);
    MarkingMachine machine;
    ScopedInstance<Machine> installedMachine(machine);

    SystemInfo info;
    EXPECT_EQ(info.surveyMachine(), 0);
    // The settings file was read while the second had not passed: the
    // counter has not been read at the second's end.
    EXPECT_EQ(info.getVolume0(), 2u);
    ASSERT_LT(machine.reads(), 2u);
    waitUntilPolling(clock);
    EXPECT_EQ(machine.reads(), 1u);

    clock.open();
    EXPECT_EQ(info.getCpuClockMhz(), 3000u);
    EXPECT_EQ(machine.reads(), 2u);
}

TEST(SystemInfoClockThreads, RecordReleasedFirstCutsTheSecondShort) {
    TempRoot root;
    GatedClock clock;
    ScopedInstance<Clock> installedClock(clock);
    MarkingMachine machine;
    ScopedInstance<Machine> installedMachine(machine);
    {
        SystemInfo info;
        info.surveyMachine();
        ASSERT_LT(machine.reads(), 2u);
        waitUntilPolling(clock);
        // Released with the gate still shut: the second would never end.
    }
    EXPECT_EQ(machine.reads(), 1u);
}
