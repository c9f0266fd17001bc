/*
 * Holds the process's Input pointer and implements both backends. SdlInput opens each SDL joystick
 * at start() and keeps list_ and opened_ in step, so an index names the same controller in both.
 * Keyboard reads go through the key table only while the keyboard is acquired. A read that finds
 * its joystick detached closes it, and acquireController later reopens a matching device.
 * ScriptedInput copies its pending controllers into live_ at start() and answers reads from state
 * the test set, so controller calls need start() first.
 */
#include "platform/Input.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/InputKeyTable.h"
#include "platform/Window.h"

namespace {
// The release store in setInstance pairs with the acquire load in instance(), so a thread that
// sees the pointer also sees the writes made before it was stored.
std::atomic<Input*> g_input{nullptr};

constexpr std::uint8_t kDown = 0x80;
// The button bytes of DIJOYSTATE; readController and setButton keep every button index below it.
constexpr int kJoystickButtons = 32;
}  // namespace

Input* Input::instance() { return g_input.load(std::memory_order_acquire); }

void Input::setInstance(Input* input) { g_input.store(input, std::memory_order_release); }

// ---------------------------------------------------------------- SDL backend

// A controller of the start-up list and the SDL joystick that stands for it
// now (null while it is unplugged).
struct SdlInput::Opened {
    SDL_Joystick* joystick = nullptr;
};

SdlInput::SdlInput() = default;

