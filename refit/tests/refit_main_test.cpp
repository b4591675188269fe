/*
 * Tests the Refit main window, TRefitMain, against the fixture's program folder, an emulated
 * machine and a loopback HID mouse. Every window comes from makeWindow, which fills a
 * RefitEnvironment with a manual clock, a manual device notifier, a scripted answer to the discard
 * question and, while fakeTool_ is set, a lambda that records each tool call instead of running
 * it. Time moves only through clock_.advance, so the start delay, the arrival debounce and the
 * closing countdown are checked to the millisecond. Widgets are found by object name, and a
 * label's colour is read as its style name.
 */
#include "refit/main_window/refit_main.h"

#include "core/services/ko_language.h"
#include "core/device/ko_hid_event.h"
#include "core/services/start_notices.h"
#include "emulator/loopback_mouse.h"
#include "platform/clock/manual_clock.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/setup/linux_machine.h"
#include "refit/busy_indicator/busy_indicator.h"
#include "refit/main_window/refit_styles.h"
#include "refit/tests/refit_fixture.h"
#include "testing/pointer_drag.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <signal.h>
#include <sys/stat.h>

#include <functional>

#include <cerrno>

namespace px {
namespace {

using namespace refit_testing;
using namespace std::chrono_literals;

// Both ids go under [IncludeHIDDeviceList] and [usbdevicelist]. The loopback mouse counts as
// listed only through [usbdevicelist], as the "not in [usbdevicelist]" failure case shows.
const QByteArray kIds =
    "id1=HID\\VID_1209&PID_0001&MI_00\n"
    "id2=HID\\VID_1209&PID_0001\n";

// Only the [DEVICE] body varies. The default WHQL=0 gives a red certification line and no tool run
// on NEXT, as the certification test checks.
QByteArray config(const QByteArray& device = "WHQL=0\n") {
    return "[IncludeHIDDeviceList]\n" + kIds + "[DEVICE]\n" + device + "[usbdevicelist]\n" + kIds;
}

class RefitMainTest : public ::testing::Test {
public:
    // The packages and config.ini are in place before the mouse is plugged, so a window made at
    // once finds all three on its first check.
    void SetUp() override {
        program_.linkBuiltPackages();
        program_.writeConfig(config());
        plugMouse();
    }
    // The locale source is a static setting. Without this reset, a test's fixed locale would stay
    // in force for every test after it.
    void TearDown() override { TkoLanguage::setSystemLocaleSource({}); }

    // mouse_ keeps the handle that unplugMouse needs. Each replug uses the same shared model_, so
    // the mouse shows the same ids again.
    void plugMouse() { mouse_ = emulator::plugLoopbackMouse(machine_.hid, model_); }
    void unplugMouse() { emulator::unplugLoopbackMouse(machine_.hid, mouse_); }

    // A test can pass another setup::Machine, such as a LinuxMachine, in place of the emulated
    // one. notifier_ is set when the window asks for its notifier, so it always points at the
    // notifier of the most recently made window.
    std::unique_ptr<TRefitMain> makeWindow(setup::Machine* machine = nullptr) {
        RefitEnvironment env;
        env.programFolder = program_.path;
        env.hidBackend = &machine_.hid;
        env.machine = machine ? machine : &machine_.machine;
        env.makeNotifier = [this] {
            auto n = std::make_unique<devnotify::ManualNotifier>();
            notifier_ = n.get();
            return n;
        };
        env.clock = &clock_;
        // Each discard question is counted in questions_ and answered with answerYes_ as it stands
        // at the time of the click.
        env.confirmDiscard = [this] {
            ++questions_;
            return answerYes_;
        };
        // With fakeTool_ cleared, runTool is left unset. The window then runs the package tool
        // itself: the NEXT test gets a real install, and the never-ending tool test runs its own
        // script.
        if (fakeTool_)
            env.runTool = [this](const QString& program, const QString& parameters, const QString&) {
                toolCalls_ << program + QLatin1Char(' ') + parameters;
                return toolEnd_;
            };
        // Waits inside the window return at once, so an install finishes within the NEXT click.
        env.sleep = [](std::chrono::milliseconds) {};
        auto w = std::make_unique<TRefitMain>(env);
        w->show();
        return w;
    }

