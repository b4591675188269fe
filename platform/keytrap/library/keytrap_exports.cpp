// The exported functions of libKeyTrap.so (see platform/keytrap/abi/keytrap.h).

#include "platform/keytrap/abi/keytrap.h"
#include "platform/keytrap/x11_hooks.h"
#include "platform/keytrap/x11_input.h"

#define PX_KEYTRAP_EXPORT extern "C" __attribute__((visibility("default")))

using px::keytrap::X11Hooks;
using px::keytrap::X11Input;

PX_KEYTRAP_EXPORT int EnableKeyboardHook(KeyTrapHookProc proc, void* context, std::uint32_t options) {
    return X11Hooks::instance().enableKeyboard(proc, context, (options & px::keytrap::kKeyboardOptionGrab) != 0)
               ? 1
               : 0;
}

PX_KEYTRAP_EXPORT void DisableKeyboardHook() { X11Hooks::instance().disableKeyboard(); }

PX_KEYTRAP_EXPORT void KeyTrapFlushKeyboardHook() { X11Hooks::instance().flushKeyboard(); }

PX_KEYTRAP_EXPORT int EnableMouseHook(KeyTrapHookProc proc, void* context, std::uint32_t options) {
    if (options != 0) return 0;
    return X11Hooks::instance().enableMouse(proc, context) ? 1 : 0;
}

PX_KEYTRAP_EXPORT void DisableMouseHook() { X11Hooks::instance().disableMouse(); }

PX_KEYTRAP_EXPORT int KeyTrapIsKeyDown(std::uint32_t vkCode) { return X11Hooks::instance().isKeyDown(vkCode) ? 1 : 0; }

PX_KEYTRAP_EXPORT int KeyTrapSendMouseWheel(std::int32_t delta) { return X11Input::instance().sendWheel(delta) ? 1 : 0; }

PX_KEYTRAP_EXPORT int KeyTrapSendKey(std::uint32_t vkCode, int extended, int keyUp) {
    return X11Input::instance().sendKey(vkCode, extended != 0, keyUp != 0) ? 1 : 0;
}

#include <type_traits>

// The component binds these by name through the pointer types of the
// interface header; a signature that drifts from them must not compile.
static_assert(std::is_same_v<decltype(&EnableKeyboardHook), KeyTrapEnableKeyboardHookFn>);
static_assert(std::is_same_v<decltype(&DisableKeyboardHook), KeyTrapDisableKeyboardHookFn>);
static_assert(std::is_same_v<decltype(&EnableMouseHook), KeyTrapEnableMouseHookFn>);
static_assert(std::is_same_v<decltype(&DisableMouseHook), KeyTrapDisableMouseHookFn>);
static_assert(std::is_same_v<decltype(&KeyTrapIsKeyDown), KeyTrapIsKeyDownFn>);
static_assert(std::is_same_v<decltype(&KeyTrapFlushKeyboardHook), KeyTrapFlushKeyboardHookFn>);
static_assert(std::is_same_v<decltype(&KeyTrapSendMouseWheel), KeyTrapSendMouseWheelFn>);
static_assert(std::is_same_v<decltype(&KeyTrapSendKey), KeyTrapSendKeyFn>);
