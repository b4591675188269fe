#pragma once
// Tuner's side of the link to Sentry, the tray monitor: bringing it up at the
// end of the start-up and telling it to reload the settings after Apply and
// after the mode and profile switches. Sentry is found by its window class
// "TPX740MonMain"; while it does not run, messages go nowhere and nothing is
// reported.

#include "platform/ipc/window_messages.h"

#include <QString>

namespace px {

enum class MonitorStart {
    Activated,   // Sentry runs: its window was asked to come to the front
    Started,     // Sentry was not running and has been started
    NotStarted,  // not running and could not be started (no such file, ...)
};

// Brings Sentry's window forward, or starts "Sentry" from `programFolder`
// (with that folder as working folder, no arguments) when it does not run. A
// failed start is only reported in the result.
MonitorStart ShowOrStartMonitor(const QString& programFolder);

// WM_SETTINGS_APPLIED (0, 0), sent: waits until Sentry's handler has run,
// at most the send time-out (5 s), then the caller goes on either way.
ipc::SendResult SendSettingsAppliedToMonitor();

// WM_SETTINGS_APPLIED (1, profile index), posted: returns at once.
bool PostProfileSwitchToMonitor(int profileIndex);

}  // namespace px