    // A missing name is reported as a test failure that names the widget.
    template <typename T>
    static T* child(TRefitMain& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static QString text(TRefitMain& w, const char* label) { return child<QLabel>(w, label)->text(); }
    // The result is a style name such as "mygreenlabel" or "myredlabel", not a colour.
    static QString style(TRefitMain& w, const char* label) { return refit_style::styleLookup(child<QLabel>(w, label)); }

    // Lets the start-up arrival and the debounce run out.
    void waitForFirstCheck(TRefitMain& w) {
        // This is 1500ms + 1500ms = 3000ms, by the values checked in the first-check test. The
        // driver version label turns visible only when the first check has run.
        clock_.advance(TkoHIDEvent::kStartDelay + TRefitMain::kArrivalDebounce);
        ASSERT_TRUE(child<QLabel>(w, "LabelDriverVersion")->isVisible());
    }

    // The windows' timers: time moves only when a test advances it.
    clock::ManualClock clock_;
    ProgramFolder program_;
    Machine machine_;
    // The model is shared, so every plug of the mouse uses the same device model.
    std::shared_ptr<emulator::DeviceModel> model_ = std::make_shared<emulator::DeviceModel>();
    emulator::PluggedMouse mouse_;
    devnotify::ManualNotifier* notifier_ = nullptr;
    int questions_ = 0;
    // It starts false, so the discard question is answered "no" until a test sets it.
    bool answerYes_ = false;
    bool fakeTool_ = true;
    QStringList toolCalls_;
    // Tool calls count as finished unless a test sets another outcome, as the failure test does
    // with NotStarted.
    TDriverInstaller::ToolEnd toolEnd_ = TDriverInstaller::ToolEnd::Finished;
};

// Before the first check NEXT is disabled, and the WHQL line and the indicator are hidden. The
// device list is read from config.ini in id1, id2 order. The version comes from the build's linked
// packages.
TEST_F(RefitMainTest, WaitsForTheFirstCheckThenShowsThePackageAndEnablesNext) {
    auto w = makeWindow();
    EXPECT_EQ(w->size(), QSize(657, 350));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(text(*w, "LabelProgress"), QStringLiteral("Ready to update device driver!"));
    EXPECT_EQ(text(*w, "LabelProductname"), QStringLiteral("GAMING MOUSE DRIVER"));
    EXPECT_FALSE(child<QPushButton>(*w, "BTNNEXT")->isEnabled());
    EXPECT_FALSE(child<QLabel>(*w, "LabelWHQL")->isVisible());
    EXPECT_FALSE(child<TAniIndicator>(*w, "AniIndicator1")->isVisible());
    EXPECT_EQ(w->usbDeviceList(), (QStringList{QStringLiteral("HID\\VID_1209&PID_0001&MI_00"), QStringLiteral("HID\\VID_1209&PID_0001")}));

    waitForFirstCheck(*w);
    EXPECT_EQ(text(*w, "LabelDriverVersion"), QStringLiteral("Driver Version:11/20/2026,1.0.2.0"));
    EXPECT_EQ(text(*w, "LabelWHQL"), QStringLiteral("Not Passed Windows Hardware Certification(WHQL)"));
    EXPECT_EQ(style(*w, "LabelWHQL"), QStringLiteral("myredlabel"));
    EXPECT_EQ(style(*w, "LabelProgress"), QStringLiteral("mygreenlabel"));
    EXPECT_TRUE(child<QPushButton>(*w, "BTNNEXT")->isEnabled());
}

// The green title band moves the window with the left button, also on its
// headline; the other buttons and the body below do not.
TEST_F(RefitMainTest, TheTitleBandMovesTheWindowWithTheLeftButtonOnly) {
    auto w = makeWindow();
    w->show();
    struct Case {
        const char* where;
        const char* child;  // null: the window itself
        QPoint from;
        Qt::MouseButton button;
        bool moves;
    };
    // The body case starts kTitleHeight + 10 pixels down, so it is pressed just below the band.
    for (const Case& c : {Case{"band", nullptr, QPoint(20, 20), Qt::LeftButton, true},
                          Case{"headline", "Label1", QPoint(100, 30), Qt::LeftButton, true},
                          Case{"band, right button", nullptr, QPoint(20, 20), Qt::RightButton, false},
                          Case{"headline, right button", "Label1", QPoint(100, 30), Qt::RightButton, false},
                          Case{"band, middle button", nullptr, QPoint(20, 20), Qt::MiddleButton, false},
                          Case{"body", nullptr, QPoint(20, TRefitMain::kTitleHeight + 10), Qt::LeftButton, false}}) {
        SCOPED_TRACE(c.where);
        QWidget* target = c.child != nullptr ? static_cast<QWidget*>(child<QLabel>(*w, c.child)) : w.get();
        const QPoint start = w->pos();
        // Every case drags by (-30, 45). A case that moves must end exactly that far from its
        // start; any other case must not move at all.
        px::testing::dragPointer(target, c.from, QPoint(-30, 45), c.button, 2);
        EXPECT_EQ(w->pos(), c.moves ? start + QPoint(-30, 45) : start);
    }
}

// Only WHQL=1 gives the green "Passed" line. WHQL=2 is red like 0, yet it still takes the tool's
// road, as the single recorded call shows.
TEST_F(RefitMainTest, CertificationIsGreenOnlyForOneYetEveryNonZeroValueTakesTheToolsRoad) {
    struct Case {
        QByteArray whql;
        const char* text;
        const char* style;
        int toolRuns;
    } const cases[] = {
        {"WHQL=1\n", "Passed Windows Hardware Certification(WHQL)", "mygreenlabel", 1},
        {"WHQL=2\n", "Not Passed Windows Hardware Certification(WHQL)", "myredlabel", 1},
        {"WHQL=0\n", "Not Passed Windows Hardware Certification(WHQL)", "myredlabel", 0},
    };
    for (const Case& c : cases) {
        program_.writeConfig(config(c.whql));
        // The same fixture serves all cases, so each case starts from an empty list of tool calls.
        toolCalls_.clear();
        auto w = makeWindow();
        waitForFirstCheck(*w);
        EXPECT_EQ(text(*w, "LabelWHQL"), QString::fromLatin1(c.text)) << c.whql.constData();
        EXPECT_EQ(style(*w, "LabelWHQL"), QString::fromLatin1(c.style)) << c.whql.constData();
        child<QPushButton>(*w, "BTNNEXT")->click();
        EXPECT_EQ(toolCalls_.size(), c.toolRuns) << c.whql.constData();
    }
}

// Each case uses a fresh ProgramFolder with no linked packages, so the build's INF cannot show
// through. An INF without DriverVer and a folder with no package both show "1.0".
TEST_F(RefitMainTest, TheVersionIsTheInfsDriverVerAsStoredOrOneWhenThereIsNone) {
    struct Case {
        const char* what;
        QByteArray inf;  // null: no package folder at all
        const char* shown;
    } const cases[] = {
        {"a standard INF", "[Version]\nDriverVer=07/01/2014,1.0.0.1\n", "Driver Version:07/01/2014,1.0.0.1"},
        {"an INF without DriverVer", "[Version]\nSignature=\"$WINDOWS NT$\"\n", "Driver Version:1.0"},
        {"no package folder", QByteArray(), "Driver Version:1.0"},
    };
    for (const Case& c : cases) {
        ProgramFolder own;
        own.writeConfig(config());
        // A null QByteArray marks the case with no package folder. isNull tells it apart from an
        // INF that is present but empty.
        if (!c.inf.isNull()) writeFile(own.path + QStringLiteral("/DRIVERX64/velmar00001.inf"), c.inf);
        // Only the path is carried over, and makeWindow reads it from program_.
        program_ = own;
        auto w = makeWindow();
        waitForFirstCheck(*w);
        EXPECT_EQ(text(*w, "LabelDriverVersion"), QString::fromLatin1(c.shown)) << c.what;
    }
}

// The window's own install path runs here. With WHQL=0 from the default config no tool is called,
// and the mouse's node gets the service as its lower filter.
TEST_F(RefitMainTest, NextInstallsShowsTheResultAndCountsDownToClosing) {
    fakeTool_ = false;
    auto w = makeWindow();
    waitForFirstCheck(*w);
    child<QPushButton>(*w, "BTNNEXT")->click();
    EXPECT_EQ(text(*w, "LabelProgress"), QStringLiteral("Update succeed!"));
    EXPECT_EQ(style(*w, "LabelProgress"), QStringLiteral("mygreenlabel"));
    EXPECT_FALSE(child<QPushButton>(*w, "BTNNEXT")->isVisible());
    EXPECT_FALSE(child<QPushButton>(*w, "BTNDISCARD")->isVisible());
    EXPECT_TRUE(child<QPushButton>(*w, "BTNOK")->isVisible());
    EXPECT_TRUE(child<TAniIndicator>(*w, "AniIndicator1")->isAnimating());
    // The mouse's node got the driver.
    const QString node = setup::EmulatedMachine::mouseInstanceId(machine_.hid.enumerate().front().hardwareIds);
    EXPECT_EQ(machine_.device(node).lowerFilters, QStringList{kService});
    // The restarted device arrives again: the result stays.
    w->koHIDEvent1DeviceArrival();
    w->TimerDeviceArrivalTimer();
    EXPECT_EQ(text(*w, "LabelProgress"), QStringLiteral("Update succeed!"));

    // The countdown, a second at a time.
    QStringList shown{text(*w, "Labeltimertoclose")};
    // Each step is checked both 1ms before and exactly on its end. This pins each change of the
    // text to one kCountdownStep, taking it from 4 down to 1.
    for (int i = 0; i < 3; ++i) {
        clock_.advance(TRefitMain::kCountdownStep - 1ms);
        EXPECT_EQ(text(*w, "Labeltimertoclose"), shown.back());
        clock_.advance(1ms);
        shown << text(*w, "Labeltimertoclose");
        EXPECT_FALSE(w->closing());
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("4second(s) to close"), QStringLiteral("3second(s) to close"),
                                  QStringLiteral("2second(s) to close"), QStringLiteral("1second(s) to close")}));
    // The fourth step ends the countdown. It closes the window and stops the timer, and no "0"
    // text is ever shown.
    clock_.advance(TRefitMain::kCountdownStep - 1ms);
    EXPECT_TRUE(w->isVisible());
    clock_.advance(1ms);
    EXPECT_TRUE(w->closing());
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->closeTimer().isActive());
}

