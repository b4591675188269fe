/*
 * Tests `TDeferredMouseSetting`, which keeps one pending keyword and a single-shot timer driven by
 * a `ManualClock`. Each `ScheduleAction` replaces the keyword and restarts a 500 ms wait. When the
 * timer fires, or `flush` is called, only the last keyword runs: it applies one setting to the
 * rig's pointer and emits `actionDone`. `TWindowsMouseSettings` is also checked directly: it
 * writes a settings block's speed, scroll lines and acceleration row to a pointer.
 */
#include "tuner/apply/deferred_mouse_setting.h"

#include "core/store/data_module.h"
#include "emulator/process/emulator_process.h"
#include "platform/clock/manual_clock.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

using namespace px;
using namespace px::testing;
using namespace std::chrono_literals;

namespace {

// Members are built in declaration order, so `rig`, `clock` and `block` must come before
// `settings` and `deferred`, which take references to them.
class DeferredMouseSettingTest : public ::testing::Test {
protected:
    // The profile supplies acceleration 1, wheel 6 and double-click 700. The pointer speed differs
    // between block (15) and profile (3), so an applied speed of 15 proves the block was read.
    DeferredMouseSettingTest() : rig(emulator::Memory{}, false) {
        auto config = rig.dm->currentProfileInfo().view().configInfo();
        config.setPointerAcceleration(1);
        config.setVWheelSpeed(6);
        config.setDoubleClickSpeed(700);
        block.view().setPointerSpeed(15);
        // The pointer speed comes from the block, the others from the profile.
        config.setPointerSpeed(3);
        // `ran` records every keyword that `actionDone` reports, including keywords that change
        // nothing.
        QObject::connect(&deferred, &TDeferredMouseSetting::actionDone, [this](const QString& k) { ran.push_back(k); });
    }

    TunerRig rig;
    clock::ManualClock clock;
    TPointerSettingsBlock block;
    TWindowsMouseSettings settings{rig.pointer};
    TDeferredMouseSetting deferred{*rig.dm, block, settings, nullptr, clock};
    std::vector<QString> ran;
};

}  // namespace

TEST_F(DeferredMouseSettingTest, WaitsHalfASecondFromTheLastChange) {
    EXPECT_EQ(TDeferredMouseSetting::kDelay, 500ms);
    EXPECT_EQ(deferred.timer().interval(), 500);
    deferred.ScheduleAction(deferred_keyword::kPointerSpeed);
    EXPECT_TRUE(deferred.timer().isActive());
    EXPECT_EQ(deferred.pendingAction(), deferred_keyword::kPointerSpeed);
    // Of the 500 ms, 200 have passed, leaving 300.
    clock.advance(200ms);
    EXPECT_EQ(deferred.timer().remainingTime(), 300);
    // A further change starts the half second again.
    deferred.ScheduleAction(deferred_keyword::kDoubleClickSpeed);
    EXPECT_EQ(deferred.timer().remainingTime(), 500);
    EXPECT_EQ(deferred.pendingAction(), deferred_keyword::kDoubleClickSpeed);
    // Counting from the restart, 499 ms fire nothing; the next 1 ms reaches 500 and runs only the
    // latest keyword.
    clock.advance(499ms);
    EXPECT_TRUE(ran.empty());
    clock.advance(1ms);
    EXPECT_EQ(ran, (std::vector<QString>{deferred_keyword::kDoubleClickSpeed}));
}

