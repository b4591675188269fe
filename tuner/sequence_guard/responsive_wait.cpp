#include "tuner/sequence_guard/responsive_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace px {

namespace {

using Clock = std::chrono::steady_clock;

bool onApplicationThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && app->thread() == QThread::currentThread();
}

// Runs the event loop for about `slice`; false when the loop cannot run
// (the application is quitting), so that the caller sleeps instead.
bool runEventLoopFor(std::chrono::milliseconds slice) {
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(slice);
    return loop.exec() == 0;
}

}  // namespace

void waitHandlingEvents(std::chrono::milliseconds pause) {
    const Clock::time_point end = Clock::now() + pause;
    if (!onApplicationThread()) {
        std::this_thread::sleep_until(end);
        return;
    }
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        if (left <= std::chrono::milliseconds::zero()) return;
        if (!runEventLoopFor(std::min(left, kWaitSlice))) {
            std::this_thread::sleep_until(end);
            return;
        }
    }
}

void runHandlingEvents(const std::function<void()>& work) {
    if (!onApplicationThread()) {
        work();
        return;
    }
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // Ends when the work has ended, or at once when the application is
    // quitting; the work is waited for either way.
    loop.exec();
    worker.join();
}

}  // namespace px
