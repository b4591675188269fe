#pragma once
// The clock layer: what the debounce and deferral timers of the programs run
// on. A Timer is used as a QTimer is (an interval, single shot or repeating,
// start to restart, the timeout signal); the Clock it is made on decides what
// time it counts. The programs use the system clock, the event loop's timers;
// tests pass a ManualClock (manual_clock.h) and move it on by hand, so they
// wait no real time and a timer they do not want never fires.
//
// A timer fires once its whole interval has passed, never before (no coarse
// timer slack), on the thread that made it.

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace px::clock {

// One countdown of a clock. Single shot: inactive once it has ended;
// repeating: it counts the interval again from the moment it ended.
class TimerEngine {
public:
    virtual ~TimerEngine() = default;
    // Starts counting `interval` from now, replacing a countdown that runs.
    virtual void start(std::chrono::milliseconds interval, bool singleShot) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // What is left of the running countdown; zero when none runs.
    virtual std::chrono::milliseconds remaining() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // A countdown that calls `due` each time it ends. `owner` is the object
    // the countdown works for: it lives on its thread.
    virtual std::unique_ptr<TimerEngine> makeTimer(QObject& owner, std::function<void()> due) = 0;
};

// The event loop's clock, one per process.
Clock& systemClock();

// A timer on a clock, with the part of QTimer's interface the programs use.
// The clock must outlive the timer.
class Timer : public QObject {
    Q_OBJECT

public:
    explicit Timer(Clock& clock = systemClock(), QObject* parent = nullptr);
    ~Timer() override;

    // A new interval takes effect at once: a running timer starts again.
    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds intervalDuration() const { return interval_; }
    // In milliseconds, as QTimer says it.
    int interval() const { return static_cast<int>(interval_.count()); }
    void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
    bool isSingleShot() const { return singleShot_; }

    // Starts the interval from now, also when the timer runs already.
    void start();
    void stop();
    bool isActive() const;
    // Milliseconds until the timer fires; -1 when it is not running, as QTimer.
    int remainingTime() const;

signals:
    void timeout();

private:
    std::chrono::milliseconds interval_{0};
    bool singleShot_ = false;
    std::unique_ptr<TimerEngine> engine_;
};

}  // namespace px::clock
