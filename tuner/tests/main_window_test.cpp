/*
 * Drives the configuration main window in process through MainWindowFixture: construction,
 * start-up through FormCreate, language handling, window messages, OK, Cancel and Apply, timers,
 * the mode and profile buttons, dragging and the tab order. Time moves only when a test advances
 * manualClock, so each timer can be checked one millisecond before its interval and at it. A
 * silent QLocalServer listening on the TPX740MonMain path, with a short send timeout, shows when
 * the window first tries to reach that peer. Store snapshots and rig.device->sent show whether an
 * action wrote files or the mouse.
 */
#include "tuner/frame/main_window.h"

#include "core/device/ko_hid_data.h"
#include "core/device/ko_hid_event.h"
#include "core/services/ko_language.h"
#include "core/services/ko_thread.h"
#include "emulator/process/emulator_process.h"
#include "platform/devnotify/device_notifier.h"
#include "tuner/widgets/image_button.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/window_messages.h"
#include "tuner/pages/settings_pages.h"
#include "testing/pointer_drag.h"
#include "tuner/tests/main_window_fixture.h"
#include "ui/language/application_title.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QLocalServer>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>

using namespace px;
using namespace px::testing;
using namespace std::chrono_literals;

namespace {

using MainWindowTest = MainWindowFixture;

}  // namespace

TEST_F(MainWindowTest, IsTheBorderlessWindowOthersFindByItsClass) {
    // Only open(), without FormCreate, so size, the frameless flag, the object name and being
    // found by that name all hold from construction alone.
    TPX740CfgMain& w = open();
    EXPECT_EQ(w.size(), QSize(850, 655));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.objectName(), "TPX740CfgMain");
    EXPECT_TRUE(ipc::findWindow(QStringLiteral("TPX740CfgMain")));
    // Where the later parts slot in.
    ASSERT_NE(w.tabControl(), nullptr);
    EXPECT_EQ(w.tabControl()->count(), 3);
    w.pages().advanced();  // the page of Preview and Restore light
    // Each control is looked up by object name through control(), the same lookup the later tests
    // use to click and inspect buttons.
    for (const char* name : {"BtnLoadProfile", "BSBTNHELP", "BSBTNMIN", "BSBTNCLOSE", "BSBTNMODE1", "BSBTNMODE2", "BtnProfile1",
                             "BtnProfile5", "BtnSet1", "BtnSet8", "Btnset9", "BSBTNLIGHTPREVIEW", "BSBTNRESTORELIGHT", "BSBTNOK",
                             "BSBTNAPPLY", "BSBTNCANCEL", "BSBTNRESTOREDEFAULTS"})
        EXPECT_NE(control(name), nullptr) << name;
    // Six commands are registered. Later tests replace OnExecute of items 1 and 2 to watch what
    // start-up and reset call.
    EXPECT_EQ(w.commandSetting().Commands().Count(), 6);
}

