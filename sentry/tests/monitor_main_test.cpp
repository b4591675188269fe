// Sentry's main window on the in-process mouse: start-up, the debounced
// presence check, Tuner's start and end, the messages, the input reports,
// the wheel and the filter driver.
#include "sentry/tests/sentry_rig.h"

#include "sentry/driver/ko_std_command.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QToolTip>

#include <chrono>

using namespace px;
using namespace px::testing;
using namespace std::chrono_literals;

namespace {

// Runs the event loop for a while (for "nothing more happens" where nothing
// later can be waited on).
void settle(int ms = 100) { processEventsUntil([] { return false; }, ms); }

// The line a press of the second button logs: what a test that wants the
// reports before it to have done nothing sends last and waits for. The
// reader hands the reports over in the order they came.
const QString kSecondButtonLine = QStringLiteral("KeyIndex = 1 postmessage record!");
bool markAfterReports(SentryRig& rig) {
    rig.sendInput({7, 0x02, 0, 0, 0, 0, 0, 0});
    return processEventsUntil([&] { return rig.log.contains(kSecondButtonLine); });
}

std::uint16_t needApply(const RecordingDriver::Request& r) { return static_cast<std::uint16_t>(r.bytes[2] | (r.bytes[3] << 8)); }

void storeWheelUp(SentryRig& rig, std::uint8_t kind, std::uint16_t functionId) {
    auto wheel = rig.dm->currentProfileInfo().view().configInfo().vWheelButtonFuncInfo(0);
    wheel.setKind(kind);
    wheel.setFunctionId(functionId);
    ASSERT_TRUE(rig.dm->SaveCurrentProfileInfoToRegistry());
}

// The tip Qt shows for `owner` at the text, as drawn; null when none showed.
QImage tipPicture(QWidget& owner, const QString& text) {
    QToolTip::showText(QPoint(200, 200), text, &owner);
    QWidget* tip = nullptr;
    processEventsUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
        return tip != nullptr;
    });
    const QImage picture = tip != nullptr ? tip->grab().toImage() : QImage();
    // Gone before the next: a tip still open would be reused with the look it has.
    QToolTip::hideText();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return picture;
}

}  // namespace

// The icon's tip is Qt's own, for the tray's window that no widget of Sentry
// holds: it is drawn in the skin's look all the same, as the tips of Tuner's
// windows are, and not in Qt's pale yellow.
TEST(SentryMonitor, TheTipOfTheIconIsDrawnLikeTunersTips) {
    SentryRig rig;
    auto& monitor = rig.start();
    const QString title = monitor.trayIcon().toolTip();
    ASSERT_FALSE(title.isEmpty());
    QFile style(rig.programFolder + QStringLiteral("/Images/ko.vgstyle"));
    ASSERT_TRUE(style.open(QIODevice::ReadOnly));
    QWidget tunersWindow;
    tunersWindow.setStyleSheet(QString::fromUtf8(style.readAll()));
    const QImage tuners = tipPicture(tunersWindow, title);
    QWidget traysWindow;  // as Qt's window of the docked icon: no parent, no style of its own
    const QImage sentrys = tipPicture(traysWindow, title);
    ASSERT_FALSE(tuners.isNull());
    ASSERT_FALSE(sentrys.isNull());
    EXPECT_EQ(sentrys.size(), tuners.size());
    // The ground inside the frame, and the frame.
    for (const QPoint at : {QPoint(2, 2), QPoint(0, tuners.height() / 2)}) {
        SCOPED_TRACE(at.x());
        EXPECT_EQ(QColor(sentrys.pixel(at)).name(), QColor(tuners.pixel(at)).name());
    }
    EXPECT_LT(qGray(sentrys.pixel(2, 2)), 96);
}

