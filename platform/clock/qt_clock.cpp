// The system clock: each countdown is a QTimer of the event loop. Precise
// timers, because a coarse one may fire up to 5 % early, and a debounce that
// ends early acts before the changes it waits for have settled.
#include "platform/clock/clock.h"

#include <QTimer>

namespace px::clock {

namespace {

class QtTimerEngine final : public TimerEngine {
public:
    QtTimerEngine(QObject& owner, std::function<void()> due) : timer_(new QTimer(&owner)), due_(std::move(due)) {
        // A child of the owner: it moves to another thread with it.
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, [this] { due_(); });
    }
    ~QtTimerEngine() override { delete timer_; }
    QtTimerEngine(const QtTimerEngine&) = delete;
    QtTimerEngine& operator=(const QtTimerEngine&) = delete;

    void start(std::chrono::milliseconds interval, bool singleShot) override {
        timer_->setSingleShot(singleShot);
        timer_->start(interval);
    }
    void stop() override { timer_->stop(); }
    bool isActive() const override { return timer_->isActive(); }
    std::chrono::milliseconds remaining() const override {
        return timer_->isActive() ? std::chrono::milliseconds(timer_->remainingTime()) : std::chrono::milliseconds::zero();
    }

private:
    QTimer* timer_;
    std::function<void()> due_;
};

class QtClock final : public Clock {
public:
    std::unique_ptr<TimerEngine> makeTimer(QObject& owner, std::function<void()> due) override {
        return std::make_unique<QtTimerEngine>(owner, std::move(due));
    }
};

}  // namespace

Clock& systemClock() {
    static QtClock clock;
    return clock;
}

}  // namespace px::clock
