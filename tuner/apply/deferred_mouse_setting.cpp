/*
 * Applies one desktop mouse setting after a quiet period. ScheduleAction stores a keyword and
 * restarts the timer, so a later call replaces a pending one. The timer's tick, or flush, calls
 * TimerDoActionTimer, which clears the pending keyword before run reads the current values and
 * passes them to TWindowsMouseSettings, then emits actionDone. A wait cursor covers that work when
 * the application is a GUI one.
 */
#include "tuner/apply/deferred_mouse_setting.h"

#include "core/store/data_module.h"

#include <QCursor>
#include <QGuiApplication>

namespace px {

namespace {

// The hourglass while the desktop settings change (they may take a moment
// when the display server is busy).
class WaitCursor {
public:
    // Only a QGuiApplication can show an override cursor, so a core-only instance leaves the
    // cursor alone. The destructor restores only what this constructor set.
    WaitCursor() : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (shown_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (shown_) QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool shown_;
};

}  // namespace

TDeferredMouseSetting::TDeferredMouseSetting(TDM& dm, const TPointerSettingsBlock& block, TWindowsMouseSettings& settings,
                                             QObject* parent, clock::Clock& clock)
    : QObject(parent), dm_(dm), block_(block), settings_(settings), TimerDoAction(clock) {
    TimerDoAction.setInterval(kDelay);
    connect(&TimerDoAction, &clock::Timer::timeout, this, &TDeferredMouseSetting::TimerDoActionTimer);
}

void TDeferredMouseSetting::ScheduleAction(const QString& AKeyword) {
    FDoTimerAction = AKeyword;
    // Stopping before starting counts the interval from now: calls 300 ms apart run once, 500 ms
    // after the second.
    TimerDoAction.stop();
    TimerDoAction.start();
}

void TDeferredMouseSetting::TimerDoActionTimer() {
    const WaitCursor cursor;
    TimerDoAction.stop();
    // The keyword is copied and cleared before run, so one scheduled by a handler of actionDone
    // stays pending instead of being wiped.
    const QString keyword = FDoTimerAction;
    FDoTimerAction.clear();
    run(keyword);
    emit actionDone(keyword);
}

void TDeferredMouseSetting::flush() {
    // With nothing scheduled, or after the tick has already run, the timer is inactive and nothing
    // happens.
    if (TimerDoAction.isActive()) TimerDoActionTimer();
}

void TDeferredMouseSetting::run(const QString& keyword) {
    const auto profile = dm_.currentProfileInfo().view().configInfo();
    if (keyword == QLatin1String(deferred_keyword::kPointerSpeed)) {
        // Pointer speed comes from the block; the other keywords read the current profile.
        settings_.SetPointerSpeed(block_.view().pointerSpeed());
    } else if (keyword == QLatin1String(deferred_keyword::kAcceleration)) {
        settings_.SetPointerAcceleration(profile.pointerAcceleration());
    } else if (keyword == QLatin1String(deferred_keyword::kScrollSpeed)) {
        settings_.ApplyWheelScrollLines(profile.vWheelSpeed());
    } else if (keyword == QLatin1String(deferred_keyword::kDoubleClickSpeed)) {
        // One call sets the double-click time for the user and announces it;
        // there is no separate "current session only" setting here.
        settings_.ApplyDoubleClickTime(profile.doubleClickSpeed());
    }
}

}  // namespace px
