#pragma once
// Tests that wait for something the event loop delivers (a socket, a timer, a
// reader's hand-over) run the loop until it has happened, with a deadline, so
// that a missing event fails the test instead of hanging it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace px::testing {

// Runs the event loop until `condition` holds or the deadline passes.
inline bool processEventsUntil(const std::function<bool()>& condition, int deadlineMs = 5000) {
    QElapsedTimer t;
    t.start();
    QTimer tick;  // wakes the wait below to look at the deadline
    tick.start(5);
    while (!condition()) {
        if (t.elapsed() > deadlineMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace px::testing
