/*
 * Simulated countdowns for tests: each Engine adds itself to its ManualClock's list when made and
 * leaves it when destroyed, and advance() keeps asking nextDue() for the earliest running engine
 * within the step, moves now_ to its moment and fires it. Destroying the clock detaches every
 * engine, which then stays inactive.
 */
#include "platform/clock/manual_clock.h"

#include <algorithm>

namespace px::clock {

class ManualClock::Engine final : public TimerEngine {
public:
    Engine(ManualClock& clock, std::function<void()> due) : clock_(&clock), due_(std::move(due)) { clock.engines_.push_back(this); }
    ~Engine() override {
        // Skipped when detached, because the clock and its list are gone by then.
        if (clock_ != nullptr) std::erase(clock_->engines_, this);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void start(std::chrono::milliseconds interval, bool singleShot) override {
        if (clock_ == nullptr) return;
        interval_ = interval;
        singleShot_ = singleShot;
        dueAt_ = clock_->now_ + interval;
        // Stamps the start from the clock's shared counter; nextDue() breaks a tie in dueAt_ by
        // the smaller stamp.
        order_ = ++clock_->started_;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    std::chrono::milliseconds remaining() const override {
        return active_ && clock_ != nullptr ? std::max(dueAt_ - clock_->now_, std::chrono::milliseconds::zero())
                                            : std::chrono::milliseconds::zero();
    }

    // The clock has reached dueAt_: the countdown ends (a repeating one
    // counts again) and the owner is told.
    void fire() {
        if (singleShot_) {
            active_ = false;
        } else {
            // A repeating timer of no interval fires once per moment, not
            // forever.
            dueAt_ += std::max(interval_, std::chrono::milliseconds(1));
            // A re-arm takes a new stamp, so timers started earlier and due at the same moment
            // fire first.
            order_ = ++clock_->started_;
        }
        due_();
    }

    void detach() {
        clock_ = nullptr;
        active_ = false;
    }

    bool active_ = false;
    std::chrono::milliseconds dueAt_{0};
    std::uint64_t order_ = 0;

private:
    ManualClock* clock_;
    std::function<void()> due_;
    std::chrono::milliseconds interval_{0};
    bool singleShot_ = false;
};

ManualClock::~ManualClock() {
    for (Engine* engine : engines_) engine->detach();
}

std::unique_ptr<TimerEngine> ManualClock::makeTimer(QObject&, std::function<void()> due) {
    return std::make_unique<Engine>(*this, std::move(due));
}

ManualClock::Engine* ManualClock::nextDue(std::chrono::milliseconds until) const {
    Engine* next = nullptr;
    for (Engine* engine : engines_) {
        if (!engine->active_ || engine->dueAt_ > until) continue;
        if (next == nullptr || engine->dueAt_ < next->dueAt_ || (engine->dueAt_ == next->dueAt_ && engine->order_ < next->order_))
            next = engine;
    }
    return next;
}

void ManualClock::advance(std::chrono::milliseconds step) {
    const std::chrono::milliseconds until = now_ + std::max(step, std::chrono::milliseconds::zero());
    // Looked up again after every handler: a handler may start, stop or
    // destroy any timer.
    while (Engine* engine = nextDue(until)) {
        // Time jumps to the timer's moment before its handler runs, so a restart counts from
        // there: due at 100 in advance(150), a restarted 100 ms timer falls due at 200.
        now_ = std::max(now_, engine->dueAt_);
        engine->fire();
    }
    // The clock ends at until, whether or not anything fired.
    now_ = until;
}

int ManualClock::activeTimers() const {
    return static_cast<int>(std::count_if(engines_.begin(), engines_.end(), [](const Engine* e) { return e->active_; }));
}

}  // namespace px::clock
