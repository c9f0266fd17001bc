// The one place the platform's process-wide instances are set, a service at
// a time; apart from the sets, so that a program that installs one service
// alone (the tests' guards) links none of the backends the sets make.
#include "platform/Clock.h"
#include "platform/Dialog.h"
#include "platform/Glyph.h"
#include "platform/Input.h"
#include "platform/Machine.h"
#include "platform/Net.h"
#include "platform/PlatformSet.h"
#include "platform/Window.h"

void PlatformSet::install(Window* window) { Window::setInstance(window); }
void PlatformSet::install(Input* input) { Input::setInstance(input); }
void PlatformSet::install(Clock* clock) { Clock::setInstance(clock); }
void PlatformSet::install(Machine* machine) { Machine::setInstance(machine); }
void PlatformSet::install(GlyphSystem* glyphs) { GlyphSystem::setInstance(glyphs); }
void PlatformSet::install(net::Net* net) { net::Net::setInstance(net); }
void PlatformSet::install(DialogBackend* dialogs) { DialogBackend::setInstance(dialogs); }
