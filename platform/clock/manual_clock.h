#pragma once
// The clock of tests: time stands still until the test moves it on, so a
// test says "the deferral has not fired yet; advance 500 ms; now it has"
// without waiting, and a timer it does not want simply never fires.
//
// Main thread only. The timers fire inside advance(), one by one in the order
// they fall due (two due at the same moment: in the order they were
// started); a handler that starts a timer counts from the moment it was
// called. What the handlers post to the event loop is handled when the test
// runs the loop again.

#include "platform/clock/clock.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace px::clock {

class ManualClock final : public Clock {
public:
    ManualClock() = default;
    // Timers still made on it stop counting.
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    std::unique_ptr<TimerEngine> makeTimer(QObject& owner, std::function<void()> due) override;

    // Moves the time on by `step`, firing every timer that falls due on the
    // way, at its moment.
    void advance(std::chrono::milliseconds step);
    // The time since the clock was made.
    std::chrono::milliseconds now() const { return now_; }
    // How many of its timers run.
    int activeTimers() const;

private:
    class Engine;
    // The running timer that falls due first no later than `until`, or null.
    Engine* nextDue(std::chrono::milliseconds until) const;

    std::vector<Engine*> engines_;
    std::chrono::milliseconds now_{0};
    std::uint64_t started_ = 0;
};

}  // namespace px::clock
