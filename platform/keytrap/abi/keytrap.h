#pragma once
// The binary interface of the hook library (libKeyTrap.so in the program
// folder). The hook component loads the library at run time by file name and
// looks its functions up by name, so this header is the whole contract:
// the exported names, their arguments, and the records the callback gets.
//
// The records and message numbers keep the shape of the desktop's low-level
// hook records (key code, scan code, flags, time; pointer position, wheel
// data, flags, time), because the component's recorders were written against
// that shape and its key codes are Windows virtual-key codes.
//
// Callback contract:
//  - the library calls the callback on the thread that enabled the hook,
//    from that thread's Qt event loop, never from its own threads;
//  - `blocked` points to false on entry; leaving it true swallows the event
//    where the library can (see the notes at each Enable function);
//  - after a Disable function returns, the callback of that hook is never
//    called again, whatever events were still on their way.

#include <cstdint>

namespace px::keytrap {

// The file the component loads from the program folder.
inline constexpr const char* kLibraryFileName = "libKeyTrap.so";

// Message numbers passed to the callback.
inline constexpr std::uint32_t kWmKeyDown = 0x0100;
inline constexpr std::uint32_t kWmKeyUp = 0x0101;
inline constexpr std::uint32_t kWmSysKeyDown = 0x0104;  // key down while Alt is held (and Ctrl is not)
inline constexpr std::uint32_t kWmSysKeyUp = 0x0105;
inline constexpr std::uint32_t kWmMouseFirst = 0x0200;  // first mouse message
inline constexpr std::uint32_t kWmMouseMove = 0x0200;
inline constexpr std::uint32_t kWmLButtonDown = 0x0201;
inline constexpr std::uint32_t kWmLButtonUp = 0x0202;
inline constexpr std::uint32_t kWmLButtonDblClk = 0x0203;
inline constexpr std::uint32_t kWmRButtonDown = 0x0204;
inline constexpr std::uint32_t kWmRButtonUp = 0x0205;
inline constexpr std::uint32_t kWmRButtonDblClk = 0x0206;
inline constexpr std::uint32_t kWmMButtonDown = 0x0207;
inline constexpr std::uint32_t kWmMButtonUp = 0x0208;
inline constexpr std::uint32_t kWmMButtonDblClk = 0x0209;
inline constexpr std::uint32_t kWmMouseWheel = 0x020A;
inline constexpr std::uint32_t kWmXButtonDown = 0x020B;
inline constexpr std::uint32_t kWmXButtonUp = 0x020C;
inline constexpr std::uint32_t kWmXButtonDblClk = 0x020D;
inline constexpr std::uint32_t kWmMouseHWheel = 0x020E;

// Keyboard record flags.
inline constexpr std::uint32_t kKeyFlagExtended = 0x01;
inline constexpr std::uint32_t kKeyFlagInjected = 0x10;
inline constexpr std::uint32_t kKeyFlagAltDown = 0x20;
inline constexpr std::uint32_t kKeyFlagUp = 0x80;

// Mouse record flags.
inline constexpr std::uint32_t kMouseFlagInjected = 0x01;

// One notch of the wheel, as carried in the high word of `mouseData`.
inline constexpr int kWheelDelta = 120;
// X buttons, as carried in the high word of `mouseData`.
inline constexpr std::uint16_t kXButton1 = 1;
inline constexpr std::uint16_t kXButton2 = 2;

// Option of EnableKeyboardHook: the caller wants to swallow keys, so the
// keyboard is grabbed for as long as the hook is enabled.
inline constexpr std::uint32_t kKeyboardOptionGrab = 0x01;

}  // namespace px::keytrap

extern "C" {

// One keyboard event.
struct KeyTrapKeyboardRecord {
    std::uint32_t vkCode;    // virtual-key code (as on a US layout)
    std::uint32_t scanCode;  // scan code of the key, without the extended prefix
    std::uint32_t flags;     // kKeyFlag* bits
    std::uint32_t time;      // milliseconds, from the display server's clock
    std::uintptr_t dwExtraInfo;
};

// One mouse event.
struct KeyTrapMouseRecord {
    std::int32_t x;           // pointer position on the screen
    std::int32_t y;
    std::uint32_t mouseData;  // high word: signed wheel delta, or the X button
    std::uint32_t flags;      // kMouseFlag* bits
    std::uint32_t time;       // milliseconds, from the display server's clock
    std::uintptr_t dwExtraInfo;
};

// context: the value given to the Enable function; code: always 0;
// message: a kWm* number; record: a KeyTrapKeyboardRecord or a
// KeyTrapMouseRecord; blocked: false on entry, true to swallow.
typedef void (*KeyTrapHookProc)(void* context, int code, std::uint32_t message, const void* record,
                                bool* blocked);

// Installs the process's keyboard hook, replacing one that is installed.
// Without kKeyboardOptionGrab keys are only observed and always reach the
// focused window; with it the keyboard is grabbed until the hook is disabled,
// and every key is swallowed. Returns nonzero on success; zero when there is
// no display connection or another client holds the keyboard.
typedef int (*KeyTrapEnableKeyboardHookFn)(KeyTrapHookProc proc, void* context, std::uint32_t options);
// Removes the keyboard hook (and its grab).
typedef void (*KeyTrapDisableKeyboardHookFn)();

// Installs the process's mouse hook, replacing one that is installed. The
// hook sees the wheel notches (kWmMouseWheel); `blocked` swallows a notch,
// otherwise it reaches the window under the pointer. A notch whose verdict
// takes longer than 300 ms passes. `options` must be 0. Returns nonzero on
// success; zero without a display connection or when another client holds
// the wheel buttons.
typedef int (*KeyTrapEnableMouseHookFn)(KeyTrapHookProc proc, void* context, std::uint32_t options);
// Removes the mouse hook.
typedef void (*KeyTrapDisableMouseHookFn)();

// Optional: nonzero while the key with this virtual-key code is held down.
// Called from inside a keyboard callback it answers as of the event being
// delivered.
typedef int (*KeyTrapIsKeyDownFn)(std::uint32_t vkCode);

// Optional: synthetic input, flagged as injected so that the hooks of every
// process let it pass. A wheel delta of +120 is one notch up (away from the
// user), -120 one notch down. Return nonzero when the input was sent.
typedef int (*KeyTrapSendMouseWheelFn)(std::int32_t delta);
// Optional: called on the thread that enabled the keyboard hook, delivers to
// its callback, before it returns, every keyboard event the display server
// had produced when it was called (the callback runs inside this call). A
// recorder calls it before Disable, so that keys pressed just before the
// user stopped it are not lost on their way.
typedef void (*KeyTrapFlushKeyboardHookFn)();
typedef int (*KeyTrapSendKeyFn)(std::uint32_t vkCode, int extended, int keyUp);

}  // extern "C"

namespace px::keytrap {

// Names of the exports.
inline constexpr const char* kEnableKeyboardHook = "EnableKeyboardHook";
inline constexpr const char* kDisableKeyboardHook = "DisableKeyboardHook";
inline constexpr const char* kEnableMouseHook = "EnableMouseHook";
inline constexpr const char* kDisableMouseHook = "DisableMouseHook";
inline constexpr const char* kIsKeyDown = "KeyTrapIsKeyDown";
inline constexpr const char* kSendMouseWheel = "KeyTrapSendMouseWheel";
inline constexpr const char* kSendKey = "KeyTrapSendKey";
inline constexpr const char* kFlushKeyboardHook = "KeyTrapFlushKeyboardHook";

}  // namespace px::keytrap