TEST_F(MainWindowTest, StartUpShowsTheCurrentModeAndProfileAndBringsSentryUp) {
    TDM& dm = *rig.dm;
    // Profile group 1 points at profile index 3 before the switch. Start-up must therefore check
    // BSBTNMODE2 and the fourth profile button, since the buttons count from 1.
    dm.profileSettingGroup().view().setProfileIndexOfProfileGroup(1, 3);
    ASSERT_TRUE(dm.SwitchToProfileGroup(1));
    dm.currentProfileInfo().view().configInfo().setPointerSpeed(14);
    dm.currentProfileInfo().view().configInfo().ledConfig().setG(77);
    SentryStandIn sentry;
    TPX740CfgMain& w = open();
    std::vector<bool> initializingDuringRefresh;
    // What the Sensitivity page does on its refresh: it selects a row.
    w.commandSetting().Commands().Items(1).OnExecute = [&](TkoGetSet, void*, std::uint32_t) {
        // Each call records whether the window was still initializing. Exactly one call, made
        // while initializing is true, is expected.
        initializingDuringRefresh.push_back(w.initializing());
        w.setSelectedCpiRow(2);
    };
    // Set before FormCreate to show that start-up clears it.
    w.state().SettingsChanged = true;

    ASSERT_TRUE(w.FormCreate());
    // Sentry is asked from the event loop, not waited for by the start-up.
    px::testing::processEventsUntil([&] { return sentry.activations > 0; }, 5000);

    EXPECT_FALSE(control("BSBTNMODE1")->isChecked());
    EXPECT_TRUE(control("BSBTNMODE2")->isChecked());
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(control(QStringLiteral("BtnProfile%1").arg(i).toLatin1().constData())->isChecked(), i == 4) << i;
    EXPECT_EQ(initializingDuringRefresh, std::vector<bool>{true});
    EXPECT_FALSE(w.initializing());
    EXPECT_EQ(w.selectedCpiRow(), 2);
    EXPECT_FALSE(w.state().SettingsChanged);
    // Start-up copies the pointer speed and LED G from the current profile into the window's state
    // blocks.
    EXPECT_EQ(w.state().PointerSettingsBlock.view().pointerSpeed(), 14);
    EXPECT_EQ(w.state().FPreSavedLedConfig.view().g(), 77);
    EXPECT_EQ(w.tabControl()->currentIndex(), 0);
    const auto entry = dm.profileSettingGroup().view().profileSettingList(3);
    EXPECT_EQ(w.profilePath(), entry.filePath());
    EXPECT_EQ(w.macroPath(), entry.macroPath());
    // SentryStandIn answered, so there is one activation and nothing started from the program
    // folder. Start-up shows no dialog, requests no termination and sends nothing to the device.
    EXPECT_EQ(sentry.activations, 1);
    EXPECT_TRUE(sentryStartedIn(programFolder).isEmpty());
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(rig.device->sent.empty());
}

// Sentry answers from its own event loop, which may be busy: the start-up
// does not wait for it before the window is shown, it asks once the window
// is up.
TEST_F(MainWindowTest, SentryIsAskedOnlyOnceTheWindowIsUp) {
    const std::chrono::milliseconds timeout = ipc::sendTimeout();
    // The silent server never answers, so sends to it are cut to 300 ms. The previous timeout is
    // restored at the end of the test.
    ipc::setSendTimeout(std::chrono::milliseconds(300));
    const QString path = ipc::runtimeFolder() + QStringLiteral("/TPX740MonMain");
    // removeServer clears a leftover socket at the path so that listen can succeed.
    QLocalServer::removeServer(path);
    QLocalServer slowSentry;  // takes every connection, answers nothing
    ASSERT_TRUE(slowSentry.listen(path));

    TPX740CfgMain& w = open();
    ASSERT_TRUE(w.FormCreate());
    // No connection right after FormCreate: the first contact waits until the window is shown and
    // events run.
    EXPECT_FALSE(slowSentry.waitForNewConnection(0));
    w.show();
    EXPECT_TRUE(px::testing::processEventsUntil([&] { return slowSentry.hasPendingConnections() || slowSentry.waitForNewConnection(0); }, 5000));

    window.reset();
    ipc::setSendTimeout(timeout);
}

// A window that is shown but never paints (a busy or odd display server)
// still brings Sentry up, a second after its start-up.
TEST_F(MainWindowTest, SentryIsAskedASecondAfterTheStartUpAtTheLatest) {
    const std::chrono::milliseconds timeout = ipc::sendTimeout();
    ipc::setSendTimeout(std::chrono::milliseconds(300));
    const QString path = ipc::runtimeFolder() + QStringLiteral("/TPX740MonMain");
    QLocalServer::removeServer(path);
    QLocalServer slowSentry;  // takes every connection, answers nothing
    ASSERT_TRUE(slowSentry.listen(path));

    TPX740CfgMain& w = open();
    ASSERT_TRUE(w.FormCreate());
    w.show();  // the event loop does not run: no paint
    // The event loop never runs here, so only the clock can trigger contact. Nothing connects at
    // 999 ms, and the 1000th millisecond does.
    manualClock.advance(999ms);
    EXPECT_FALSE(slowSentry.waitForNewConnection(0));
    manualClock.advance(1ms);
    EXPECT_TRUE(slowSentry.waitForNewConnection(0));

    window.reset();
    ipc::setSendTimeout(timeout);
}