// Every series reports exactly one `actionDone` with its last keyword. A keyword the setter does
// not know, such as the lowercase form or plain "ACCELARATION", still reports but leaves the
// pointer unchanged.
TEST_F(DeferredMouseSettingTest, EachSeriesOfChangesRunsItsLastKeywordOnce) {
    struct Case {
        std::vector<const char*> changes;
        QString runs;  // empty: nothing reaches the desktop
    };
    const std::vector<Case> cases = {
        {{"SETPOINTERSPEED", "SETDOUBLECLICKSPEED", "SETPOINTERSPEED"}, "SETPOINTERSPEED"},
        {{"SETSCROLLSPEED", "SETACCELARATION"}, "SETACCELARATION"},
        {{"SETACCELARATION", "ACCELARATION"}, ""},
        {{"SETDOUBLECLICKSPEED"}, "SETDOUBLECLICKSPEED"},
        {{"setpointerspeed"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changes.back());
        ran.clear();
        const input::PointerState before = rig.pointer.current();
        // A quick series: each change a moment after the one before.
        for (const char* k : c.changes) {
            deferred.ScheduleAction(QString::fromLatin1(k));
            clock.advance(100ms);
        }
        EXPECT_TRUE(ran.empty());
        // Each change is followed by 100 ms and restarts the wait, so 100 ms have already passed
        // since the last one. The remaining kDelay-100ms (400 ms) reaches exactly 500.
        clock.advance(TDeferredMouseSetting::kDelay - 100ms);
        ASSERT_EQ(ran.size(), 1u);
        // Longer than the delay again: no second run.
        clock.advance(1h);
        ASSERT_EQ(ran.size(), 1u);
        EXPECT_EQ(ran[0], QString::fromLatin1(c.changes.back()));
        EXPECT_TRUE(deferred.pendingAction().isEmpty());
        EXPECT_FALSE(deferred.timer().isActive());

        const input::PointerState after = rig.pointer.current();
        // Only the field belonging to the keyword that ran may differ from the earlier state; for
        // an unknown keyword the whole state must match.
        input::PointerState expected = before;
        if (c.runs == "SETPOINTERSPEED") expected.speed = 15;
        // The profile's acceleration value 1 selects table row 1.
        if (c.runs == "SETACCELARATION") expected.acceleration = kAccelerationTable[1];
        if (c.runs == "SETSCROLLSPEED") expected.wheelScrollLines = 6;
        if (c.runs == "SETDOUBLECLICKSPEED") expected.doubleClickTime = 700;
        EXPECT_EQ(after, expected);
    }
}

TEST_F(DeferredMouseSettingTest, TheAccelerationSwitchUsesTheFirstTwoRows) {
    // The stored value acts as an on/off switch: 0 selects row 0, while both 1 and 3 select row 1.
    for (const auto& [value, row] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{3, 1}}) {
        rig.dm->currentProfileInfo().view().configInfo().setPointerAcceleration(static_cast<std::uint16_t>(value));
        deferred.ScheduleAction(deferred_keyword::kAcceleration);
        // Calls the timer's slot directly instead of advancing the clock, so the action runs at
        // once.
        deferred.TimerDoActionTimer();
        EXPECT_EQ(rig.pointer.current().acceleration, kAccelerationTable[static_cast<std::size_t>(row)]) << value;
    }
}

TEST_F(DeferredMouseSettingTest, APendingActionRunsWhenFlushedAndOnlyThen) {
    // Flushing with nothing pending runs nothing. After a `ScheduleAction`, flush runs it
    // immediately and stops the timer.
    deferred.flush();
    EXPECT_TRUE(ran.empty());
    deferred.ScheduleAction(deferred_keyword::kScrollSpeed);
    deferred.flush();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(rig.pointer.current().wheelScrollLines, 6);
    EXPECT_FALSE(deferred.timer().isActive());
}

TEST(WindowsMouseSettings, TheWorkerAppliesTheBlockAndLeavesAnUnknownLevelAlone) {
    // Uses a real `PointerSettings` stored in a fresh temporary folder rather than the rig's
    // pointer.
    input::PointerSettings pointer(makeTempDir(QStringLiteral("pointer")) + QStringLiteral("/state"), nullptr);
    TWindowsMouseSettings settings(pointer);
    for (int level = -1; level <= 4; ++level) {
        // Acceleration is reset to {6, 10, 1} on each pass, so a level the worker ignores shows up
        // as that value left in place.
        ASSERT_TRUE(pointer.setAcceleration({6, 10, 1}));
        TPointerSettingsBlock block;
        block.view().setPointerSpeed(12);
        block.view().setWheelScrollLines(20);
        block.view().setAccelerationLevel(level);
        settings.ApplyWindowsMouseSettings(block.bytes().data(), static_cast<std::uint32_t>(block.bytes().size()));
        const input::PointerState s = pointer.current();
        EXPECT_EQ(s.speed, 12);
        EXPECT_EQ(s.wheelScrollLines, 20);
        const input::MouseAcceleration expected =
            level >= 0 && level <= 3 ? kAccelerationTable[static_cast<std::size_t>(level)] : input::MouseAcceleration{6, 10, 1};
        EXPECT_EQ(s.acceleration, expected) << level;
    }
    // A short buffer applies nothing.
    const std::uint8_t shortBlock[8] = {1, 0, 0, 0, 1, 0, 0, 0};
    // The 8-byte buffer is shorter than a block, so speed stays at 12 from the loop's last pass.
    settings.ApplyWindowsMouseSettings(shortBlock, sizeof shortBlock);
    EXPECT_EQ(pointer.current().speed, 12);
}
