#pragma once
// Where the pointer speed and acceleration take effect: the display server.
// The X11 backend hands them to the X server's core pointer control; without
// an X display (a pure Wayland session, a console) there is no server to tell
// and the values are only stored.

#include "platform/input/pointer_settings.h"

#include <memory>

namespace px::input {

class PointerServer {
public:
    virtual ~PointerServer() = default;
    // False when the server could not be reached or refused the values.
    virtual bool apply(int speed, const MouseAcceleration& acceleration) = 0;
};

// The X server's core pointer control: motion beyond `threshold` pixels per
// event is multiplied by numerator / denominator.
struct CorePointerControl {
    int numerator = 1;
    int denominator = 1;
    int threshold = 0;

    friend bool operator==(const CorePointerControl&, const CorePointerControl&) = default;
};

// The nearest core pointer control to a pointer speed and acceleration. The
// speed scales all motion as the desktop's speed steps do (1/32 at speed 1,
// unscaled at 10, 3.5 times at 20); acceleration doubles that beyond its
// first threshold. The core control has only one threshold, so the second
// threshold and the difference between levels 1 and 2 are not expressed.
CorePointerControl corePointerControlFor(int speed, const MouseAcceleration& acceleration);

// The server of the current session: X11 when DISPLAY names a display, else
// none (null).
std::unique_ptr<PointerServer> createSessionPointerServer();

}  // namespace px::input