TEST_F(MainWindowTest, StartUpFillsThePagesWhileTheirHandlersStayOut) {
    // These values are stored into the profile before start-up, and each one is read back from its
    // control below.
    auto config = rig.dm->currentProfileInfo().view().configInfo();
    config.cpiState(1).setX(2000);
    config.setApplyDiffirentXY(1);
    config.setReportRate(1000);
    config.setWheelLedOnOff(0);
    config.ledConfig().setBrightLevel(0);
    config.setVWheelSpeed(7);
    config.setPointerAcceleration(1);
    rig.dm->SaveBackToCurrentProfileInfo();
    // before is taken after the save, so any write during start-up's filling would break the
    // equality check further down.
    const TMOUSEPROFILEINFO before = rig.dm->currentProfileInfo();

    TPX740CfgMain& w = start();
    // Building the two late pages here makes their controls findable by name.
    w.pages().advanced();
    w.pages().systemSetting();

    EXPECT_EQ(control<QSpinBox>("X2")->value(), 2000);
    EXPECT_TRUE(control<QCheckBox>("CHKApplyDiffirentXY")->isChecked());
    EXPECT_TRUE(control<QRadioButton>("RD1000HZ")->isChecked());
    EXPECT_TRUE(control<QRadioButton>("RDLIGHTOFF")->isChecked());
    EXPECT_TRUE(control<QRadioButton>("RDSCROLL")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("CHKENHANCEPOINTER")->isChecked());
    EXPECT_EQ(w.selectedCpiRow(), 1);
    // Nothing written, nothing marked, scheduled or sent by the filling.
    EXPECT_EQ(rig.dm->currentProfileInfo(), before);
    EXPECT_FALSE(w.state().SettingsChanged);
    EXPECT_TRUE(w.deferredSetting().pendingAction().isEmpty());
    EXPECT_TRUE(rig.device->sent.empty());
    // The Preview and Restore light buttons sit on the Advanced page.
    EXPECT_EQ(control("BSBTNLIGHTPREVIEW")->parentWidget(), w.tabControl()->widget(1));
    EXPECT_EQ(control("BSBTNRESTORELIGHT")->parentWidget(), w.tabControl()->widget(1));
}

TEST_F(MainWindowTest, WithoutTheMouseItTellsTheUserInTheirLanguageAndEnds) {
    rig.dm->allProfileSettingInfo().view().setCurrentLanguage(1);
    // Both dialog answers lead to the same end, so the outcome must not depend on the answer.
    for (int answer : {TFrmMessageDialog::kResultOK, TFrmMessageDialog::kResultCancel}) {
        SCOPED_TRACE(answer);
        // The mouse is unplugged before open so that FormCreate finds none. It is plugged back at
        // the end of each round for the next one.
        rig.unplug();
        dialog.answer = answer;
        dialog.shown.clear();
        terminations = 0;
        const StoreSnapshot before = rig.snapshot();

        EXPECT_FALSE(open().FormCreate());

        ASSERT_EQ(dialog.shown.size(), 1u);
        // Language 1 is stored, so the title and text come in that language and text1 stays empty.
        EXPECT_EQ(dialog.shown[0].title, QString::fromUtf8("未找到设备！"));
        EXPECT_EQ(dialog.shown[0].text, QString::fromUtf8("请连接您的鼠标！"));
        EXPECT_EQ(dialog.shown[0].text1, "");
        EXPECT_EQ(terminations, 1);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(rig.snapshot(), before);
        // Neither started nor asked to come forward: not from the event loop,
        // not when the latest moment to bring it up has passed.
        QCoreApplication::processEvents();
        // An hour passes every start-up timer, including the one-second latest contact, and still
        // nothing is started.
        manualClock.advance(1h);
        QCoreApplication::processEvents();
        EXPECT_TRUE(standInStartsBeforeMark(programFolder, QStringLiteral("Sentry"), QStringLiteral("sentry-started")).isEmpty());
        window.reset();
        rig.plug();
    }
}

TEST_F(MainWindowTest, WithoutSentryRunningItStartsItFromItsFolder) {
    start();
    // With no listener at the path, start-up launches the peer. The recorded start folder must
    // equal the canonical program folder.
    ASSERT_TRUE(px::testing::processEventsUntil([&] { return !sentryStartedIn(programFolder).isEmpty(); }, 10000));
    EXPECT_EQ(sentryStartedIn(programFolder), QDir(programFolder).canonicalPath());
}

