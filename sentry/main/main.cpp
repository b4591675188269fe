// Sentry, the resident monitor of the mouse: a tray icon while the mouse is
// connected, its mode and CPI changes, the wheel remapping and the filter
// driver's CPI record.
#include "sentry/frame/sentry_main_block.h"
#include "platform/signals/termination_signals.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Asked to stop by the session or a shell: end through the event loop,
    // so the filter driver still hears that Sentry stops.
    px::IgnoreBrokenPipes();
    px::TerminationSignals stop([] { QCoreApplication::exit(0); });
    px::SentryEnvironment environment;
    environment.endRequested = &px::TerminationSignals::received;
    return px::SentryMainBlock(environment);
}
