// The screen's stand-ins installed for the holder's life: a test window as the
// main window, box glyphs as the font system and the recording device as the
// graphics backend, as the suites that start the device object without a
// display have them.
#pragma once
#include "platform/Glyph.h"
#include "platform/Window.h"
#include "platform/gfx/RecordingDevice.h"
#include "support/ScopedInstance.h"

// `ScreenWindow`: the test window, or one of its kind that scripts the
// message loop.
template <typename ScreenWindow = TestWindow>
struct StandInScreen {
    ScreenWindow window;
    BoxGlyphSystem glyphs;
    RecordingBackend gfx;
    ScopedInstance<Window> installedWindow{window};
    ScopedInstance<GlyphSystem> installedGlyphs{glyphs};
};
