// The tests' guard of a platform instance puts back what was installed
// before it, for instances read as a pointer and for those that fall back to
// the real system object.
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Window.h"
#include "support/ScopedInstance.h"

TEST(ScopedInstance, NestedGuardsPutBackTheOuterObjectThenWhatWasThereFirst) {
    Clock* const realClock = &Clock::instance();
    Window* const firstWindow = Window::instance();
    FakeClock outerClock, innerClock;
    TestWindow outerWindow, innerWindow;
    {
        ScopedInstance<Clock> outerClockInstalled(outerClock);
        ScopedInstance<Window> outerWindowInstalled(outerWindow);
        {
            ScopedInstance<Clock> innerClockInstalled(innerClock);
            ScopedInstance<Window> innerWindowInstalled(innerWindow);
            EXPECT_EQ(&Clock::instance(), &innerClock);
            EXPECT_EQ(Window::instance(), &innerWindow);
            {
                ScopedInstance<Window> noWindow(nullptr);
                EXPECT_EQ(Window::instance(), nullptr);
            }
            EXPECT_EQ(Window::instance(), &innerWindow);
        }
        EXPECT_EQ(&Clock::instance(), &outerClock);
        EXPECT_EQ(Window::instance(), &outerWindow);
    }
    EXPECT_EQ(&Clock::instance(), realClock);
    EXPECT_EQ(Window::instance(), firstWindow);
}
