// The sequences' pauses keep the event loop running and still last their
// full length.
#include "tuner/sequence_guard/responsive_wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <future>
#include <thread>

using namespace px;
using Clock = std::chrono::steady_clock;

TEST(ResponsiveWait, EventsAreHandledAllThroughAPauseThatLastsItsFullLength) {
    int ticks = 0;
    QTimer timer;
    timer.setInterval(std::chrono::milliseconds(2));
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    for (const int ms : {1, 50, 100}) {
        SCOPED_TRACE(ms);
        ticks = 0;
        const auto start = Clock::now();
        waitHandlingEvents(std::chrono::milliseconds(ms));
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms));  // never shorter than the protocol's pause
        if (ms >= 50) {
            EXPECT_GE(ticks, 2);  // the loop ran during the pause, not only after it
        }
    }
}

TEST(ResponsiveWait, ABlockingCallRunsAsideWhileTheLoopRuns) {
    // The work blocks until the loop has handled an event: it can only end
    // well if the loop runs while it works. Were the loop held, the work
    // would give up at its own deadline and say so.
    std::promise<void> handled;
    QTimer::singleShot(0, [&] { handled.set_value(); });
    bool handledWhileWorking = false;
    runHandlingEvents([&] { handledWhileWorking = handled.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready; });
    EXPECT_TRUE(handledWhileWorking);
}

TEST(ResponsiveWait, OffTheApplicationsThreadItSleeps) {
    bool ran = false;
    std::thread other([&] {
        const auto start = Clock::now();
        waitHandlingEvents(std::chrono::milliseconds(20));
        runHandlingEvents([&] { ran = Clock::now() - start >= std::chrono::milliseconds(20); });
    });
    other.join();
    EXPECT_TRUE(ran);
}