SdlInput::~SdlInput() {
    // Closes the joysticks before the subsystem is quit; joystickStarted_ pairs the quit with the
    // one successful init in start().
    closeAll();
    if (joystickStarted_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// opened_ owns its Opened pointers, and both vectors are emptied together so their indices stay
// paired.
void SdlInput::closeAll() {
    for (Opened* opened : opened_) {
        if (opened->joystick) SDL_JoystickClose(opened->joystick);
        delete opened;
    }
    opened_.clear();
    list_.clear();
}

std::int32_t SdlInput::scaleAxis(std::int32_t raw) {
    // 16384 * 1000 / 32767 truncates to 500, and -32768 gives -1000. The clamp bounds any raw
    // value outside the 16-bit range.
    std::int32_t scaled = raw * kJoystickAxisRange / 32767;
    return std::clamp(scaled, -kJoystickAxisRange, kJoystickAxisRange);
}

namespace {
std::string guidText(SDL_JoystickGUID guid) {
    // 32 hex digits plus the terminator.
    char text[33];
    SDL_JoystickGetGUIDString(guid, text, sizeof text);
    return text;
}
}  // namespace

bool SdlInput::start() {
    // start() may run again; the old list is dropped and indices restart at zero.
    closeAll();
    // DirectInput's background level: the controllers answer whichever
    // window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (!joystickStarted_) {
        // On failure joystickStarted_ stays false and the list stays empty, so a later start()
        // tries the init again.
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
        joystickStarted_ = true;
    }
    const int count = SDL_NumJoysticks();
    for (int device = 0; device < count; ++device) {
        SDL_Joystick* joystick = SDL_JoystickOpen(device);
        // A device that fails to open is skipped, so a list index can differ from the SDL device
        // index.
        if (!joystick) continue;
        const char* name = SDL_JoystickName(joystick);
        list_.push_back({name ? name : "", guidText(SDL_JoystickGetGUID(joystick))});
        opened_.push_back(new Opened{joystick});
    }
    return true;
}

bool SdlInput::keyboardFocused() const {
    // Once keys have been fed, the focus counts as held for good.
    if (fed_) return true;
    Window* window = Window::instance();
    SDL_Window* ours = window ? static_cast<SDL_Window*>(window->nativeHandle()) : nullptr;
    return ours != nullptr && SDL_GetKeyboardFocus() == ours;
}

HRESULT SdlInput::readKeyboard(std::uint8_t* state) {
    std::memset(state, 0, kKeyboardStateSize);
    // DirectInput's keyboard is foreground-only: losing the focus unacquires
    // it until it is acquired again.
    if (!keyboardFocused()) keyboardAcquired_ = false;
    // keyboardAcquired_ starts true, so a focused window reads without acquiring first.
    if (!keyboardAcquired_) return DIERR_NOTACQUIRED;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (const InputKeyMapping& mapping : inputKeyTable()) {
        // SDL's array holds count entries; a scancode beyond them reads as released.
        if (mapping.scancode < count && keys[mapping.scancode]) state[mapping.dik] = kDown;
    }
    if (fed_) {
        // OR-ing lets a fed key read as down even when SDL reports it up. It never clears a key
        // that SDL reports down.
        for (std::size_t dik = 0; dik < kKeyboardStateSize; ++dik) state[dik] |= fedKeys_[dik];
    }
    return DI_OK;
}

void SdlInput::feedKeys(const std::uint8_t* state) {
    fed_ = true;
    std::memcpy(fedKeys_, state, kKeyboardStateSize);
}

HRESULT SdlInput::acquireKeyboard() {
    // Another window has the keyboard: DirectInput's "other application has
    // priority", which is E_ACCESSDENIED.
    keyboardAcquired_ = keyboardFocused();
    return keyboardAcquired_ ? DI_OK : E_ACCESSDENIED;
}

void SdlInput::pollController(std::size_t) {
    // SDL_JoystickUpdate refreshes every joystick at once, so the index is not used.
    if (joystickStarted_) SDL_JoystickUpdate();
}

HRESULT SdlInput::readController(std::size_t index, DIJOYSTATE& state) {
    state = DIJOYSTATE{};
    if (index >= opened_.size()) return DIERR_INPUTLOST;
    Opened& opened = *opened_[index];
    // A detached joystick is closed once and set to null. Reads then report DIERR_INPUTLOST until
    // acquireController reopens one.
    if (opened.joystick && !SDL_JoystickGetAttached(opened.joystick)) {
        SDL_JoystickClose(opened.joystick);
        opened.joystick = nullptr;
    }
    if (!opened.joystick) return DIERR_INPUTLOST;
    SDL_Joystick* joystick = opened.joystick;
    const int axes = SDL_JoystickNumAxes(joystick);
    // Only SDL axes 0 and 1 are read; the other DIJOYSTATE fields stay zero.
    if (axes > 0) state.lX = scaleAxis(SDL_JoystickGetAxis(joystick, 0));
    if (axes > 1) state.lY = scaleAxis(SDL_JoystickGetAxis(joystick, 1));
    const int buttons = std::min(SDL_JoystickNumButtons(joystick), kJoystickButtons);
    for (int button = 0; button < buttons; ++button) {
        if (SDL_JoystickGetButton(joystick, button)) state.rgbButtons[button] = kDown;
    }
    return DI_OK;
}

HRESULT SdlInput::acquireController(std::size_t index) {
    if (index >= opened_.size()) return DIERR_INPUTLOST;
    Opened& opened = *opened_[index];
    // An open handle is never replaced here; only readController closes a detached one.
    if (opened.joystick) return SDL_JoystickGetAttached(opened.joystick) ? DI_OK : DIERR_INPUTLOST;
    // A controller of the same id and name that is attached now and not
    // already standing for another entry of the list takes the entry again.
    const ControllerInfo& info = list_[index];
    const int count = SDL_NumJoysticks();
    for (int device = 0; device < count; ++device) {
        if (guidText(SDL_JoystickGetDeviceGUID(device)) != info.id) continue;
        const char* name = SDL_JoystickNameForIndex(device);
        if (info.name != (name ? name : "")) continue;
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(device);
        // Comparing instance ids keeps two entries with the same id and name from sharing one
        // device.
        bool taken = std::any_of(opened_.begin(), opened_.end(), [&](const Opened* other) {
            return other->joystick && SDL_JoystickInstanceID(other->joystick) == instance;
        });
        if (taken) continue;
        opened.joystick = SDL_JoystickOpen(device);
        if (opened.joystick) return DI_OK;
    }
    return DIERR_INPUTLOST;
}

// ---------------------------------------------------------------- scripted backend

bool ScriptedInput::start() {
    // Both are emptied before the failure check, so a failed start() leaves an empty list.
    live_.clear();
    list_.clear();
    if (startFails_) return false;
    // Only attached entries are copied, so live_ and list_ share indices.
    for (const Controller& controller : pending_) {
        if (!controller.attached) continue;
        live_.push_back(controller);
        list_.push_back(controller.info);
    }
    return true;
}

HRESULT ScriptedInput::readKeyboard(std::uint8_t* state) {
    ++keyboardReads_;
    std::memset(state, 0, kKeyboardStateSize);
    // Forced failures come before the focus check, so each one uses up a read even without the
    // focus.
    if (failCount_ > 0) {
        --failCount_;
        return failCode_;
    }
    // The focus is checked on every read; acquireKeyboard changes nothing here.
    if (!focused_) return DIERR_NOTACQUIRED;
    std::memcpy(state, keys_, kKeyboardStateSize);
    return DI_OK;
}

HRESULT ScriptedInput::acquireKeyboard() {
    ++acquires_;
    return focused_ ? DI_OK : E_ACCESSDENIED;
}

HRESULT ScriptedInput::readController(std::size_t index, DIJOYSTATE& state) {
    state = DIJOYSTATE{};
    // An unplugged entry keeps its slot, so indices stay stable across unplug and plugIn.
    if (index >= live_.size() || !live_[index].attached) return DIERR_INPUTLOST;
    state = live_[index].state;
    return DI_OK;
}

HRESULT ScriptedInput::acquireController(std::size_t index) {
    return index < live_.size() && live_[index].attached ? DI_OK : DIERR_INPUTLOST;
}

void ScriptedInput::addController(const std::string& name, const std::string& id) {
    // The controller starts attached with all-zero state and is listed only at the next start().
    pending_.push_back({{name, id}, DIJOYSTATE{}, true});
}

void ScriptedInput::setKey(int dik, bool down) {
    // Codes outside 0..255 are ignored.
    if (dik >= 0 && dik < static_cast<int>(kKeyboardStateSize)) keys_[dik] = down ? kDown : 0;
}

void ScriptedInput::releaseAllKeys() { std::memset(keys_, 0, sizeof keys_); }

void ScriptedInput::failKeyboardReads(HRESULT code, int count) {
    failCode_ = code;
    failCount_ = count;
}

void ScriptedInput::setAxes(std::size_t index, std::int32_t x, std::int32_t y) {
    // The values are stored as given, with no clamp to ±1000.
    if (index >= live_.size()) return;
    live_[index].state.lX = x;
    live_[index].state.lY = y;
}

void ScriptedInput::setButton(std::size_t index, int button, bool down) {
    if (index >= live_.size() || button < 0 || button >= kJoystickButtons) return;
    live_[index].state.rgbButtons[button] = down ? kDown : 0;
}

void ScriptedInput::unplug(std::size_t index) {
    if (index < live_.size()) live_[index].attached = false;
}

void ScriptedInput::plugIn(std::size_t index) {
    if (index >= live_.size()) return;
    // A controller plugged in again starts released.
    live_[index].attached = true;
    live_[index].state = DIJOYSTATE{};
}
