#pragma once
// Tests that wait for something the event loop delivers (a socket, a timer, a
// reader's hand-over) run the loop until it has happened, with a deadline, so
// that a missing event fails the test instead of hanging it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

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

// For what another thread does while the test must hold back the event loop
// (a notice it posts has to stay queued): looks at `condition` until it holds
// or the deadline passes, handling no events.
inline bool waitWithoutEventsUntil(const std::function<bool()>& condition, int deadlineMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > deadlineMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace px::testing