TEST_F(MainWindowTest, TheStoredLanguageIsAppliedToTitleAndProfileButtons) {
    struct Case {
        int stored;
        const char* lang;
        int profileFont;
        const char* title;
    };
    // The stored index selects the language code: 0 gives 0409, 1 gives 0804 and 2 gives 0404. The
    // two non-English languages use an 11-point profile-button font and English uses 10.
    for (const Case c : {Case{1, "0804", 11, "游戏鼠标驱动程序"}, Case{0, "0409", 10, "Gaming Mouse Driver"},
                         Case{2, "0404", 11, "遊戲滑鼠驅動程式"}}) {
        SCOPED_TRACE(c.lang);
        rig.dm->allProfileSettingInfo().view().setCurrentLanguage(c.stored);
        TPX740CfgMain& w = start();
        EXPECT_EQ(w.language().lang(), c.lang);
        ImageButton* profile = control("BtnProfile1");
        // ensurePolished makes the widget apply its style before font() is read.
        profile->ensurePolished();
        EXPECT_EQ(profile->font().pointSize(), c.profileFont);
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(applicationTitle(), QString::fromUtf8(c.title));
        // Qt's own texts (the file dialogs) speak the language too.
        const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
        // The lookup equals its untranslated source text only when the stored index is 0. Any
        // other language must have loaded a translation for QFileDialog.
        EXPECT_EQ(lookIn == QStringLiteral("Look in:"), c.stored == 0) << lookIn.toStdString();
        // Nothing is appended to the titles of the windows.
        EXPECT_TRUE(QGuiApplication::applicationDisplayName() == QCoreApplication::applicationName());
        // Each round destroys the window so that the next start() builds a fresh one.
        window.reset();
    }
}

