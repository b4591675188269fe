#pragma once
// The hooks on an X11 display. One display thread per process, running while
// a hook is enabled:
//  - the mouse hook holds a synchronous passive grab of the wheel buttons on
//    the root window; each notch freezes the pointer until the hook's
//    callback has answered (at most 300 ms), then the notch is swallowed or
//    replayed to the window under the pointer;
//  - the keyboard hook observes raw key events; a hook that swallows grabs
//    the keyboard for as long as it is enabled;
//  - events from the test-input devices of the core pointer and keyboard
//    (where synthetic input comes in) are flagged injected.

#include "platform/keytrap/abi/keytrap.h"

#include <cstdint>
#include <memory>

namespace px::keytrap {

class X11Hooks {
public:
    static X11Hooks& instance();

    bool enableKeyboard(KeyTrapHookProc proc, void* context, bool grab);
    void disableKeyboard();
    // Delivers, before it returns, the keyboard events the server had
    // produced when it was called: the display thread makes a round trip and
    // hands over what came before its answer, then the queued deliveries run
    // on the calling thread (the enabling one).
    void flushKeyboard();
    bool enableMouse(KeyTrapHookProc proc, void* context);
    void disableMouse();

    // Whether a key is held, as of the event being delivered when called
    // from a keyboard callback, else as last seen by the display thread.
    bool isKeyDown(std::uint32_t vkCode) const;

    ~X11Hooks();

private:
    X11Hooks();
    bool ensureThread();
    void stopThread();
    // Asks the display thread to hold these and waits until it does.
    bool request(bool keyboard, bool grab, bool mouse);
    // Asks the display thread for a round trip and waits until it has handed
    // over every event that came before the answer.
    bool drain();

    class Thread;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace px::keytrap
