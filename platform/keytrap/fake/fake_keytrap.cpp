// A stand-in for libKeyTrap.so used by the hook component's tests. It keeps
// the installed callbacks and lets the test play the part of the display:
// FakeKeyTrapKey / FakeKeyTrapMouse call the installed callback at once, as
// the real library does on the thread that enabled the hook, and report
// whether the callback swallowed the event.
//
// Built twice: complete, and with FAKE_KEYTRAP_WITHOUT_DISABLE_MOUSE, which
// leaves out one of the four required functions.

#include "platform/keytrap/abi/keytrap.h"

#include <cstring>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Hook {
    KeyTrapHookProc proc = nullptr;
    void* context = nullptr;
    std::uint32_t options = 0;
};

Hook keyboardHook;
Hook mouseHook;
int enableKeyboardCalls = 0, disableKeyboardCalls = 0, enableMouseCalls = 0, disableMouseCalls = 0;
int enableResult = 1;
bool keysDown[256] = {};
std::int32_t lastWheel = 0;
int wheelCalls = 0;
std::uint32_t lastKey = 0, lastKeyExtended = 0, lastKeyUp = 0;
int keyCalls = 0;

}  // namespace

FAKE_EXPORT int EnableKeyboardHook(KeyTrapHookProc proc, void* context, std::uint32_t options) {
    ++enableKeyboardCalls;
    if (!enableResult) return 0;
    keyboardHook = {proc, context, options};
    return 1;
}

FAKE_EXPORT void DisableKeyboardHook() {
    ++disableKeyboardCalls;
    keyboardHook = {};
}

FAKE_EXPORT int EnableMouseHook(KeyTrapHookProc proc, void* context, std::uint32_t options) {
    ++enableMouseCalls;
    if (!enableResult) return 0;
    mouseHook = {proc, context, options};
    return 1;
}

#ifndef FAKE_KEYTRAP_WITHOUT_DISABLE_MOUSE
FAKE_EXPORT void DisableMouseHook() {
    ++disableMouseCalls;
    mouseHook = {};
}
#endif

FAKE_EXPORT int KeyTrapIsKeyDown(std::uint32_t vkCode) { return vkCode < 256 && keysDown[vkCode] ? 1 : 0; }

FAKE_EXPORT int KeyTrapSendMouseWheel(std::int32_t delta) {
    ++wheelCalls;
    lastWheel = delta;
    return 1;
}

FAKE_EXPORT int KeyTrapSendKey(std::uint32_t vkCode, int extended, int keyUp) {
    ++keyCalls;
    lastKey = vkCode;
    lastKeyExtended = static_cast<std::uint32_t>(extended);
    lastKeyUp = static_cast<std::uint32_t>(keyUp);
    return 1;
}

// --- the test's side ----------------------------------------------------

FAKE_EXPORT void FakeKeyTrapReset() {
    keyboardHook = {};
    mouseHook = {};
    enableKeyboardCalls = disableKeyboardCalls = enableMouseCalls = disableMouseCalls = 0;
    enableResult = 1;
    std::memset(keysDown, 0, sizeof keysDown);
    lastWheel = 0;
    wheelCalls = 0;
    lastKey = lastKeyExtended = lastKeyUp = 0;
    keyCalls = 0;
}

// Whether Enable* succeeds (as when another client holds the grab).
FAKE_EXPORT void FakeKeyTrapSetEnableResult(int result) { enableResult = result; }

// Counters of the calls: 0 EnableKeyboardHook, 1 DisableKeyboardHook,
// 2 EnableMouseHook, 3 DisableMouseHook, 4 KeyTrapSendMouseWheel, 5 KeyTrapSendKey.
FAKE_EXPORT int FakeKeyTrapCalls(int which) {
    switch (which) {
        case 0: return enableKeyboardCalls;
        case 1: return disableKeyboardCalls;
        case 2: return enableMouseCalls;
        case 3: return disableMouseCalls;
        case 4: return wheelCalls;
        case 5: return keyCalls;
        default: return -1;
    }
}

// The context and options of the installed hooks (nullptr / 0 when none).
FAKE_EXPORT void* FakeKeyTrapKeyboardContext() { return keyboardHook.proc ? keyboardHook.context : nullptr; }
FAKE_EXPORT std::uint32_t FakeKeyTrapKeyboardOptions() { return keyboardHook.options; }
FAKE_EXPORT void* FakeKeyTrapMouseContext() { return mouseHook.proc ? mouseHook.context : nullptr; }

FAKE_EXPORT void FakeKeyTrapSetKeyDown(std::uint32_t vkCode, int down) {
    if (vkCode < 256) keysDown[vkCode] = down != 0;
}

FAKE_EXPORT std::int32_t FakeKeyTrapLastWheel() { return lastWheel; }
FAKE_EXPORT std::uint32_t FakeKeyTrapLastKey(std::uint32_t* extended, std::uint32_t* keyUp) {
    if (extended) *extended = lastKeyExtended;
    if (keyUp) *keyUp = lastKeyUp;
    return lastKey;
}

// Plays one keyboard event: -1 without a keyboard hook, else 1 when the
// callback swallowed it and 0 when it passed.
FAKE_EXPORT int FakeKeyTrapKey(std::uint32_t message, std::uint32_t vkCode, std::uint32_t scanCode, std::uint32_t flags,
                               std::uint32_t time) {
    if (keyboardHook.proc == nullptr) return -1;
    const KeyTrapKeyboardRecord record{vkCode, scanCode, flags, time, 0};
    bool blocked = false;
    keyboardHook.proc(keyboardHook.context, 0, message, &record, &blocked);
    return blocked ? 1 : 0;
}

// Plays one mouse event, answering as FakeKeyTrapKey.
FAKE_EXPORT int FakeKeyTrapMouse(std::uint32_t message, std::uint32_t mouseData, std::uint32_t flags) {
    if (mouseHook.proc == nullptr) return -1;
    const KeyTrapMouseRecord record{10, 20, mouseData, flags, 0, 0};
    bool blocked = false;
    mouseHook.proc(mouseHook.context, 0, message, &record, &blocked);
    return blocked ? 1 : 0;
}