// A stored language position that names no language (a damaged or foreign
// record) brings the window up in the first language, English.
TEST_F(MainWindowTest, AStoredLanguageOutsideTheListStartsInTheFirstLanguage) {
    // Each value here falls outside the three stored languages: higher positions, a negative one
    // and the largest int32.
    for (const std::int32_t stored : {3, 7, -1, 255, 0x7FFFFFFF}) {
        SCOPED_TRACE(stored);
        rig.dm->allProfileSettingInfo().view().setCurrentLanguage(stored);
        ASSERT_TRUE(rig.dm->SaveBackAllProfileSettingInfo());
        // A new TDM rereads the saved record and reports exactly one damage, naming the
        // all-settings file.
        rig.dm = std::make_unique<TDM>(rig.dataEnvironment());
        // Damage, as Tuner's start tells before the window (and then saves over it).
        ASSERT_EQ(rig.dm->damages().size(), 1);
        EXPECT_EQ(rig.dm->damages().first().stored, QStringLiteral("ProfileAllSetting.pfd"));
        // damagesTold marks the damage as reported before the window starts.
        rig.dm->damagesTold();
        TPX740CfgMain& w = start();
        // Start-up writes 0 back as the stored position and comes up in English with a 10-point
        // profile font.
        EXPECT_EQ(rig.dm->allProfileSettingInfo().view().currentLanguage(), 0);
        EXPECT_EQ(w.language().lang(), QStringLiteral("0409"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Gaming Mouse Driver"));
        EXPECT_EQ(w.tabControl()->tabText(0), QStringLiteral("Sensitivity"));
        ImageButton* profile = control("BtnProfile1");
        profile->ensurePolished();
        EXPECT_EQ(profile->font().pointSize(), 10);
        window.reset();
        // The language table is reset each round so the next round does not start from this one's
        // table.
        TkoLanguage::resetCurrentTable();
    }
}

TEST_F(MainWindowTest, WindowMessagesEndReloadAndTranslate) {
    TPX740CfgMain& w = start();
    SentryStandIn sentry;  // the sender's side does not matter; the messages come by the window's name

    // 7037: the language is read from the stored record again.
    rig.dm->allProfileSettingInfo().view().setCurrentLanguage(1);
    // By the time sendMessage returns Handled, the language is already switched and the tab texts
    // are retranslated.
    EXPECT_EQ(ipc::sendMessage(QStringLiteral("TPX740CfgMain"), {ipc::WM_LANGUAGE_CHANGED, 0, 0}), ipc::SendResult::Handled);
    EXPECT_EQ(w.language().lang(), "0804");
    EXPECT_EQ(w.tabControl()->tabText(0), QString::fromUtf8("灵敏度"));

    // 7038: the current profile from the registry; the window is not refreshed.
    rig.dm->SaveCurrentProfileInfoToRegistry();
    rig.dm->currentProfileInfo().view().configInfo().setPointerSpeed(2);
    // stored is read back through ReadProfileInfo, so it holds the saved speed, not the in-memory
    // 2. After the reload message, the in-memory profile must match it.
    const std::uint16_t stored = [&] {
        auto p = std::make_unique<TMOUSEPROFILEINFO>();
        rig.dm->ReadProfileInfo(*p, rig.dm->profileIndex());
        return p->view().configInfo().pointerSpeed();
    }();
    EXPECT_EQ(ipc::sendMessage(QStringLiteral("TPX740CfgMain"), {ipc::WM_RELOAD_CURRENT_PROFILE, 0, 0}), ipc::SendResult::Handled);
    EXPECT_EQ(rig.dm->currentProfileInfo().view().configInfo().pointerSpeed(), stored);

    // 7036: the end, without a question and without saving; a desktop
    // setting still waiting for its timer is applied first.
    const StoreSnapshot before = rig.snapshot();
    w.state().SettingsChanged = true;
    w.state().PointerSettingsBlock.view().setPointerSpeed(19);
    w.ScheduleAction(QStringLiteral("SETPOINTERSPEED"));
    // postMessage does not wait, so events are run until terminate has been called.
    EXPECT_TRUE(ipc::postMessage(QStringLiteral("TPX740CfgMain"), {ipc::WM_MONITOR_EXIT, 0, 0}));
    ASSERT_TRUE(px::testing::processEventsUntil([&] { return terminations > 0; }));
    // The scheduled SETPOINTERSPEED ran before terminate, so the desktop pointer speed is 19.
    EXPECT_EQ(rig.pointer.current().speed, 19);
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_EQ(rig.snapshot(), before);
}

TEST_F(MainWindowTest, OkAndCancelCloseAsTheChangesAndTheAnswerSay) {
    enum class Press { Ok, Cancel };
    struct Case {
        const char* what;
        Press press;
        bool changed;
        bool mousePresent;
        int answer;            // to Cancel's question
        bool closesAtOnce;     // else 500 ms after a successful Apply
        bool asks;             // Cancel's question
        bool saves;
        bool writesTheMouse;
        bool warns;            // "connect your mouse"
    };
    const int OK = TFrmMessageDialog::kResultOK;
    const int CANCEL = TFrmMessageDialog::kResultCancel;
    // Only OK with changes and the mouse present delays the close by 500 ms, and it is the only
    // case that writes the mouse. Cancel with changes asks, and saves only on OK. OK with changes
    // but no mouse saves, warns and closes at once.
    const std::vector<Case> cases = {
        {"OK without changes", Press::Ok, false, true, OK, true, false, false, false, false},
        {"OK with changes", Press::Ok, true, true, OK, false, false, true, true, false},
        {"OK with changes, no mouse", Press::Ok, true, false, OK, true, false, true, false, true},
        {"Cancel without changes", Press::Cancel, false, true, OK, true, false, false, false, false},
        {"Cancel, then OK", Press::Cancel, true, true, OK, true, true, true, false, false},
        {"Cancel, then CANCEL", Press::Cancel, true, true, CANCEL, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own TunerRig wired into the environment, so the store, device and
        // pointer settings start fresh.
        TunerRig local;
        environment.data = local.dataEnvironment();
        environment.hidBackend = &local.backend;
        environment.pointerSettings = &local.pointer;
        environment.sequenceHooks.wait = local.recordPause();
        window = std::make_unique<TPX740CfgMain>(*local.dm, environment);
        closings = 0;
        QObject::connect(window.get(), &TPX740CfgMain::closed, [this] { ++closings; });
        ASSERT_TRUE(window->FormCreate());
        window->show();
        dialog.shown.clear();
        dialog.answer = c.answer;
        if (c.changed) {
            // A changed double-click speed is saved into the current profile and SettingsChanged
            // is set, which is the state a user edit leaves behind.
            local.dm->currentProfileInfo().view().configInfo().setDoubleClickSpeed(321);
            local.dm->SaveBackToCurrentProfileInfo();
            window->state().SettingsChanged = true;
        }
        // The mouse is unplugged after FormCreate, so start-up succeeded but the OK path finds no
        // mouse.
        if (!c.mousePresent) local.unplug();
        const StoreSnapshot before = local.snapshot();

        if (c.press == Press::Ok)
            window->BSBTNOKClick();
        else
            window->BSBTNCANCELClick();

        EXPECT_EQ(closings, c.closesAtOnce ? 1 : 0);
        // The close timer is active only in the delayed case. Its 500 ms is stepped as 499 and
        // then 1 to show it fires exactly on time.
        EXPECT_EQ(window->closeTimer().isActive(), !c.closesAtOnce);
        if (!c.closesAtOnce) {
            EXPECT_EQ(window->closeTimer().interval(), 500);
            manualClock.advance(499ms);
            EXPECT_EQ(closings, 0);
            manualClock.advance(1ms);
            EXPECT_EQ(closings, 1);
            EXPECT_FALSE(window->closeTimer().isActive());
        }
        if (c.saves)
            EXPECT_NE(local.snapshot(), before);
        else
            EXPECT_EQ(local.snapshot(), before);
        EXPECT_EQ(!local.device->sent.empty(), c.writesTheMouse);
        std::vector<QString> texts;
        for (const auto& shown : dialog.shown) texts.push_back(shown.text);
        std::vector<QString> expected;
        if (c.asks) expected.push_back(QStringLiteral("The settings was changed, save the current setting anyway?"));
        if (c.warns) expected.push_back(QStringLiteral("    Please connect your mouse device before apply new settings!"));
        EXPECT_EQ(texts, expected);
        // OK stays enabled after every case.
        EXPECT_TRUE(control("BSBTNOK")->isEnabled());
        window.reset();
        TkoThread::WaitForIdle();
    }
}

// The window's timers, each from what starts it: the notifier's start-up
// arrival (it enables Apply), the deferred desktop setting and the close
// after OK's Apply.
TEST_F(MainWindowTest, EachTimerOfTheWindowActsAtItsIntervalAndNotBefore) {
    struct Case {
        const char* what;
        std::chrono::milliseconds interval;
        std::function<void(TPX740CfgMain&)> arm;  // right after the start-up
        std::function<bool()> acted;
    };
    const Case cases[] = {
        {"start-up arrival", TkoHIDEvent::kStartDelay, [this](TPX740CfgMain&) { control("BSBTNAPPLY")->setEnabled(false); },
         [this] { return control("BSBTNAPPLY")->isEnabled(); }},
        {"deferred desktop setting", TDeferredMouseSetting::kDelay,
         [](TPX740CfgMain& w) {
             w.state().PointerSettingsBlock.view().setPointerSpeed(17);
             w.ScheduleAction(QStringLiteral("SETPOINTERSPEED"));
         },
         [this] { return rig.pointer.current().speed == 17; }},
        {"close after OK", 500ms,
         [](TPX740CfgMain& w) {
             w.state().SettingsChanged = true;
             w.BSBTNOKClick();
         },
         [this] { return closings == 1; }},
    };
    // The intervals are pinned: 1500 ms for the start-up arrival and 500 ms for the deferred
    // setting. The close after OK also uses 500 ms.
    EXPECT_EQ(TkoHIDEvent::kStartDelay, 1500ms);
    EXPECT_EQ(TDeferredMouseSetting::kDelay, 500ms);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closings = 0;
        // The pointer speed is reset to 10 each round, so a speed of 17 can only come from the
        // deferred setting.
        ASSERT_TRUE(rig.pointer.setPointerSpeed(10));
        TPX740CfgMain& w = start();
        // The start-up arrival itself re-enables Apply, which is why that case disables Apply
        // first.
        c.arm(w);
        manualClock.advance(c.interval - 1ms);
        EXPECT_FALSE(c.acted());
        manualClock.advance(1ms);
        EXPECT_TRUE(c.acted());
        window.reset();
        TkoThread::WaitForIdle();
    }
}

TEST_F(MainWindowTest, OkWhileApplyRunsNeitherClosesNorLosesTheLaterEdit) {
    TPX740CfgMain& w = start();
    SentryStandIn sentry;
    bool busyWhenPressed = false;
    // The handler runs while Apply's sequence is still busy, and there it makes an edit and
    // presses OK. That OK must neither start the close timer nor end the program, and the edit
    // must keep SettingsChanged true.
    sentry.onMessage = [&](const ipc::Message&) {
        // Apply lets the window handle events: an edit, then OK.
        busyWhenPressed = w.sequence().busy();
        w.state().SettingsChanged = true;
        w.BSBTNOKClick();
    };
    w.state().SettingsChanged = true;

    w.BSBTNAPPLYClick();

    EXPECT_TRUE(busyWhenPressed);
    EXPECT_EQ(closings, 0);
    EXPECT_FALSE(w.closeTimer().isActive());
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(w.state().SettingsChanged);
    EXPECT_TRUE(control("BSBTNOK")->isEnabled());
    // Only Apply itself reached the model; the OK pressed during it did not apply a second time.
    EXPECT_EQ(rig.model->applyCount(), 1);
}

TEST_F(MainWindowTest, ResetAllAsksAndShowsTheDefaultsWithoutSaving) {
    TPX740CfgMain& w = start();
    auto config = rig.dm->currentProfileInfo().view().configInfo();
    config.setPointerSpeed(2);
    config.ledConfig().setB(9);
    rig.dm->SaveBackToCurrentProfileInfo();
    const StoreSnapshot before = rig.snapshot();
    int refreshes = 0;
    // Item 2's refresh is watched: it must receive TALLGAMESINFO::kSize and run once per confirmed
    // reset.
    w.commandSetting().Commands().Items(2).OnExecute = [&](TkoGetSet, void*, std::uint32_t size) {
        EXPECT_EQ(size, TALLGAMESINFO::kSize);
        ++refreshes;
    };

    // Cancel leaves the profile, SettingsChanged and the refresh count untouched.
    dialog.answer = TFrmMessageDialog::kResultCancel;
    w.BSBTNRESTOREDEFAULTSClick();
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].title, "Reset This Profile");
    EXPECT_EQ(dialog.shown[0].text, "Are you sure you want to reset this profile ?");
    EXPECT_EQ(dialog.shown[0].text1, "Reset the current profile back to factory setting.");
    EXPECT_EQ(config.pointerSpeed(), 2);
    EXPECT_FALSE(w.state().SettingsChanged);
    EXPECT_EQ(refreshes, 0);

    dialog.answer = TFrmMessageDialog::kResultOK;
    // OK restores the defaults in memory only. The pointer speed changes, SettingsChanged is set
    // and the LED B is copied into the state, while the store and the device stay untouched.
    w.BSBTNRESTOREDEFAULTSClick();
    EXPECT_NE(config.pointerSpeed(), 2);
    EXPECT_TRUE(w.state().SettingsChanged);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(w.state().FPreSavedLedConfig.view().b(), config.ledConfig().b());
    EXPECT_EQ(rig.snapshot(), before);
    EXPECT_TRUE(rig.device->sent.empty());
}

