#pragma once
// Where Refit finds what it works with. A default-constructed environment is
// the real program's: its own folder, the process's HID backend, device
// notifier and machine, the real package tool and message box. Tests and
// tools replace single members.

#include "refit/installer/driver_installer.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace px {

namespace hid {
class HidBackend;
}
namespace devnotify {
class DeviceNotifier;
}
namespace setup {
class Machine;
}
namespace clock {
class Clock;
}

struct RefitEnvironment {
    // config.ini, ko.local, the skin and the package folders; empty: the
    // running program's folder.
    QString programFolder;
    // Null: the process's HID backend and machine.
    hid::HidBackend* hidBackend = nullptr;
    setup::Machine* machine = nullptr;
    // Empty: the process's device notifier.
    std::function<std::unique_ptr<devnotify::DeviceNotifier>()> makeNotifier;
    // What the window's timers count on (the notifier's start-up arrival,
    // the debounce of arrivals, the close countdown). Null: the system clock.
    clock::Clock* clock = nullptr;
    // DISCARD's question; true for Yes. Empty: the real message box.
    std::function<bool()> confirmDiscard;
    // Empty: the package tool runs as a program, the pause really sleeps.
    std::function<TDriverInstaller::ToolEnd(const QString& program, const QString& parameters, const QString& folder)> runTool;
    std::function<void(std::chrono::milliseconds)> sleep;

    QString resolvedProgramFolder() const;
};

}  // namespace px
