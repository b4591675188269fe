/*
 * Timer hands its countdown to the engine its clock made, whose callback emits timeout; the
 * interval and single-shot flag stay here and reach the engine only through start().
 */
#include "platform/clock/clock.h"

namespace px::clock {

Timer::Timer(Clock& clock, QObject* parent) : QObject(parent), engine_(clock.makeTimer(*this, [this] { emit timeout(); })) {}

Timer::~Timer() = default;

void Timer::setInterval(std::chrono::milliseconds interval) {
    interval_ = interval < std::chrono::milliseconds::zero() ? std::chrono::milliseconds::zero() : interval;
    // Only restarts; an idle timer stays idle.
    if (engine_->isActive()) start();
}

void Timer::start() { engine_->start(interval_, singleShot_); }

void Timer::stop() { engine_->stop(); }

bool Timer::isActive() const { return engine_->isActive(); }

int Timer::remainingTime() const { return engine_->isActive() ? static_cast<int>(engine_->remaining().count()) : -1; }

}  // namespace px::clock
