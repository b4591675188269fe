// The X11 backend of the pointer server: XChangePointerControl on a display
// connection of its own for each call, so that it may be called from any
// thread without sharing an Xlib connection.
#include "platform/input/pointer_server.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>

namespace px::input {

namespace {

// The desktop's pointer speed steps as multiples of 1/32.
// The largest threshold the core pointer control can carry.
constexpr int kMaxCoreThreshold = 32767;

constexpr std::array<int, kMaxPointerSpeed> kSpeedIn32ths = {1,  2,  4,  8,  12, 16, 20, 24, 28,  32,
                                                             40, 48, 56, 64, 72, 80, 88, 96, 104, 112};

class X11PointerServer final : public PointerServer {
public:
    bool apply(int speed, const MouseAcceleration& acceleration) override {
        if (speed < kMinPointerSpeed || speed > kMaxPointerSpeed) return false;
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) return false;
        const CorePointerControl c = corePointerControlFor(speed, acceleration);
        XChangePointerControl(display, True, True, c.numerator, c.denominator, c.threshold);
        XSync(display, False);
        XCloseDisplay(display);
        return true;
    }
};

}  // namespace

CorePointerControl corePointerControlFor(int speed, const MouseAcceleration& acceleration) {
    if (speed < kMinPointerSpeed) speed = kMinPointerSpeed;
    if (speed > kMaxPointerSpeed) speed = kMaxPointerSpeed;
    CorePointerControl c;
    c.numerator = kSpeedIn32ths[static_cast<std::size_t>(speed - 1)];
    c.denominator = 32;
    if (acceleration.level > 0) {
        c.numerator *= 2;
        // The protocol carries the threshold in 16 signed bits: a larger one
        // would arrive negative, the server would answer BadValue, and Xlib's
        // default handler ends the program.
        c.threshold = std::clamp(acceleration.threshold1, 1, kMaxCoreThreshold);
    }
    const int divisor = std::gcd(c.numerator, c.denominator);
    c.numerator /= divisor;
    c.denominator /= divisor;
    return c;
}

std::unique_ptr<PointerServer> createSessionPointerServer() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return nullptr;
    return std::make_unique<X11PointerServer>();
}

}  // namespace px::input
