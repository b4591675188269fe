#pragma once
// A program asked to stop by the desktop session or a shell (SIGTERM,
// SIGINT, SIGHUP) ends the way its window would end it: through its event
// loop, so that a desktop setting still waiting is applied and a running
// Apply's worker finishes, instead of dying in the middle of either.
//
// The signal handler only writes one byte to a pipe; the event loop of the
// thread that installed the watch reads it and runs `onSignal`.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace px {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Installs the handlers for the three signals. A second watch replaces
    // the first one's handler.
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    // Restores the default actions.
    ~TerminationSignals() override;

    bool isWatching() const { return notifier_ != nullptr; }
    // Whether one of the signals came since a watch was first installed,
    // also while no event loop ran to hear it or a nested one heard it (a
    // dialog's, which it ends): a start-up asks this after each dialog and
    // ends instead of going on.
    static bool received();

private:
    void readPipe();

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

// A program whose standard error is a pipe from the program that started it
// (a terminal, a test, Tuner started by Sentry) outlives that reader: its
// next debug line must fail quietly instead of ending it with SIGPIPE.
void IgnoreBrokenPipes();

}  // namespace px
