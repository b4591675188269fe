#pragma once
// The desktop's pointer, wheel and double-click settings, as Tuner sets them:
// pointer speed (1 to 20, 10 being the unscaled speed), the acceleration
// triple (first threshold, second threshold, level 0 to 2, 0 being off), the
// lines one wheel notch scrolls and the double-click time in milliseconds.
//
// The values are kept for the user in a small state file, so that they can be
// read back and that every program of ours follows them. On an X11 display the
// pointer speed and acceleration are also handed to the X server; Qt's
// double-click interval and wheel lines follow in our own programs (this one
// at once, the others through ApplicationFollower).
//
// Every call may come from any thread: Tuner's Apply sets them from a worker
// thread while the main thread writes the mouse.

#include <QString>

#include <memory>
#include <mutex>

namespace px::input {

struct MouseAcceleration {
    int threshold1 = 6;
    int threshold2 = 10;
    int level = 1;

    friend bool operator==(const MouseAcceleration&, const MouseAcceleration&) = default;
};

struct PointerState {
    int speed = 10;
    MouseAcceleration acceleration;
    int wheelScrollLines = 3;
    int doubleClickTime = 500;

    friend bool operator==(const PointerState&, const PointerState&) = default;
};

inline constexpr int kMinPointerSpeed = 1;
inline constexpr int kMaxPointerSpeed = 20;
inline constexpr int kMaxAccelerationLevel = 2;
inline constexpr int kDefaultDoubleClickTime = 500;
inline constexpr int kMaxDoubleClickTime = 5000;

class PointerServer;

class PointerSettings {
public:
    // Keeps the values in `stateFile`; `server` (may be null) is told the
    // pointer speed and acceleration.
    PointerSettings(const QString& stateFile, std::unique_ptr<PointerServer> server);
    ~PointerSettings();

    // Each setter stores its value and returns true, or refuses a value out
    // of its range (and an unwritable state file) and changes nothing.
    bool setPointerSpeed(int speed);
    bool setAcceleration(const MouseAcceleration& acceleration);
    // Lines per notch, 0 or more (20 is what Tuner stores for one page).
    bool setWheelScrollLines(int lines);
    // 0 selects the default of 500 ms; above 5000 ms is cut to 5000.
    bool setDoubleClickTime(int milliseconds);

    // The stored values; defaults for whatever is missing or unreadable.
    PointerState current() const;

    QString stateFile() const { return stateFile_; }

    // $XDG_CONFIG_HOME/px740/pointer-settings.
    static QString defaultStateFile();

private:
    template <class Change>
    bool update(Change change, bool tellServer);

    QString stateFile_;
    std::unique_ptr<PointerServer> server_;
    mutable std::mutex mutex_;
};

// The settings of this user, told to the display server when there is one.
PointerSettings& pointerSettings();

// Reads a state file; defaults for missing or broken entries.
PointerState readPointerState(const QString& stateFile);

}  // namespace px::input
