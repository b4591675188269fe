#pragma once
// Where Sentry finds what it works with. A default-constructed environment is
// the real program's: its own folder, the process's HID backend, device
// notifier, filter-driver channel and registry, the hook library's input,
// real pauses and its debug log on standard error. Tests and tools replace
// single members.

#include "core/store/data_module.h"
#include "sentry/mouse/ko_hid_event_ex.h"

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
namespace driver {
class DriverChannel;
}
namespace clock {
class Clock;
}
class SyntheticInput;

struct SentryEnvironment {
    // config.ini, ko.local, the tray icon and Tuner; empty: the running
    // program's folder.
    QString programFolder;
    // The data module's stores; its program folder follows the one above
    // when empty.
    TDM::Environment data;
    // Null: the process's backend (the emulator under PX740_EMULATION).
    hid::HidBackend* hidBackend = nullptr;
    // Empty: the process's device notifier.
    std::function<std::unique_ptr<devnotify::DeviceNotifier>()> makeNotifier;
    // Empty: the hardware ids of the interfaces the HID backend above lists.
    TkoHIDEventEx::Enumerator enumeratePresent;
    // Null: the process's filter-driver channel.
    driver::DriverChannel* driverChannel = nullptr;
    // Null: the hook library's synthetic input.
    SyntheticInput* input = nullptr;
    // What the debounces of device changes and of level reports, and the
    // notifier's start-up arrival, count on. Null: the system clock.
    clock::Clock* clock = nullptr;
    // The fixed waits (empty: the thread sleeps).
    std::function<void(std::chrono::milliseconds)> sleeper;
    // The debug log (empty: one line each on standard error).
    std::function<void(const QString&)> debugLog;
    // How Exit ends the program (empty: the application's event loop is told
    // to end).
    std::function<void()> terminate;

    QString resolvedProgramFolder() const;
};

}  // namespace px
