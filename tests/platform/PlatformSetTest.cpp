// The named sets of platform backends: each installs every service and puts
// back what was there before, also inside another set; an unknown name
// installs nothing and says so.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Dialog.h"
#include "platform/Glyph.h"
#include "platform/Input.h"
#include "platform/Machine.h"
#include "platform/Net.h"
#include "platform/PlatformSet.h"
#include "platform/Window.h"
#include "platform/gfx/GfxAdapter.h"
#include "platform/gfx/RecordingDevice.h"
#include "support/ScopedInstance.h"

namespace {
struct SetCase {
    std::string_view name;
    // The backends the program drives: scripted keys and virtual time; the
    // recording device and silent sound in place of the machine's.
    bool scripted;
    bool standInDevices;
};

constexpr SetCase kSets[] = {
    {"sdl", false, false},
    {"headless", true, true},
    {"test", true, true},
};

// Every service the set has is the one installed, and the device factories
// are its own: its stand-ins make the devices, or none is installed (OpenGL's
// adapter and SDL's sound device).
void expectInstalled(const PlatformSet& set) {
    EXPECT_EQ(Window::instance(), set.window());
    EXPECT_EQ(Input::instance(), set.input());
    EXPECT_EQ(&Clock::instance(), set.clock());
    EXPECT_EQ(&Machine::instance(), set.machine());
    EXPECT_EQ(&GlyphSystem::instance(), set.glyphs());
    EXPECT_EQ(&net::Net::instance(), set.net());
    EXPECT_EQ(DialogBackend::instance(), set.dialogs());
    if (!set.recording()) {
        EXPECT_FALSE(GfxAdapter::factory());
        EXPECT_FALSE(AudioDevice::factory());
        return;
    }
    GfxAdapter* adapter = GfxAdapter::create(D3D_SDK_VERSION);
    EXPECT_NE(adapter, nullptr);
    EXPECT_EQ(set.recording()->adapter(), adapter);
    if (adapter) adapter->release();
    AudioDevice* device = nullptr;
    EXPECT_EQ(AudioDevice::create(&device), DS_OK);
    EXPECT_NE(device, nullptr);
    EXPECT_EQ(set.audio()->device(), device);
    if (device) device->release();
}
}  // namespace

TEST(PlatformSet, EveryNamedSetInstallsEveryServiceAndPutsBackThePrevious) {
    std::vector<std::string_view> named;
    for (const SetCase& c : kSets) named.push_back(c.name);
    EXPECT_EQ(PlatformSet::names(), named);

    TestWindow outerWindow;
    ScopedInstance<Window> outerInstalled(outerWindow);
    Clock* const clockBefore = &Clock::instance();
    for (const SetCase& c : kSets) {
        SCOPED_TRACE(std::string(c.name));
        {
            PlatformSet set(c.name);
            ASSERT_TRUE(set.ok()) << set.error();
            ASSERT_NE(set.window(), nullptr);
            ASSERT_NE(set.input(), nullptr);
            ASSERT_NE(set.clock(), nullptr);
            ASSERT_NE(set.machine(), nullptr);
            ASSERT_NE(set.glyphs(), nullptr);
            ASSERT_NE(set.net(), nullptr);
            ASSERT_NE(set.dialogs(), nullptr);
            expectInstalled(set);

            EXPECT_EQ(set.scriptedInput() != nullptr, c.scripted);
            EXPECT_EQ(set.virtualClock() != nullptr, c.scripted);
            EXPECT_EQ(set.recording() != nullptr, c.standInDevices);
            EXPECT_EQ(set.audio() != nullptr, c.standInDevices);
        }
        EXPECT_EQ(Window::instance(), &outerWindow);
        EXPECT_EQ(Input::instance(), nullptr);
        EXPECT_EQ(DialogBackend::instance(), nullptr);
        EXPECT_EQ(&Clock::instance(), clockBefore);
    }
}

// A set made inside another and ended leaves the outer set's backends
// installed, the device factories among them.
TEST(PlatformSet, AnInnerSetEndedPutsBackEveryServiceOfTheOuter) {
    struct Nesting {
        std::string_view outer, inner;
    };
    constexpr Nesting kNestings[] = {
        {"test", "sdl"},
        {"headless", "test"},
        {"test", "headless"},
        {"sdl", "headless"},
    };
    for (const Nesting& n : kNestings) {
        SCOPED_TRACE(std::string(n.outer) + " around " + std::string(n.inner));
        PlatformSet outer(n.outer);
        ASSERT_TRUE(outer.ok()) << outer.error();
        {
            PlatformSet inner(n.inner);
            ASSERT_TRUE(inner.ok()) << inner.error();
            expectInstalled(inner);
        }
        expectInstalled(outer);
    }
    EXPECT_FALSE(GfxAdapter::factory());
    EXPECT_FALSE(AudioDevice::factory());

    // The stand-in devices made alone inside a set, as the tests make them,
    // put back the set's factories when they end.
    PlatformSet outer("test");
    {
        RecordingBackend gfx;
        NullAudioBackend audio;
    }
    expectInstalled(outer);
}

TEST(PlatformSet, AnUnknownNameInstallsNothingAndNamesTheSets) {
    TestWindow outerWindow;
    ScopedInstance<Window> outerInstalled(outerWindow);
    {
        PlatformSet set("wayland");
        EXPECT_FALSE(set.ok());
        EXPECT_EQ(set.error(), "no platform set is named \"wayland\" (the sets: sdl headless test)");
        EXPECT_EQ(set.window(), nullptr);
        EXPECT_EQ(set.clock(), nullptr);
        EXPECT_EQ(Window::instance(), &outerWindow);
        EXPECT_EQ(Input::instance(), nullptr);
        set.install();
        EXPECT_EQ(Window::instance(), &outerWindow);
    }
    EXPECT_EQ(Window::instance(), &outerWindow);
}

// The headless set's time moves on by itself only for a loop that polls it
// without sleeping; a program that moves it itself sees exactly its steps.
TEST(PlatformSet, HeadlessTimeMovesOnForPollingOnly) {
    HeadlessClock polled;
    for (int i = 0; i < 64 * 3; ++i) polled.timeGetTime();
    EXPECT_EQ(polled.timeGetTime(), 3u);

    HeadlessClock stepped;
    for (int frame = 0; frame < 100; ++frame) {
        stepped.advance(16);
        for (int i = 0; i < 10; ++i) stepped.timeGetTime();
    }
    EXPECT_EQ(stepped.timeGetTime(), 1600u);
}
