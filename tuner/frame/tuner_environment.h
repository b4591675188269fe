#pragma once
// Where Tuner finds what it works with. A default-constructed environment is
// the real program's: its own folder, the process's HID backend, device
// notifier, registry and desktop pointer settings. Tests and tools replace
// single members.

#include "core/store/data_module.h"
#include "tuner/apply/apply_sequence.h"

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
namespace input {
class PointerSettings;
}
namespace clock {
class Clock;
}

struct TunerEnvironment {
    // config.ini, ko.local, the skin and Sentry; empty: the running
    // program's folder.
    QString programFolder;
    // The data module's stores; its program folder follows the one above
    // when empty.
    TDM::Environment data;
    // Null: the process's backend (the emulator under PX740_EMULATION).
    hid::HidBackend* hidBackend = nullptr;
    // Empty: the process's device notifier.
    std::function<std::unique_ptr<devnotify::DeviceNotifier>()> makeNotifier;
    // What the window's timers count on (the start-up arrival, the deferred
    // desktop settings, the close after OK). Null: the system clock.
    clock::Clock* clock = nullptr;
    // Null: the user's desktop pointer settings.
    input::PointerSettings* pointerSettings = nullptr;
    // The device sequences' pump and pauses (empty members: the real ones).
    TApplySequence::Hooks sequenceHooks;
    // How the window ends the program (the close button, WM_MONITOR_EXIT, no
    // mouse at start-up). Empty: the application's event loop is told to
    // end, from the event loop, so that a request made before the loop runs
    // is not lost.
    std::function<void()> terminate;
    // Called once, when the window is on the screen or the start ended
    // without it, before the event loop runs (the program hands back what
    // it set up for its start).
    std::function<void()> startUpEnded;

    // programFolder, or the running program's folder when it is empty.
    QString resolvedProgramFolder() const;
};

}  // namespace px