TEST(SentryMonitor, StartingWithTheMouseShowsTheIconStartsNoTunerAndSendsTheRecord) {
    SentryRig rig;
    TunerStandIn tuner;
    auto& monitor = rig.start();
    EXPECT_TRUE(monitor.trayIconVisible());
    EXPECT_EQ(tuner.activations, 0);
    EXPECT_EQ(tunerStarts(rig.programFolder), 0);
    EXPECT_EQ(tuner.exits(), 0);
    EXPECT_EQ(rig.log, QStringList{"tray icon shown"});

    // InitMonitor's record (level read from the mouse) and the check's resend.
    const auto units = rig.driverRequests(IOCTL_SET_CPI_UNIT);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].bytes, units[1].bytes);
    EXPECT_EQ(units[0].deviceName, QStringLiteral("velmar00001"));
    EXPECT_EQ(needApply(units[0]), 1);
    // The level read runs in a session of its own, closed again.
    EXPECT_EQ(rig.model->sessionDepth(), 0);
    EXPECT_EQ(rig.pauses, (std::vector<int>{50, 50}));
    // The default profile leaves the wheel alone.
    EXPECT_TRUE(monitor.keyTrap().mouseHookObjects().empty());
    EXPECT_FALSE(monitor.wheelHooks().hookWanted());
    // The reader, and the handle kept for feature reports while the
    // notifier watches.
    EXPECT_EQ(monitor.hidData().runningReaders(), 1);
    EXPECT_EQ(rig.backend.openHandles(rig.mousePath()), 2);

    // The tray's texts and menu.
    EXPECT_EQ(monitor.trayIcon().toolTip(), QStringLiteral("Gaming Mouse Driver"));
    const auto actions = monitor.popupMenu().actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Config"));
    EXPECT_FALSE(actions[1]->isVisible());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Exit"));
}

TEST(SentryMonitor, StartingWithoutTheMouseHidesTheIconAndEndsARunningTuner) {
    SentryRig rig(false);
    TunerStandIn tuner;
    auto& monitor = rig.start();
    EXPECT_FALSE(monitor.trayIconVisible());
    EXPECT_EQ(rig.log, QStringList{"tray icon hidden"});
    ASSERT_TRUE(processEventsUntil([&] { return tuner.exits() == 1; }));
    EXPECT_EQ(tuner.activations, 0);
    EXPECT_EQ(tunerStarts(rig.programFolder), 0);
    // The record still went to the driver, with level 0 (no mouse to ask).
    const auto units = rig.driverRequests(IOCTL_SET_CPI_UNIT);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].bytes[16], 0);
}

TEST(SentryMonitor, PlugChangesAreDebouncedIntoOneCheckThatStartsTuner) {
    SentryRig rig(false);
    auto& monitor = rig.start();
    // Five quick plug changes.
    for (int i = 0; i < 5; ++i) {
        if (i % 2 == 0) {
            rig.plug();
            rig.announcePlug();
        } else {
            rig.unplug();
            rig.announceUnplug();
        }
        rig.passTime(20ms);
    }
    EXPECT_TRUE(monitor.arrivalTimer().isActive());
    EXPECT_FALSE(monitor.trayIconVisible());
    // One check, the whole debounce after the last change.
    rig.passTime(TPX740MonMain::kArrivalDebounce - 20ms - 1ms);
    EXPECT_FALSE(monitor.trayIconVisible());
    rig.passTime(1ms);
    EXPECT_TRUE(monitor.trayIconVisible());
    // No Tuner window answers: it is started, once.
    ASSERT_TRUE(processEventsUntil([&] { return tunerStarts(rig.programFolder) == 1; }));
    rig.passTime(2 * TPX740MonMain::kArrivalDebounce);
    EXPECT_EQ(tunerStartsBeforeMark(rig.programFolder), 1);
    EXPECT_EQ(rig.log, (QStringList{"tray icon hidden", "tray icon shown"}));

    // Unplugging: the reader's loss hides the icon at once and ends Tuner.
    TunerStandIn tuner;
    rig.unplug();
    rig.announceUnplug();
    ASSERT_TRUE(processEventsUntil([&] { return !monitor.trayIconVisible(); }));
    ASSERT_TRUE(processEventsUntil([&] { return tuner.exits() >= 1; }));
    // Plugging in again with Tuner running brings it forward.
    rig.plug();
    rig.announcePlug();
    rig.passTime(TPX740MonMain::kArrivalDebounce);
    ASSERT_TRUE(processEventsUntil([&] { return tuner.activations == 1; }));
    EXPECT_EQ(tunerStarts(rig.programFolder), 1);
}