// With the mouse unplugged, Enter does nothing: Discard stays visible, where a finished install
// would hide it. After the arrival and the debounce, Enter runs the install.
TEST_F(RefitMainTest, EnterPressesNextOnlyWhenItIsEnabled) {
    unplugMouse();
    auto w = makeWindow();
    waitForFirstCheck(*w);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w.get(), &enter);
    EXPECT_TRUE(child<QPushButton>(*w, "BTNDISCARD")->isVisible());
    plugMouse();
    w->koHIDEvent1DeviceArrival();
    clock_.advance(TRefitMain::kArrivalDebounce);
    ASSERT_TRUE(child<QPushButton>(*w, "BTNNEXT")->isEnabled());
    QCoreApplication::sendEvent(w.get(), &enter);
    EXPECT_EQ(text(*w, "LabelProgress"), QStringLiteral("Update succeed!"));
}

// kCountdownStart × kCountdownStep is 4s. The window is still visible at 4s − 1ms and closes at
// 4s, with the countdown at 0. OK closes at once and leaves the countdown at its start value.
TEST_F(RefitMainTest, TheCountdownClosesTheWindowByItselfAndOkAtOnce) {
    auto counted = makeWindow();
    waitForFirstCheck(*counted);
    child<QPushButton>(*counted, "BTNNEXT")->click();
    EXPECT_EQ(TRefitMain::kCountdownStart * TRefitMain::kCountdownStep, 4s);
    clock_.advance(4s - 1ms);
    EXPECT_TRUE(counted->isVisible());
    clock_.advance(1ms);
    EXPECT_FALSE(counted->isVisible());
    EXPECT_EQ(counted->closeCountdown(), 0);

    auto ok = makeWindow();
    waitForFirstCheck(*ok);
    child<QPushButton>(*ok, "BTNNEXT")->click();
    child<QPushButton>(*ok, "BTNOK")->click();
    EXPECT_FALSE(ok->isVisible());
    EXPECT_EQ(ok->closeCountdown(), TRefitMain::kCountdownStart);
}