TEST_F(MainWindowTest, TheModeAndProfileButtonsSwitchAndShowTheSwitch) {
    TPX740CfgMain& w = start();
    SentryStandIn sentry;
    control("BtnProfile3")->click();
    // The buttons count from 1 and profileIndex from 0, so BtnProfile3 selects index 2.
    EXPECT_EQ(rig.dm->profileIndex(), 2);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(control(QStringLiteral("BtnProfile%1").arg(i).toLatin1().constData())->isChecked(), i == 3) << i;
    EXPECT_TRUE(control("BtnProfile3")->isEnabled());

    rig.device->sent.clear();
    control("BSBTNMODE2")->click();
    EXPECT_EQ(rig.dm->profileGroupIndex(), 1);
    EXPECT_TRUE(control("BSBTNMODE2")->isChecked());
    EXPECT_FALSE(control("BSBTNMODE1")->isChecked());
    // Switching the mode sends four reports to the device.
    EXPECT_EQ(rig.device->sent.size(), 4u);

    // The active mode again: nothing, and it stays pressed.
    rig.device->sent.clear();
    control("BSBTNMODE2")->click();
    EXPECT_TRUE(control("BSBTNMODE2")->isChecked());
    EXPECT_TRUE(rig.device->sent.empty());
    EXPECT_TRUE(control("BSBTNMODE2")->isEnabled());
    (void)w;
}

