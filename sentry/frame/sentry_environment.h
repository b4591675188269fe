#pragma once
// Where Sentry finds what it works with: what the three programs share
// (core/services/program_environment.h), the filter-driver channel and the
// registry, the hook library's input, real pauses and its debug log on
// standard error. A default-constructed environment is the real program's;
// tests and tools replace single members. The clock also times the
// debounces of device changes and of level reports.

#include "core/services/program_environment.h"
#include "core/store/data_module.h"
#include "sentry/mouse/ko_hid_event_ex.h"

#include <QString>

#include <chrono>
#include <functional>

namespace px {

namespace driver {
class DriverChannel;
}
class SyntheticInput;

struct SentryEnvironment : ProgramEnvironment {
    // The data module's stores; its program folder follows the program's
    // when empty.
    TDM::Environment data;
    // Empty: the hardware ids of the interfaces the HID backend above lists.
    TkoHIDEventEx::Enumerator enumeratePresent;
    // Null: the process's filter-driver channel.
    driver::DriverChannel* driverChannel = nullptr;
    // Null: the hook library's synthetic input.
    SyntheticInput* input = nullptr;
    // The fixed waits (empty: the thread sleeps).
    std::function<void(std::chrono::milliseconds)> sleeper;
    // The debug log (empty: one line each on standard error).
    std::function<void(const QString&)> debugLog;
    // How Exit ends the program (empty: the application's event loop is told
    // to end).
    std::function<void()> terminate;
};

}  // namespace px