// Answering "no" leaves the window, NEXT and the progress line as they were. Answering "yes"
// closes the window and creates no service on the machine.
TEST_F(RefitMainTest, DiscardAsksAndOnlyYesEndsWithoutInstalling) {
    auto w = makeWindow();
    waitForFirstCheck(*w);
    child<QPushButton>(*w, "BTNDISCARD")->click();
    EXPECT_EQ(questions_, 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(child<QPushButton>(*w, "BTNNEXT")->isEnabled());
    EXPECT_EQ(text(*w, "LabelProgress"), QStringLiteral("Ready to update device driver!"));

    answerYes_ = true;
    child<QPushButton>(*w, "BTNDISCARD")->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(machine_.machine.services()->size(), 0u);
}

// With no mouse present the line reads "Device not ready!" in red. Only a later arrival, followed
// by the debounce, enables NEXT.
TEST_F(RefitMainTest, WithoutTheMouseNextStaysDisabledAndUnpluggingLaterKeepsItEnabled) {
    unplugMouse();
    auto absent = makeWindow();
    waitForFirstCheck(*absent);
    EXPECT_FALSE(child<QPushButton>(*absent, "BTNNEXT")->isEnabled());
    EXPECT_EQ(text(*absent, "LabelProgress"), QStringLiteral("Device not ready!"));
    EXPECT_EQ(style(*absent, "LabelProgress"), QStringLiteral("myredlabel"));

    // Plugged in: the arrival brings NEXT.
    plugMouse();
    notifier_->announceArrival(machine_.hid.enumerate().front().hardwareIds, mouse_.vendorPath);
    clock_.advance(TRefitMain::kArrivalDebounce);
    EXPECT_TRUE(child<QPushButton>(*absent, "BTNNEXT")->isEnabled());
    // Removals are not watched.
    unplugMouse();
    // A removal starts no debounce. NEXT stays enabled even after two full debounce periods.
    notifier_->announceRemoval({kListedId}, mouse_.vendorPath);
    EXPECT_FALSE(absent->arrivalTimer().isActive());
    clock_.advance(2 * TRefitMain::kArrivalDebounce);
    EXPECT_TRUE(child<QPushButton>(*absent, "BTNNEXT")->isEnabled());
}

// What keeps the install from starting is said on the progress line, in
// place of a readiness that would only end in a failed update.
TEST_F(RefitMainTest, AMissingConfigIniOrAnEmulationFolderOthersCanWriteKeepsNextDisabled) {
    struct Case {
        const char* what;
        std::function<void(const QString& program)> prepare;
        const char* text;
    };
    // One folder is made for the whole test. Only the second case opens it to everyone and points
    // PX740_EMULATION at it.
    const QString emulation = testing::makeTempDir(QStringLiteral("emulation"));
    const Case cases[] = {
        {"config.ini missing", [](const QString& program) { ASSERT_TRUE(QFile::remove(program + QStringLiteral("/config.ini"))); },
         start_text::kConfigMissing},
        {"an emulation folder others can write", [&](const QString&) {
             // Mode 0777 makes the folder writable by anyone, which the window refuses as an
             // emulation folder.
             ASSERT_EQ(::chmod(QFile::encodeName(emulation).constData(), 0777), 0);
             qputenv("PX740_EMULATION", QFile::encodeName(emulation));
         }, start_text::kEmulationRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program_.writeConfig(config());
        c.prepare(program_.path);
        auto w = makeWindow();
        // The reason shows as soon as the window opens and is still there after the first check.
        EXPECT_EQ(text(*w, "LabelProgress"), QString::fromLatin1(c.text));
        waitForFirstCheck(*w);
        // The variable is cleared after the first check, so the next case and the later tests do
        // not see it.
        qunsetenv("PX740_EMULATION");
        EXPECT_EQ(text(*w, "LabelProgress"), QString::fromLatin1(c.text));
        EXPECT_EQ(style(*w, "LabelProgress"), QStringLiteral("myredlabel"));
        EXPECT_FALSE(child<QPushButton>(*w, "BTNNEXT")->isEnabled());
        // An arrival of the mouse does not bring NEXT either.
        notifier_->announceArrival(machine_.hid.enumerate().front().hardwareIds, mouse_.vendorPath);
        clock_.advance(TRefitMain::kArrivalDebounce);
        // After a refusal, an arrival does not even start the debounce timer.
        EXPECT_FALSE(w->arrivalTimer().isActive());
        EXPECT_FALSE(child<QPushButton>(*w, "BTNNEXT")->isEnabled());
    }
}

// The arrival timer starts only when the 1500ms start delay ends. The first check comes 1500ms
// after that, 3000ms from creation.
TEST_F(RefitMainTest, TheFirstCheckComesOnceTheStartArrivalsDebounceHasRunOut) {
    auto w = makeWindow();
    EXPECT_EQ(TkoHIDEvent::kStartDelay, 1500ms);
    EXPECT_EQ(TRefitMain::kArrivalDebounce, 1500ms);
    clock_.advance(TkoHIDEvent::kStartDelay - 1ms);
    EXPECT_FALSE(w->arrivalTimer().isActive());
    clock_.advance(1ms);
    EXPECT_TRUE(w->arrivalTimer().isActive());
    clock_.advance(TRefitMain::kArrivalDebounce - 1ms);
    EXPECT_FALSE(child<QLabel>(*w, "LabelDriverVersion")->isVisible());
    clock_.advance(1ms);
    EXPECT_TRUE(child<QLabel>(*w, "LabelDriverVersion")->isVisible());
}

TEST_F(RefitMainTest, ArrivalsRestartTheDebounce) {
    unplugMouse();
    auto w = makeWindow();
    waitForFirstCheck(*w);
    plugMouse();
    w->koHIDEvent1DeviceArrival();
    EXPECT_TRUE(w->arrivalTimer().isActive());
    clock_.advance(1000ms);
    // The second arrival at 1000ms starts a full debounce again. The check comes 2500ms after the
    // first arrival, not 1500ms.
    w->koHIDEvent1DeviceArrival();  // the quiet time starts again
    clock_.advance(TRefitMain::kArrivalDebounce - 1ms);
    EXPECT_TRUE(w->arrivalTimer().isActive());
    EXPECT_FALSE(child<QPushButton>(*w, "BTNNEXT")->isEnabled());
    clock_.advance(1ms);
    EXPECT_FALSE(w->arrivalTimer().isActive());
    EXPECT_TRUE(child<QPushButton>(*w, "BTNNEXT")->isEnabled());
}

// A broken config.ini still shows the version from the linked package. Any install then ends with
// the not-listed failure. NEXT's state depends on the input, so DoUpdate is called directly when
// NEXT is disabled.
TEST_F(RefitMainTest, BrokenInputShowsAResultAndNeverCrashes) {
    struct Case {
        const char* what;
        QByteArray config;
    } const cases[] = {
        {"no [DEVICE] and no [usbdevicelist]", "[IncludeHIDDeviceList]\n" + kIds},
        {"an empty file", ""},
        {"not an INI file", QByteArray("\xff\xfe\x00\xd8garbage=\n[[[\n", 14)},
    };
    for (const Case& c : cases) {
        program_.writeConfig(c.config);
        auto w = makeWindow();
        waitForFirstCheck(*w);
        EXPECT_EQ(text(*w, "LabelDriverVersion"), QStringLiteral("Driver Version:11/20/2026,1.0.2.0")) << c.what;
        if (child<QPushButton>(*w, "BTNNEXT")->isEnabled()) child<QPushButton>(*w, "BTNNEXT")->click();
        else w->DoUpdate();
        EXPECT_EQ(text(*w, "LabelProgress"), QStringLiteral("Update failed! The mouse is not listed in config.ini under [usbdevicelist].")) << c.what;
    }
}

// A failure is shown in the failure style of "Device not ready!" and says
// why, also when the run met no listed device.
TEST_F(RefitMainTest, AFailureIsRedAndNamesItsReason) {
    struct Case {
        const char* what;
        QByteArray config;
        bool unplugAfterNext;
        const char* shown;
    } const cases[] = {
        {"the package tool cannot start", config("WHQL=1\n"), false, "Update failed! The driver package tool could not be started."},
        {"the mouse is not in [usbdevicelist]",
         "[IncludeHIDDeviceList]\n" + kIds + "[DEVICE]\nWHQL=0\n[usbdevicelist]\nid1=HID\\VID_FFFF&PID_FFFF\n", false,
         "Update failed! The mouse is not listed in config.ini under [usbdevicelist]."},
        {"the mouse was unplugged after NEXT was enabled", config(), true, "Update failed! The mouse is not connected."},
    };
    toolEnd_ = TDriverInstaller::ToolEnd::NotStarted;
    for (const Case& c : cases) {
        program_.writeConfig(c.config);
        auto w = makeWindow();
        waitForFirstCheck(*w);
        ASSERT_TRUE(child<QPushButton>(*w, "BTNNEXT")->isEnabled()) << c.what;
        if (c.unplugAfterNext) unplugMouse();
        child<QPushButton>(*w, "BTNNEXT")->click();
        EXPECT_EQ(text(*w, "LabelProgress"), QString::fromLatin1(c.shown)) << c.what;
        EXPECT_EQ(style(*w, "LabelProgress"), QStringLiteral("myredlabel")) << c.what;
        // The mouse is plugged again so the next case starts with it present, as SetUp left it.
        if (c.unplugAfterNext) plugMouse();
    }
}

// The script is saved as DIFxCmd.exe in DRIVERX64 and made readable and executable by its owner.
// It writes three process ids, then execs sleep, so its recorded id is the process that keeps
// running.
TEST_F(RefitMainTest, APackageToolThatNeverEndsKeepsTheWindowAliveAndIsGivenUpWithDiscard) {
    ProgramFolder own;
    own.writeConfig(config("WHQL=1\n"));
    const QString pidFile = own.path + QStringLiteral("/tool.pid");
    const QString childPidFile = own.path + QStringLiteral("/child.pid");
    const QString sessionPidFile = own.path + QStringLiteral("/session.pid");
    // A tool that starts a child of its own, one in a session of its own
    // (out of the tool's process group), and never ends.
    writeFile(own.path + QStringLiteral("/DRIVERX64/DIFxCmd.exe"),
              "#!/bin/sh\nsetsid sleep 600 &\necho $! > " + sessionPidFile.toLocal8Bit() + "\nsleep 600 &\necho $! > " +
                  childPidFile.toLocal8Bit() + "\necho $$ > " + pidFile.toLocal8Bit() + "\nexec sleep 600\n");
    QFile::setPermissions(own.path + QStringLiteral("/DRIVERX64/DIFxCmd.exe"), QFile::ReadOwner | QFile::ExeOwner);
    program_ = own;
    fakeTool_ = false;
    answerYes_ = true;
    auto w = makeWindow();
    waitForFirstCheck(*w);

    auto* discard = child<QPushButton>(*w, "BTNDISCARD");
    auto* indicator = child<TAniIndicator>(*w, "AniIndicator1");
    int framesWhileRunning = 0;
    QTimer user;
    // Every 10ms this checks whether the tool has started and Discard is enabled. It counts the
    // ticks on which the indicator is still animating and clicks Discard on the fifth, answered
    // "yes".
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!discard->isEnabled() || !QFile::exists(pidFile)) return;
        // The window still handles its events: the indicator moves.
        if (indicator->isAnimating() && ++framesWhileRunning == 5) discard->click();
    });
    user.start(10);
    // The click returns only after Discard has ended the run. Exactly five counted ticks show that
    // events kept flowing while the tool ran.
    child<QPushButton>(*w, "BTNNEXT")->click();
    EXPECT_EQ(framesWhileRunning, 5);
    EXPECT_EQ(questions_, 1);
    EXPECT_FALSE(w->isVisible());
    const pid_t tool = static_cast<pid_t>(readFile(pidFile).trimmed().toInt());
    const pid_t started = static_cast<pid_t>(readFile(childPidFile).trimmed().toInt());
    const pid_t inItsOwnSession = static_cast<pid_t>(readFile(sessionPidFile).trimmed().toInt());
    ASSERT_GT(tool, 0);
    ASSERT_GT(started, 0);
    ASSERT_GT(inItsOwnSession, 0);
    // Ended and reaped: not even a zombie is left.
    EXPECT_TRUE(::kill(tool, 0) != 0 && errno == ESRCH) << "the tool was ended";
    EXPECT_TRUE(::kill(started, 0) != 0 && errno == ESRCH) << "the tool's child was ended";
    const bool sessionGone = ::kill(inItsOwnSession, 0) != 0 && errno == ESRCH;
    EXPECT_TRUE(sessionGone) << "the child in its own session was ended";
    // A leftover sleeper in its own session is killed here so it does not outlive the test.
    if (!sessionGone) ::kill(inItsOwnSession, SIGKILL);
}

