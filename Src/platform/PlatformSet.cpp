#include "platform/PlatformSet.h"

#include <cstdlib>

#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Dialog.h"
#include "platform/Glyph.h"
#include "platform/Input.h"
#include "platform/Machine.h"
#include "platform/Memory.h"
#include "platform/Net.h"
#include "platform/Window.h"
#include "platform/gfx/RecordingDevice.h"

namespace {
enum class ClockKind { system, headless, fake };

// What a set is made of: for each service, whether the machine's backend
// serves or its stand-in.
struct SetRecipe {
    std::string_view name;
    bool sdlWindow;       // else the test window
    bool sdlKeyboard;     // else the scripted keyboard
    ClockKind clock;
    bool systemMachine;   // else the fixed machine
    bool freeTypeGlyphs;  // else box glyphs
    bool posixNet;        // else no network
    bool sdlDialogs;      // else no dialog
    bool machineDevices;  // OpenGL and SDL sound, else the recording device and silent sound
};

constexpr SetRecipe kRecipes[] = {
    {"sdl", true, true, ClockKind::system, true, true, true, true, true},
    {"headless", false, false, ClockKind::headless, true, false, true, false, false},
    {"test", false, false, ClockKind::fake, false, false, false, false, false},
};

const SetRecipe* recipeNamed(std::string_view name) {
    for (const SetRecipe& recipe : kRecipes)
        if (recipe.name == name) return &recipe;
    return nullptr;
}

// The set a program with a process-wide one runs on (startProcess).
PlatformSet* g_processSet = nullptr;

// At the process's end, after everything made since its start has gone: the
// backends let go of what they hold (fontconfig's configuration among it).
void endProcessSet() {
    delete g_processSet;
    g_processSet = nullptr;
}
}  // namespace

template <class T>
T* PlatformSet::own(std::unique_ptr<T> backend) {
    T* const kept = backend.get();
    owned_.emplace_back(std::move(backend));
    return kept;
}

template <class Base, class Machines, class StandIn>
Base* PlatformSet::ownEither(bool machines) {
    if (machines) return own(std::make_unique<Machines>());
    return own(std::make_unique<StandIn>());
}

PlatformSet::PlatformSet(std::string_view name) {
    const SetRecipe* recipe = recipeNamed(name);
    if (!recipe) {
        error_ = "no platform set is named \"" + std::string(name) + "\" (the sets:";
        for (std::string_view known : names()) error_ += " " + std::string(known);
        error_ += ")";
        return;
    }
    // Before any backend is made: the stand-in devices install their
    // factories as they are made.
    previous_ = installed();
    services_.window = ownEither<Window, SdlWindow, TestWindow>(recipe->sdlWindow);
    services_.input = ownEither<Input, SdlInput, ScriptedInput>(recipe->sdlKeyboard);
    if (!recipe->sdlKeyboard) scriptedInput_ = static_cast<ScriptedInput*>(services_.input);
    if (recipe->clock == ClockKind::system) {
        services_.clock = own(std::make_unique<SystemClock>());
    } else if (recipe->clock == ClockKind::headless) {
        services_.clock = virtualClock_ = own(std::make_unique<HeadlessClock>());
    } else {
        services_.clock = virtualClock_ = own(std::make_unique<FakeClock>());
    }
    services_.machine = ownEither<Machine, SystemMachine, FixedMachine>(recipe->systemMachine);
    services_.glyphs = ownEither<GlyphSystem, FreeTypeGlyphSystem, BoxGlyphSystem>(recipe->freeTypeGlyphs);
    services_.net = ownEither<net::Net, net::PosixNet, net::OfflineNet>(recipe->posixNet);
    services_.dialogs = ownEither<DialogBackend, SdlDialogBackend, NoDialogBackend>(recipe->sdlDialogs);
    // Without the stand-ins the factories stay empty: the adapter is
    // OpenGL's and the sound device SDL's.
    if (!recipe->machineDevices) {
        recording_ = std::make_unique<RecordingBackend>();
        audio_ = std::make_unique<NullAudioBackend>();
        services_.adapters = recording_->adapterFactory();
        services_.soundDevices = audio_->deviceFactory();
    }
    install();
}

PlatformSet::~PlatformSet() {
    if (!ok()) return;
    // The stand-in devices end first, so that the set's own put-back is the
    // last word on the factories too.
    audio_.reset();
    recording_.reset();
    install(previous_);
}

const std::vector<std::string_view>& PlatformSet::names() {
    static const std::vector<std::string_view> known = [] {
        std::vector<std::string_view> list;
        for (const SetRecipe& recipe : kRecipes) list.push_back(recipe.name);
        return list;
    }();
    return known;
}

void PlatformSet::install() const {
    if (ok()) install(services_);
}

PlatformSet::Services PlatformSet::installed() {
    return {Window::instance(),
            Input::instance(),
            &Clock::instance(),
            &Machine::instance(),
            &GlyphSystem::instance(),
            &net::Net::instance(),
            DialogBackend::instance(),
            GfxAdapter::factory(),
            AudioDevice::factory()};
}

void PlatformSet::install(const Services& services) {
    install(services.window);
    install(services.input);
    install(services.clock);
    install(services.machine);
    install(services.glyphs);
    install(services.net);
    install(services.dialogs);
    GfxAdapter::setFactory(services.adapters);
    AudioDevice::setFactory(services.soundDevices);
}

bool startProcess(std::string_view setName, std::string& error) {
    // Before anything allocates.
    setUpProcessHeap();
    // Installed until the process ends, by a normal return or by the fatal
    // exit from any depth: the backends outlast everything that uses them.
    auto* set = new PlatformSet(setName);
    if (!set->ok()) {
        error = set->error();
        delete set;
        return false;
    }
    g_processSet = set;
    std::atexit(endProcessSet);
    return true;
}
