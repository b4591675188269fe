#include "platform/keytrap/x11_input.h"

#include "platform/keytrap/key_map.h"
#include "platform/keytrap/abi/keytrap.h"
#include "platform/keytrap/x11_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <mutex>

namespace px::keytrap {
namespace {

// Never destroyed, like the display list: input may be sent while the
// process's static objects are being torn down.
std::mutex& inputMutex = *new std::mutex;
Display* inputDisplay = nullptr;

}  // namespace

X11Input& X11Input::instance() {
    static X11Input input;
    return input;
}

X11Input::~X11Input() {
    std::lock_guard lock(inputMutex);
    closeWatchedDisplay(inputDisplay);
    inputDisplay = nullptr;
}

// Called with inputMutex held. A lost connection is opened anew, so input
// works again once the display server is back.
bool X11Input::connect() {
    if (inputDisplay != nullptr && !displayBroken(inputDisplay)) return true;
    closeWatchedDisplay(inputDisplay);
    inputDisplay = openWatchedDisplay();
    if (inputDisplay == nullptr) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(inputDisplay, &event, &error, &major, &minor)) {
        closeWatchedDisplay(inputDisplay);
        inputDisplay = nullptr;
        return false;
    }
    return true;
}

bool X11Input::sendWheel(std::int32_t delta) {
    if (delta == 0) return true;
    std::lock_guard lock(inputMutex);
    if (!connect()) return false;
    const unsigned button = delta > 0 ? 4 : 5;
    long notches = std::labs(static_cast<long>(delta)) / kWheelDelta;
    if (notches == 0) notches = 1;
    for (long i = 0; i < notches; ++i) {
        XTestFakeButtonEvent(inputDisplay, button, True, CurrentTime);
        XTestFakeButtonEvent(inputDisplay, button, False, CurrentTime);
    }
    // Once this returns the server has taken the events.
    XSync(inputDisplay, False);
    return !displayBroken(inputDisplay);
}

bool X11Input::sendKey(std::uint32_t vkCode, bool extended, bool keyUp) {
    const auto keycode = x11KeycodeForVirtualKey(vkCode, extended);
    if (!keycode) return false;
    std::lock_guard lock(inputMutex);
    if (!connect()) return false;
    XTestFakeKeyEvent(inputDisplay, *keycode, keyUp ? False : True, CurrentTime);
    XSync(inputDisplay, False);
    return !displayBroken(inputDisplay);
}

}  // namespace px::keytrap
