/*
 * Tests of Timer on both clocks. Most drive a ManualClock through advance() and count timeouts,
 * checking firing moments, restarts, stops, ordering, handlers that change timers, and clock
 * lifetime; the last runs the real event loop on the system clock.
 */
#include "platform/clock/clock.h"
#include "platform/clock/manual_clock.h"

#include "testing/event_loop.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using px::clock::ManualClock;
using px::clock::Timer;

namespace {

// The lambda captures this; Timer being a QObject makes Counted uncopyable, so that pointer stays
// with the object whose fired it bumps.
struct Counted {
    Counted(ManualClock& clock, std::chrono::milliseconds interval, bool singleShot) : timer(clock) {
        timer.setInterval(interval);
        timer.setSingleShot(singleShot);
        QObject::connect(&timer, &Timer::timeout, [this] { ++fired; });
    }
    Timer timer;
    int fired = 0;
};

}  // namespace

TEST(ManualClock, ASingleShotFiresAtItsIntervalAndNotBefore) {
    ManualClock clock;
    Counted t(clock, 1500ms, true);
    t.timer.start();
    // Manual time stands still, so the whole interval remains right after start.
    EXPECT_EQ(t.timer.remainingTime(), 1500);
    clock.advance(1499ms);
    EXPECT_EQ(t.fired, 0);
    EXPECT_EQ(t.timer.remainingTime(), 1);
    clock.advance(1ms);
    EXPECT_EQ(t.fired, 1);
    EXPECT_FALSE(t.timer.isActive());
    EXPECT_EQ(t.timer.remainingTime(), -1);
    clock.advance(1h);
    EXPECT_EQ(t.fired, 1);
}

TEST(ManualClock, StartingAgainCountsFromNowAndStopKeepsItFromFiring) {
    ManualClock clock;
    Counted t(clock, 500ms, true);
    t.timer.start();
    clock.advance(400ms);
    t.timer.start();  // a further change: the half second starts again
    // That makes 800 ms since the first start but only 400 since the restart, so firing needs 100
    // ms more.
    clock.advance(400ms);
    EXPECT_EQ(t.fired, 0);
    clock.advance(100ms);
    EXPECT_EQ(t.fired, 1);

    t.timer.start();
    t.timer.stop();
    clock.advance(1h);
    EXPECT_EQ(t.fired, 1);
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(ManualClock, ARepeatingTimerFiresOncePerIntervalWithinOneAdvance) {
    ManualClock clock;
    Counted t(clock, 1000ms, false);
    t.timer.start();
    // Due at 1000, 2000 and 3000 within 3999 ms; the fourth waits for 4000.
    clock.advance(3999ms);
    EXPECT_EQ(t.fired, 3);
    clock.advance(1ms);
    EXPECT_EQ(t.fired, 4);
    EXPECT_TRUE(t.timer.isActive());
    // Re-armed at 4000 for 5000 with now at 4000, so a full interval remains.
    EXPECT_EQ(t.timer.remainingTime(), 1000);
}

TEST(ManualClock, TimersFireInTheOrderTheyFallDueEachAtItsMoment) {
    ManualClock clock;
    std::vector<std::pair<int, long long>> fired;  // which timer, at what time
    std::vector<std::unique_ptr<Timer>> timers;
    // Timers 0 and 2 share 300 ms; started in id order, 0 must fire first.
    for (const auto& [id, interval] : {std::pair{0, 300ms}, std::pair{1, 100ms}, std::pair{2, 300ms}, std::pair{3, 200ms}}) {
        auto timer = std::make_unique<Timer>(clock);
        timer->setSingleShot(true);
        timer->setInterval(interval);
        QObject::connect(timer.get(), &Timer::timeout, [&fired, &clock, id = id] { fired.emplace_back(id, clock.now().count()); });
        timer->start();
        timers.push_back(std::move(timer));
    }
    clock.advance(1s);
    const std::vector<std::pair<int, long long>> expected = {{1, 100}, {3, 200}, {0, 300}, {2, 300}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock.now(), 1000ms);
}

TEST(ManualClock, AHandlerMayStartStopOrDestroyTimers) {
    ManualClock clock;
    auto other = std::make_unique<Counted>(clock, 100ms, true);
    Counted chain(clock, 100ms, true);
    int chained = 0;
    // The first firing restarts itself (from its own moment) and destroys
    // the other timer, due at the same moment.
    QObject::connect(&chain.timer, &Timer::timeout, [&] {
        // Restarts only on the first firing at 100, so it falls due at 200 and fires a second time
        // there.
        if (++chained == 1) chain.timer.start();
        // other, also due at 100 but started later, is destroyed before its turn; the lookup after
        // each handler no longer finds it.
        other.reset();
    });
    chain.timer.start();
    other->timer.start();
    clock.advance(150ms);
    EXPECT_EQ(chained, 1);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(chain.timer.remainingTime(), 50);
    clock.advance(50ms);
    EXPECT_EQ(chained, 2);
}

TEST(ManualClock, ANewIntervalRestartsARunningTimer) {
    ManualClock clock;
    Counted t(clock, 1h, true);
    t.timer.start();
    clock.advance(10ms);
    // Restarts from now at 10 ms: due at 30, so 19 more leaves it one short.
    t.timer.setInterval(20ms);
    clock.advance(19ms);
    EXPECT_EQ(t.fired, 0);
    clock.advance(1ms);
    EXPECT_EQ(t.fired, 1);
    t.timer.setInterval(5ms);  // not running: stays so
    EXPECT_FALSE(t.timer.isActive());
}

TEST(ManualClock, ATimerThatOutlivesItsClockNoLongerRuns) {
    auto clock = std::make_unique<ManualClock>();
    Counted t(*clock, 100ms, true);
    t.timer.start();
    // Destroying the clock detaches the engine; a later start() does nothing.
    clock.reset();
    EXPECT_FALSE(t.timer.isActive());
    t.timer.start();
    EXPECT_FALSE(t.timer.isActive());
    EXPECT_EQ(t.fired, 0);
}

TEST(SystemClock, ATimerFiresFromTheEventLoopOnceItsIntervalHasPassed) {
    Timer timer;
    timer.setSingleShot(true);
    timer.setInterval(20ms);
    int fired = 0;
    qint64 firedAfter = 0;
    QElapsedTimer elapsed;
    QObject::connect(&timer, &Timer::timeout, [&] {
        ++fired;
        firedAfter = elapsed.elapsed();
    });
    EXPECT_EQ(timer.remainingTime(), -1);
    elapsed.start();
    timer.start();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(fired, 0);  // never from start() itself
    // Runs the real event loop until the handler has counted one timeout; ASSERT ends the test if
    // that call reports failure.
    ASSERT_TRUE(px::testing::processEventsUntil([&] { return fired == 1; }));
    EXPECT_GE(firedAfter, 20);  // a debounce never ends early
    EXPECT_FALSE(timer.isActive());

    timer.start();
    timer.stop();
    EXPECT_FALSE(timer.isActive());
}