// A mouse unplugged and plugged back before the notifier handles the two
// notices: its listing then finds the same ids as before, so it reports no
// change. The reader's loss of the mouse starts the check all the same, and
// that check finds the mouse back: icon, reader and Tuner as after a plug.
TEST(SentryMonitor, AMouseBackBeforeItsNoticesAreHandledIsFoundAgain) {
    const struct {
        const char* what;
        bool lossHandledFirst;  // else the reader's loss reaches the window with the mouse back
    } cases[] = {{"loss handled before the mouse is back", true}, {"loss handled after the mouse is back", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SentryRig rig;
        auto& monitor = rig.start();
        ASSERT_EQ(monitor.hidData().runningReaders(), 1);
        ASSERT_EQ(rig.backend.openHandles(rig.mousePath()), 2);  // the reader and the kept one
        rig.unplug();
        if (c.lossHandledFirst) {
            ASSERT_TRUE(processEventsUntil([&] { return !monitor.trayIconVisible(); }));
        } else {
            // The reader ends by itself; its notice waits for the event loop.
            ASSERT_TRUE(waitWithoutEventsUntil([&] { return monitor.hidData().runningReaders() == 0; }));
        }
        rig.plug();
        rig.announceUnplug();
        rig.announcePlug();
        ASSERT_TRUE(monitor.hidEventEx().presentDevices().contains(kMouseIdWithInterface, Qt::CaseInsensitive));

        // The reader's loss may reach the window later and start the
        // debounce again: the clock moves on until the check has run.
        EXPECT_TRUE(rig.passTimeUntil([&] { return tunerStarts(rig.programFolder) == 1; }, TPX740MonMain::kArrivalDebounce, 2000));
        EXPECT_TRUE(monitor.trayIconVisible());
        EXPECT_EQ(monitor.hidData().runningReaders(), 1);  // a reader again
        EXPECT_EQ(rig.backend.openHandles(rig.mousePath()), 2);  // and a kept handle on the new device
        // One check for the whole burst.
        rig.passTime(2 * TPX740MonMain::kArrivalDebounce);
        EXPECT_EQ(tunerStartsBeforeMark(rig.programFolder), 1);
        EXPECT_FALSE(monitor.arrivalTimer().isActive());
    }
}

// Without an include list no device change starts a check, the reader's loss
// of the mouse included: the loss alone hides the icon.
TEST(SentryMonitor, WithoutAnIncludeListTheReadersLossStartsNoCheck) {
    SentryRig rig(true, "[DEVICE]\nDeviceName=velmar00001\n");
    auto& monitor = rig.start();
    ASSERT_TRUE(monitor.trayIconVisible());
    rig.unplug();
    ASSERT_TRUE(processEventsUntil([&] { return !monitor.trayIconVisible(); }));
    EXPECT_FALSE(monitor.arrivalTimer().isActive());
}

// Both debounces wait their whole interval, never less (a coarse timer may
// fire up to 5 % early, before a plug bounce has settled), and act once.
TEST(SentryMonitor, EachDebounceActsAtItsIntervalAndNotBefore) {
    const struct Case {
        const char* what;
        bool plugged;
        const clock::Timer& (TPX740MonMain::*timer)() const;
        std::chrono::milliseconds interval;
        std::function<void(SentryRig&)> change;
        std::function<bool(SentryRig&)> acted;
    } cases[] = {
        {"arrival: the presence check", false, &TPX740MonMain::arrivalTimer, 1500ms,
         [](SentryRig& rig) {
             rig.plug();
             rig.announcePlug();
         },
         [](SentryRig& rig) { return rig.monitor->trayIconVisible(); }},
        {"level: the current level to the driver", true, &TPX740MonMain::levelTimer, 100ms,
         [](SentryRig& rig) { rig.sendInput({8, 2, 3, 0, 0, 0, 0, 0}); },
         [](SentryRig& rig) { return rig.driverRequests(IOCTL_SET_CURRENT_CPI).size() == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SentryRig rig(c.plugged);
        auto& monitor = rig.start();
        const clock::Timer& timer = (monitor.*c.timer)();
        EXPECT_EQ(timer.intervalDuration(), c.interval);
        EXPECT_TRUE(timer.isSingleShot());
        rig.driver.requests.clear();
        c.change(rig);
        ASSERT_TRUE(processEventsUntil([&] { return timer.isActive(); }));
        rig.passTime(c.interval - 1ms);
        EXPECT_FALSE(c.acted(rig));
        rig.passTime(1ms);
        EXPECT_TRUE(c.acted(rig));
        rig.passTime(1h);
        EXPECT_TRUE(c.acted(rig));  // once
        EXPECT_FALSE(timer.isActive());
    }
}

TEST(SentryMonitor, OnlyIdsOfTheIncludeListStartACheck) {
    struct Case {
        const char* what;
        QByteArray config;
        bool checks;
    } cases[] = {
        {"the second id matches, without case", "[IncludeHIDDeviceList]\nid1=HID\\VID_AAAA\nid2=hid\\vid_1209&pid_0001&mi_00\n", true},
        {"duplicate ids", "[IncludeHIDDeviceList]\nid1=HID\\VID_1209&PID_0001&MI_00\nid2=HID\\VID_1209&PID_0001&MI_00\n", true},
        // Only the first two hardware ids of a device are kept.
        {"the device's third id", "[IncludeHIDDeviceList]\nid1=HID\\VID_1209&PID_0001\n", false},
        {"an empty fifth id ends the list",
         "[IncludeHIDDeviceList]\nid1=A\nid2=B\nid3=C\nid4=D\nid5=\nid6=HID\\VID_1209&PID_0001&MI_00\n", false},
        {"a missing section", "[DEVICE]\nDeviceName=velmar00001\n", false},
        {"only part of an id", "[IncludeHIDDeviceList]\nid1=HID\\VID_1209\n", false},
    };
    for (const auto& c : cases) {
        SentryRig rig(false, c.config);
        auto& monitor = rig.start();
        rig.plug();
        rig.announcePlug();
        EXPECT_EQ(monitor.arrivalTimer().isActive(), c.checks) << c.what;
    }
    // 101 ids are read whole.
    QByteArray many = "[IncludeHIDDeviceList]\n";
    for (int i = 1; i <= 102; ++i) many += QByteArray("id") + QByteArray::number(i) + (i == 102 ? "=HID\\VID_1209&PID_0001&MI_00\n" : "=X" + QByteArray::number(i) + "\n");
    SentryRig rig(false, many);
    auto& monitor = rig.start();
    ASSERT_EQ(monitor.includeHidDeviceList().size(), 101);
    EXPECT_EQ(monitor.includeHidDeviceList().last(), QStringLiteral("X101"));
    rig.plug();
    rig.announcePlug();
    EXPECT_FALSE(monitor.arrivalTimer().isActive());  // the 102nd key is never read
}

TEST(SentryMonitor, ButtonReportsPostTheirKeyIndexAndTwentyOneSwitchesTheMode) {
    SentryRig rig;
    rig.start();
    rig.dm->SwitchToProfileGroup(1);
    ASSERT_TRUE(rig.dm->SaveProfileGroupSettingInfoToRegistry());
    rig.log.clear();
    rig.driver.requests.clear();

    rig.sendInput({7, 0x01, 0, 0, 0, 0, 0, 0});
    rig.sendInput({7, 0x03, 0, 0, 0, 0, 0, 0});  // two buttons: nothing
    rig.sendInput({7, 0x01, 0, 0, 0, 0, 0});     // short: nothing
    ASSERT_TRUE(markAfterReports(rig));
    EXPECT_EQ(rig.log, (QStringList{"KeyIndex = 0 postmessage record!", kSecondButtonLine}));
    EXPECT_EQ(rig.dm->profileGroupIndex(), 1);
    EXPECT_TRUE(rig.driver.requests.empty());

    rig.sendInput({7, 0, 0, 0x20, 0, 0, 0, 0});
    ASSERT_TRUE(processEventsUntil([&] { return rig.dm->profileGroupIndex() == 0; }));
    EXPECT_EQ(rig.log.last(), QStringLiteral("KeyIndex = 21 postmessage record!"));
    // Saved, reloaded, the record refilled and sent.
    TDM stored(rig.environment().data);
    EXPECT_EQ(stored.profileGroupIndex(), 0);
    ASSERT_TRUE(processEventsUntil([&] { return !rig.driverRequests(IOCTL_SET_CPI_UNIT).empty(); }));
}

TEST(SentryMonitor, AModeReportSwitchesSavesAndResendsAndOthersDoNothing) {
    SentryRig rig;
    auto& monitor = rig.start();
    ASSERT_EQ(rig.dm->profileGroupIndex(), 0);
    // The second mode's profile remaps the wheel.
    const int mode1Profile = rig.dm->profileSettingGroup().view().profileIndexOfProfileGroup(1);
    ASSERT_TRUE(rig.dm->SwitchToProfile(mode1Profile));
    storeWheelUp(rig, 1, 2);
    ASSERT_TRUE(rig.dm->SwitchToProfile(rig.dm->profileSettingGroup().view().profileIndexOfProfileGroup(0)));
    rig.driver.requests.clear();
    const int sessionsBefore = rig.model->applyCount();

    rig.sendInput({8, 1, 2, 0, 0, 0, 0, 0});        // no mode 2
    rig.sendInput({8, 1, 1, 0, 0, 0, 0});           // 6 data bytes
    ASSERT_TRUE(markAfterReports(rig));
    EXPECT_EQ(rig.dm->profileGroupIndex(), 0);
    EXPECT_TRUE(rig.driver.requests.empty());

    rig.sendInput({8, 1, 1, 0, 0, 0, 0, 0});
    ASSERT_TRUE(processEventsUntil([&] { return rig.dm->profileGroupIndex() == 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return rig.driverRequests(IOCTL_SET_CPI_UNIT).size() == 1; }));
    EXPECT_EQ(TDM(rig.environment().data).profileGroupIndex(), 1);
    EXPECT_EQ(rig.dm->profileIndex(), mode1Profile);
    // The hooks follow the new mode's profile.
    ASSERT_EQ(monitor.keyTrap().mouseHookObjects().size(), 1u);
    EXPECT_EQ(monitor.keyTrap().mouseHookObjects()[0].MouseButton, TMouseButtons::WHEELUP);
    EXPECT_EQ(rig.model->applyCount(), sessionsBefore);  // Sentry never applies anything to the mouse
}

TEST(SentryMonitor, LevelReportsReachTheDriverOnceWithTheLastLevel) {
    SentryRig rig;
    rig.start();
    rig.driver.requests.clear();
    rig.sendInput({8, 2, 3, 0, 0, 0, 0, 0});
    rig.sendInput({8, 2, 4, 0, 0, 0, 0, 0});
    ASSERT_TRUE(processEventsUntil([&] { return rig.monitor->cpiUnit().view().currentCpi() == 4; }));
    EXPECT_TRUE(rig.driverRequests(IOCTL_SET_CURRENT_CPI).empty());  // not before the debounce
    rig.passTime(TPX740MonMain::kLevelDebounce);
    rig.passTime(1h);
    const auto levels = rig.driverRequests(IOCTL_SET_CURRENT_CPI);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].bytes, (std::vector<std::uint8_t>{4, 0}));
    EXPECT_EQ(rig.monitor->cpiUnit().view().currentCpi(), 4);
    // A report of the wrong length changes nothing.
    rig.sendInput({8, 2, 7, 0, 0, 0, 0});
    ASSERT_TRUE(markAfterReports(rig));
    rig.passTime(1h);
    EXPECT_EQ(rig.driverRequests(IOCTL_SET_CURRENT_CPI).size(), 1u);
}

TEST(SentryMonitor, SettingsAppliedReloadsAndRefillsWhateverItsParameters) {
    SentryRig rig;
    auto& monitor = rig.start();
    TDM tuner(rig.environment().data);  // Tuner's side of the shared stores
    auto level = tuner.currentProfileInfo().view().configInfo().cpiState(0);
    level.setX(1234);
    auto wheel = tuner.currentProfileInfo().view().configInfo().vWheelButtonFuncInfo(1);
    wheel.setFunctionId(3);
    ASSERT_TRUE(tuner.SaveCurrentProfileInfoToRegistry());

    for (const ipc::Message m : {ipc::Message{ipc::WM_SETTINGS_APPLIED, 0, 0}, ipc::Message{ipc::WM_SETTINGS_APPLIED, 1, 3}}) {
        rig.driver.requests.clear();
        EXPECT_EQ(ipc::sendMessage(QStringLiteral("TPX740MonMain"), m), ipc::SendResult::Handled);
        const auto units = rig.driverRequests(IOCTL_SET_CPI_UNIT);
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(monitor.cpiUnit().view().stCpi(0).x(), 1234u);
        ASSERT_EQ(monitor.keyTrap().mouseHookObjects().size(), 1u);
        EXPECT_EQ(monitor.keyTrap().mouseHookObjects()[0].MouseButton, TMouseButtons::WHEELDOWN);
        EXPECT_EQ(rig.model->sessionDepth(), 0);
    }
}

TEST(SentryMonitor, AGarbledLevelReadSendsTheDriverLevelZero) {
    SentryRig rig;
    auto& monitor = rig.start();
    const auto& memory = rig.model->memory();
    ASSERT_EQ(memory[emulator::kSelectorAddress], 0);
    const int onTheMouse = memory[emulator::kCpiTableMode1 + 1];
    ASSERT_NE(onTheMouse, 0);
    EXPECT_EQ(monitor.cpiUnit().view().currentCpi(), onTheMouse);

    // One garbled answer (the selector), then two (the level read from the
    // other mode's table): neither names a level of the mouse.
    for (const int garbled : {1, 2}) {
        SCOPED_TRACE(garbled);
        rig.driver.requests.clear();
        rig.model->garbleNextAnswers(garbled);
        EXPECT_EQ(ipc::sendMessage(QStringLiteral("TPX740MonMain"), ipc::Message{ipc::WM_SETTINGS_APPLIED, 0, 0}),
                  ipc::SendResult::Handled);
        const auto units = rig.driverRequests(IOCTL_SET_CPI_UNIT);
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(monitor.cpiUnit().view().currentCpi(), 0);
        EXPECT_EQ(rig.model->sessionDepth(), 0);
        rig.model->garbleNextAnswers(0);
    }
}

TEST(SentryMonitor, AHookedNotchIsSwallowedAndReplacedAfterTheQueue) {
    SentryRig rig;
    auto& monitor = rig.start();
    storeWheelUp(rig, 1, 2);
    monitor.ApplyWheelHooks();
    ASSERT_TRUE(monitor.wheelHooks().hookWanted());

    bool blocked = false;
    monitor.KeyTrap1HookMouseButton(TMouseButtons::WHEELUP, 1, blocked);
    EXPECT_TRUE(blocked);
    EXPECT_TRUE(rig.input.events.isEmpty());  // nothing inside the hook callback
    ASSERT_TRUE(processEventsUntil([&] { return rig.input.events.size() == 2; }));
    EXPECT_EQ(rig.input.events, (QStringList{"key af down", "key af up"}));

    // A direction whose kind is not 1 stays swallowed.
    storeWheelUp(rig, 0, 2);
    rig.input.events.clear();
    blocked = false;
    monitor.KeyTrap1HookMouseButton(TMouseButtons::WHEELUP, 1, blocked);
    EXPECT_TRUE(blocked);
    // A short window: the handler of the hooked wheel lets the event loop
    // run before it acts, so a marker queued behind it may run first and
    // show nothing.
    settle();
    EXPECT_TRUE(rig.input.events.isEmpty());
}

TEST(SentryMonitor, ExitEndsTunerAndTheDriverHearsTheStopRecordLast) {
    SentryRig rig;
    TunerStandIn tuner;
    rig.start();
    rig.monitor->Exit1Click();
    EXPECT_EQ(rig.terminations, 1);
    ASSERT_TRUE(processEventsUntil([&] { return tuner.exits() == 1; }));
    const auto before = rig.driverRequests(IOCTL_SET_CPI_UNIT).back();
    rig.monitor.reset();
    const auto& last = rig.driver.requests.back();
    EXPECT_EQ(last.code, IOCTL_SET_CPI_UNIT);
    EXPECT_EQ(needApply(last), 0);
    auto expected = before.bytes;
    expected[2] = 0;
    EXPECT_EQ(last.bytes, expected);
    EXPECT_EQ(rig.backend.openHandles(rig.mousePath()), 0);
}

TEST(SentryMonitor, ClickAndConfigStartTunerOrBringItForward) {
    SentryRig rig;
    auto& monitor = rig.start();
    monitor.TrayIconDblClick();
    EXPECT_TRUE(processEventsUntil([&] { return tunerStarts(rig.programFolder) == 1; }));
    TunerStandIn tuner;
    monitor.Config1Click();
    monitor.popupMenu().actions()[0]->trigger();
    ASSERT_TRUE(processEventsUntil([&] { return tuner.activations == 2; }));
    EXPECT_EQ(tunerStarts(rig.programFolder), 1);
}

TEST(SentryMonitor, EveryLeftClickOnTheIconBringsTunerForwardAndNoOtherButtonDoes) {
    SentryRig rig;
    auto& monitor = rig.start();
    TunerStandIn tuner;
    ASSERT_TRUE(tuner.listening);
    // A message posted after the click reaches Tuner after whatever the
    // click asked of it.
    const auto afterTheClick = [&] {
        const std::size_t seen = tuner.received.size();
        ipc::postMessage(QStringLiteral("TPX740CfgMain"), {ipc::WM_LANGUAGE_CHANGED, 0, 0});
        return processEventsUntil([&] { return tuner.received.size() > seen; });
    };
    struct Case {
        const char* what;
        QSystemTrayIcon::ActivationReason reason;
        bool bringsTuner;
    };
    for (const Case& c : {Case{"a click", QSystemTrayIcon::Trigger, true},
                          // Qt's name for the next click within the double-click time
                          Case{"a click just after the one before", QSystemTrayIcon::DoubleClick, true},
                          Case{"the right button", QSystemTrayIcon::Context, false},
                          Case{"the middle button", QSystemTrayIcon::MiddleClick, false},
                          Case{"an unknown activation", QSystemTrayIcon::Unknown, false}}) {
        SCOPED_TRACE(c.what);
        const int before = tuner.activations;
        emit monitor.trayIcon().activated(c.reason);
        ASSERT_TRUE(afterTheClick());
        EXPECT_EQ(tuner.activations, before + (c.bringsTuner ? 1 : 0));
    }
    EXPECT_EQ(tunerStartsBeforeMark(rig.programFolder), 0);  // Tuner ran all along
}

TEST(SentryMonitor, WithoutTheDriverOrTheIconSentryRunsAsUsual) {
    SentryRig rig;
    rig.driver.result = driver::kErrorNotReady;
    QFile::remove(rig.programFolder + QStringLiteral("/Images"));  // no tray icon file
    auto& monitor = rig.start();
    EXPECT_TRUE(monitor.trayIconVisible());
    EXPECT_FALSE(monitor.trayIcon().icon().isNull());  // a blank picture in its place
    rig.sendInput({8, 2, 5, 0, 0, 0, 0, 0});
    ASSERT_TRUE(rig.passTimeUntil([&] { return !rig.driverRequests(IOCTL_SET_CURRENT_CPI).empty(); }, TPX740MonMain::kLevelDebounce));
    EXPECT_EQ(monitor.cpiUnit().view().currentCpi(), 5);
}

TEST(SentryMonitor, LanguageChangedTranslatesTheMenuAgain) {
    SentryRig rig;
    auto& monitor = rig.start();
    TDM tuner(rig.environment().data);
    tuner.allProfileSettingInfo().view().setCurrentLanguage(1);  // "0804"
    ASSERT_TRUE(tuner.SaveBackAllProfileSettingInfo());
    EXPECT_EQ(ipc::sendMessage(QStringLiteral("TPX740MonMain"), {ipc::WM_LANGUAGE_CHANGED, 0, 0}), ipc::SendResult::Handled);
    EXPECT_EQ(monitor.popupMenu().actions()[0]->text(), QString::fromUtf8("设置"));
    EXPECT_EQ(monitor.trayIcon().toolTip(), QString::fromUtf8("游戏鼠标驱动程序"));
    // The same position again leaves the language and still sets the texts.
    EXPECT_EQ(ipc::sendMessage(QStringLiteral("TPX740MonMain"), {ipc::WM_LANGUAGE_CHANGED, 5, 5}), ipc::SendResult::Handled);
    EXPECT_EQ(monitor.popupMenu().actions()[2]->text(), QString::fromUtf8("退出"));
}
