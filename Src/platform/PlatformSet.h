// The platform backends a program runs on, chosen as one named set and
// installed in one place: every process-wide instance (window, keyboard,
// clock, machine, glyphs, sockets, start-up dialog) and the factories of the
// graphics and sound devices are set here, so no program assembles its
// backends by hand.
//
//   "sdl"           the game's: SDL window, keyboard, dialog and sound,
//                   OpenGL device, FreeType glyphs, the system clock and
//                   machine, POSIX sockets.
//   "headless"      no window or device of the machine's (the in-process run
//                   and the tools without a window): test window, scripted
//                   keyboard, virtual time, box glyphs, silent sound, the
//                   recording device, no dialog; the machine and the sockets
//                   stay the system's.
//   "test"          the test doubles: as "headless" with the plain fake
//                   clock, a fixed machine and no network.
//
// A set installs its backends when made and puts back what was installed
// before when it ends; sets nest, the last made ending first.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HResult.h"

class AudioDevice;
class Clock;
class DialogBackend;
class FakeClock;
class GfxAdapter;
class GlyphSystem;
class Input;
class Machine;
class NullAudioBackend;
class RecordingBackend;
class ScriptedInput;
class Window;
namespace net {
class Net;
}

class PlatformSet {
public:
    // The set of that name, installed; an unknown name installs nothing
    // (ok() false, error() says why).
    explicit PlatformSet(std::string_view name);
    ~PlatformSet();
    PlatformSet(const PlatformSet&) = delete;
    PlatformSet& operator=(const PlatformSet&) = delete;

    // The names a set can be made by.
    static const std::vector<std::string_view>& names();

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Installs the set's backends again (a program holding several sets
    // makes one of them current).
    void install() const;

    // The set's backends (null for an unknown name).
    Window* window() const { return services_.window; }
    Input* input() const { return services_.input; }
    Clock* clock() const { return services_.clock; }
    Machine* machine() const { return services_.machine; }
    GlyphSystem* glyphs() const { return services_.glyphs; }
    net::Net* net() const { return services_.net; }
    DialogBackend* dialogs() const { return services_.dialogs; }
    // Those a set with scripted keys, virtual time, the recording device or
    // silent sound lets its program drive and read; null in the others.
    ScriptedInput* scriptedInput() const { return scriptedInput_; }
    FakeClock* virtualClock() const { return virtualClock_; }
    RecordingBackend* recording() const { return recording_.get(); }
    NullAudioBackend* audio() const { return audio_.get(); }

    // One service installed alone (the tests' guards stand in for one at a
    // time); nullptr installs none, or the system's where there is one.
    static void install(Window* window);
    static void install(Input* input);
    static void install(Clock* clock);
    static void install(Machine* machine);
    static void install(GlyphSystem* glyphs);
    static void install(net::Net* net);
    static void install(DialogBackend* dialogs);

private:
    struct Services {
        Window* window = nullptr;
        Input* input = nullptr;
        Clock* clock = nullptr;
        Machine* machine = nullptr;
        GlyphSystem* glyphs = nullptr;
        net::Net* net = nullptr;
        DialogBackend* dialogs = nullptr;
        // GfxAdapter::create's and AudioDevice::create's; empty: OpenGL's
        // adapter and SDL's sound device.
        std::function<GfxAdapter*()> adapters;
        std::function<HRESULT(AudioDevice**)> soundDevices;
    };
    static Services installed();
    static void install(const Services& services);
    // Keeps the backend for the set's life and returns it.
    template <class T>
    T* own(std::unique_ptr<T> backend);
    // A new `Machines` or `StandIn`, kept as `own` keeps it.
    template <class Base, class Machines, class StandIn>
    Base* ownEither(bool machines);

    std::string error_;
    Services previous_;
    Services services_;
    std::vector<std::shared_ptr<void>> owned_;
    ScriptedInput* scriptedInput_ = nullptr;
    FakeClock* virtualClock_ = nullptr;
    std::unique_ptr<RecordingBackend> recording_;
    std::unique_ptr<NullAudioBackend> audio_;
};

// The start of a program whose backends serve the whole process (the game,
// the benchmark program), first thing in its main: the C library's heap
// thresholds (setUpProcessHeap), then the named set, installed until the
// process ends. False, with why in `error`, when no set has that name.
bool startProcess(std::string_view setName, std::string& error);