// Linux outside the emulation: the line says at once, in the system's
// language, that there is no driver to install, and NEXT never comes, even
// with the mouse connected.
TEST_F(RefitMainTest, OnASystemWithoutADriverForTheMouseItSaysSoAndNextStaysDisabled) {
    // A LinuxMachine over an empty bus/hid/devices folder stands for a kernel with no driver for
    // the mouse.
    const QString sys = px::testing::makeTempDir(QStringLiteral("sys"));
    QDir().mkpath(sys + QStringLiteral("/bus/hid/devices"));
    setup::LinuxMachine kernelMachine(sys);
    struct Case {
        QLocale locale;
        const char* shown;
    } const cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "This system has no driver to install for the mouse."},
        {QLocale(QLocale::Chinese, QLocale::China), "此系统没有可为鼠标安装的驱动程序。"},
    };
    for (const Case& c : cases) {
        TkoLanguage::setSystemLocaleSource([&c] { return c.locale; });
        auto w = makeWindow(&kernelMachine);
        const QString shown = QString::fromUtf8(c.shown);
        EXPECT_EQ(text(*w, "LabelProgress"), shown);
        EXPECT_EQ(style(*w, "LabelProgress"), QStringLiteral("myredlabel"));
        waitForFirstCheck(*w);
        // An arrival here starts no debounce and changes neither the line nor NEXT.
        w->koHIDEvent1DeviceArrival();
        clock_.advance(TRefitMain::kArrivalDebounce);
        ASSERT_FALSE(w->arrivalTimer().isActive());
        EXPECT_EQ(text(*w, "LabelProgress"), shown);
        EXPECT_EQ(style(*w, "LabelProgress"), QStringLiteral("myredlabel"));
        EXPECT_FALSE(child<QPushButton>(*w, "BTNNEXT")->isEnabled());
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(w.get(), &enter);
        // Enter starts nothing: NEXT stays visible, where an install would have hidden it.
        EXPECT_TRUE(child<QPushButton>(*w, "BTNNEXT")->isVisible()) << "nothing was started";
    }
}

