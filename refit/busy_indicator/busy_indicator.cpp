/*
 * Draws a rounded track and, while its timer runs, a rounded bar that moves across it. Each 25 ms
 * tick advances the bar one of 60 steps, so a sweep takes 1.5 s before it wraps to the left.
 */
#include "refit/busy_indicator/busy_indicator.h"

#include <QPainter>

namespace px {

namespace {
constexpr int kStepsPerSweep = 60;
constexpr int kFrameMs = 25;
}  // namespace

TAniIndicator::TAniIndicator(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(kFrameMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The modulo wraps the bar back to the start after the last step.
        phase_ = (phase_ + 1) % kStepsPerSweep;
        update();
    });
}

void TAniIndicator::start() {
    if (!timer_.isActive()) timer_.start();
}

void TAniIndicator::stop() {
    timer_.stop();
    // Resetting the phase makes the next start() begin from the left edge.
    phase_ = 0;
    update();
}

void TAniIndicator::setColors(const QColor& track, const QColor& bar) {
    track_ = track;
    bar_ = bar;
    update();
}

void TAniIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(track_);
    p.drawRoundedRect(rect(), radius, radius);
    // A stopped indicator shows only the track.
    if (!timer_.isActive()) return;
    // The bar enters from the left and leaves on the right.
    const int barWidth = std::max(width() / 4, 8);
    const int travel = width() + barWidth;
    // For a width of 400: the bar is 100 wide and travels 500. Phase 0 gives x=-100 (just off the
    // left), phase 30 gives x=150, and phase 59 gives x=391.
    const int x = phase_ * travel / kStepsPerSweep - barWidth;
    p.setBrush(bar_);
    // The clip hides the part of the bar that lies outside the widget as it enters and leaves.
    p.setClipRect(rect());
    p.drawRoundedRect(QRect(x, 0, barWidth, height()), radius, radius);
}

}  // namespace px
