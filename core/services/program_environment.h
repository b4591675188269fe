#pragma once
// Where each of the three programs finds what it works with, as far as the
// three share it. A default-constructed environment is the real program's:
// its own folder, the process's HID backend and device notifier, the system
// clock, no request to end. Tests and tools replace single members. Each
// program's own environment (TunerEnvironment, SentryEnvironment,
// RefitEnvironment) adds what only that program works with.

#include <QString>

#include <functional>
#include <memory>

namespace px {

namespace hid {
class HidBackend;
}
namespace devnotify {
class DeviceNotifier;
}
namespace clock {
class Clock;
}

struct ProgramEnvironment {
    // The program folder (config.ini, ko.local, the skin, the other
    // program); empty: the running program's folder.
    QString programFolder;
    // Null: the process's backend (the emulator under PX740_EMULATION).
    hid::HidBackend* hidBackend = nullptr;
    // Empty: the process's device notifier.
    std::function<std::unique_ptr<devnotify::DeviceNotifier>()> makeNotifier;
    // What the windows' timers and debounces count on (the start-up
    // arrival among them). Null: the system clock.
    clock::Clock* clock = nullptr;
    // Whether the session or a shell has asked the program to end (empty:
    // never). The request ends whichever event loop runs at that moment: a
    // dialog's during the start-up, which then closes with a cancel result.
    // The start-up asks here after such loops and ends instead of going on.
    std::function<bool()> endRequested;

    // programFolder, or the running program's folder when it is empty.
    QString resolvedProgramFolder() const;
    bool askedToEnd() const { return endRequested && endRequested(); }
};

}  // namespace px