// Every reason a failure can name reads in each language of the table.
TEST_F(RefitMainTest, EveryFailureReasonIsTranslated) {
    const char* const reasons[] = {
        TDriverInstaller::kStepDeviceList,      TDriverInstaller::kStepTool,          TDriverInstaller::kStepCopy,
        TDriverInstaller::kStepService,         TDriverInstaller::kStepFilterList,    TDriverInstaller::kStepNotInList,
        TDriverInstaller::kStepProblem,         TDriverInstaller::kStepNoDriverHere,  TDriverInstaller::kStepNotListed,
        TDriverInstaller::kStepNotConnected,    TDriverInstaller::kStepNotRestarted,  TDriverInstaller::kStepFileMissing,
        TDriverInstaller::kStepServiceMissing,
    };
    auto w = makeWindow();
    // For each of the two language codes, SetLang on the window's language makes TranslateText
    // return a text that differs from the step name for every reason listed.
    for (const char* language : {"0804", "0404"}) {
        w->language().SetLang(QString::fromLatin1(language));
        for (const char* reason : reasons) EXPECT_NE(TranslateText(QString::fromLatin1(reason)), QString::fromLatin1(reason)) << language << ": " << reason;
    }
}

// Under a Chinese locale, the button, the progress line and the version prefix all appear in
// Chinese. Making a second window leaves both windows running, and the second stays visible.
TEST_F(RefitMainTest, ShowsItsTextsInTheSystemsLanguageAndTwoWindowsMayRunAtOnce) {
    TkoLanguage::setSystemLocaleSource([] { return QLocale(QLocale::Chinese, QLocale::China); });
    auto first = makeWindow();
    auto second = makeWindow();
    waitForFirstCheck(*first);
    EXPECT_EQ(child<QPushButton>(*first, "BTNNEXT")->text(), QStringLiteral("下一步"));
    EXPECT_EQ(text(*first, "LabelProgress"), QStringLiteral("已准备好更新设备驱动程序！"));
    EXPECT_TRUE(text(*first, "LabelDriverVersion").startsWith(QStringLiteral("驱动程序版本：")));
    EXPECT_TRUE(second->isVisible());
}

}  // namespace
}  // namespace px
