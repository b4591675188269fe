#pragma once
// The desktop settings of the System Setting page are applied a moment after
// the user stops moving a control, not on every step of a track bar: each
// change schedules its keyword and restarts a 500 ms timer, so only the last
// keyword of a quick series runs, once.
//
// Keywords (compared exactly, case-sensitive):
//   "SETPOINTERSPEED"      pointer speed of the PointerSettingsBlock
//   "SETACCELARATION"      PointerAcceleration of the current profile
//   "SETSCROLLSPEED"       VWheelSpeed of the current profile
//   "SETDOUBLECLICKSPEED"  DoubleClickSpeed of the current profile
// Any other keyword (the pages also schedule "ACCELARATION") only replaces
// what was pending and runs nothing.

#include "platform/clock/clock.h"
#include "tuner/apply/windows_mouse_settings.h"

#include <QObject>
#include <QString>

#include <chrono>

namespace px {

class TDM;

namespace deferred_keyword {
inline constexpr const char* kPointerSpeed = "SETPOINTERSPEED";
inline constexpr const char* kAcceleration = "SETACCELARATION";
inline constexpr const char* kScrollSpeed = "SETSCROLLSPEED";
inline constexpr const char* kDoubleClickSpeed = "SETDOUBLECLICKSPEED";
}  // namespace deferred_keyword

class TDeferredMouseSetting : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDelay{500};

    // Reads the current profile of `dm` and the pointer speed of `block`
    // when the timer fires, so the values are those of the last change. The
    // delay is counted on `clock`.
    TDeferredMouseSetting(TDM& dm, const TPointerSettingsBlock& block, TWindowsMouseSettings& settings,
                          QObject* parent = nullptr, clock::Clock& clock = clock::systemClock());

    // FDoTimerAction := AKeyword; the timer starts again from now.
    void ScheduleAction(const QString& AKeyword);
    // The timer's tick: stops the timer and runs the pending keyword (under
    // the wait cursor); nothing is pending afterwards.
    void TimerDoActionTimer();
    // Runs a pending action at once (the window closes before the timer would
    // fire: the user's last change must not be lost). Nothing when none.
    void flush();

    QString pendingAction() const { return FDoTimerAction; }
    const clock::Timer& timer() const { return TimerDoAction; }

signals:
    // After a keyword ran (also for one that runs nothing).
    void actionDone(const QString& keyword);

private:
    void run(const QString& keyword);

    TDM& dm_;
    const TPointerSettingsBlock& block_;
    TWindowsMouseSettings& settings_;
    clock::Timer TimerDoAction;
    QString FDoTimerAction;
};

}  // namespace px