TEST_F(MainWindowTest, AnArrivalEnablesApplyAndTheTitleRowMovesTheWindow) {
    TPX740CfgMain& w = start();
    control("BSBTNAPPLY")->setEnabled(false);
    // ManualNotifier delivers the arrival, and one processEvents pass lets the window enable Apply
    // again.
    notifier->announceArrival({QStringLiteral("HID\\VID_046D&PID_C077")}, QStringLiteral("keyboard"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(control("BSBTNAPPLY")->isEnabled());

    // The title row moves the window with the left button only.
    struct Drag {
        QPoint from;
        Qt::MouseButton button;
        bool moves;
    };
    // Only a left-button drag starting in the title row at y 20 moves the window, by the full (40,
    // 25). A start at y 300 or any other button leaves the position unchanged.
    for (const Drag d : {Drag{QPoint(300, 20), Qt::LeftButton, true}, Drag{QPoint(300, 300), Qt::LeftButton, false},
                         Drag{QPoint(300, 20), Qt::RightButton, false}, Drag{QPoint(300, 20), Qt::MiddleButton, false}}) {
        SCOPED_TRACE(::testing::Message() << d.from.y() << " " << d.button);
        const QPoint start = w.pos();
        px::testing::dragPointer(&w, d.from, QPoint(40, 25), d.button, 2);
        EXPECT_EQ(w.pos(), d.moves ? start + QPoint(40, 25) : start);
    }

    // Minimizing needs an event pass to take effect. Close then emits closed and requests
    // termination once each.
    w.BSBTNMINClick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isMinimized());
    w.BSBTNCLOSEClick();
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(terminations, 1);
}

// The Advanced and System Setting pages are built when first needed, in
// whatever order; the Tab key still goes through the window as it was laid
// out: the left panel, the tabs, the three pages in turn, the bottom row.
TEST_F(MainWindowTest, PagesBuiltLateTakeTheirPlaceInTheTabOrder) {
    TPX740CfgMain& w = start();
    // The pages are built in reverse order, System Setting first, to show that the build order
    // does not change the tab order.
    w.pages().systemSetting();
    w.pages().advanced();
    QTabWidget* tabs = w.tabControl();
    // part gives 1 to 3 for a control inside a tab page, 4 for the bottom buttons and 0 for
    // everything else.
    const auto part = [&](QWidget* x) {
        for (int page = 0; page < 3; ++page)
            if (tabs->widget(page)->isAncestorOf(x)) return page + 1;
        for (const char* name : {"BSBTNOK", "BSBTNAPPLY", "BSBTNCANCEL", "BSBTNRESTOREDEFAULTS"})
            if (x->objectName() == QLatin1String(name)) return 4;
        return 0;
    };
    QWidget* first = control("BSBTNMODE1");
    std::vector<int> parts;
    QString order;
    // The walk follows the focus chain from BSBTNMODE1 back to itself, skipping the window and
    // controls that take no focus. The parts must never decrease, and each of parts 1 to 4 must
    // appear.
    for (QWidget* x = first->nextInFocusChain(); x != first && x != nullptr; x = x->nextInFocusChain()) {
        if (x == &w || x->focusPolicy() == Qt::NoFocus) continue;
        parts.push_back(part(x));
        order += QStringLiteral("%1:%2 ").arg(parts.back()).arg(x->objectName());
    }
    EXPECT_TRUE(std::is_sorted(parts.begin(), parts.end())) << order.toStdString();
    for (int p = 1; p <= 4; ++p) EXPECT_NE(std::find(parts.begin(), parts.end(), p), parts.end()) << p;
}
