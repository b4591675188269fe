#pragma once
// Input that the hook library takes for the user's own hardware: XTest input
// sent through a master device of the test's own (a second pointer and
// keyboard pair, made once per X server), where input through the core
// pointer and keyboard counts as synthetic. Its own connection, speaking
// XInput 2.2; X errors go to the process's handler (a test that wants them
// to fail it sets one).
#include <QPoint>
#include <QString>

// Xlib's connection, declared as Xlib does, without Xlib's macros.
typedef struct _XDisplay Display;

namespace px::testing {

class PhysicalInput {
public:
    // `display` empty: the one DISPLAY names.
    explicit PhysicalInput(const QString& display = QString());
    ~PhysicalInput();
    PhysicalInput(const PhysicalInput&) = delete;
    PhysicalInput& operator=(const PhysicalInput&) = delete;

    bool ok() const { return x_ != nullptr && pointer_ >= 0; }
    // Its pointer and the core pointer to `at`, so that the window there
    // gets input from either.
    void moveTo(QPoint at);
    // `count` notches of the wheel (button 4 up, 5 down), pressed and let go.
    void notch(unsigned button, int count = 1);
    // A key by its evdev code (X keycode - 8), pressed or let go.
    void key(unsigned evdevCode, bool press);

private:
    Display* x_;
    int pointer_ = -1;
};

}  // namespace px::testing
