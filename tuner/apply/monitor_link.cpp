#include "tuner/apply/monitor_link.h"

#include "core/device/device_encoders.h"
#include "platform/ipc/program_launcher.h"
#include "tuner/sequence_guard/responsive_wait.h"

namespace px {

namespace {

QString monitorClass() { return identity::kSentryWindowClass.toString(); }

}  // namespace

MonitorStart ShowOrStartMonitor(const QString& programFolder) {
    // Sentry's window is hidden: activating it shows nothing, it only lets
    // Sentry know that Tuner is up.
    if (ipc::findWindow(monitorClass()) && ipc::activateWindow(monitorClass())) return MonitorStart::Activated;
    return ipc::startProgram(programFolder, identity::kSentryProgram.toString()) ? MonitorStart::Started
                                                                                 : MonitorStart::NotStarted;
}

ipc::SendResult SendSettingsAppliedToMonitor() {
    // Sentry's handler reads from the mouse before it answers: the window
    // keeps handling its events meanwhile.
    ipc::SendResult result = ipc::SendResult::NoWindow;
    runHandlingEvents([&result] { result = ipc::sendMessage(monitorClass(), ipc::Message{ipc::WM_SETTINGS_APPLIED, 0, 0}); });
    return result;
}

bool PostProfileSwitchToMonitor(int profileIndex) {
    return ipc::postMessage(monitorClass(), ipc::Message{ipc::WM_SETTINGS_APPLIED, 1, profileIndex});
}

}  // namespace px
