// The guard against nesting: while a device sequence runs, the user's input
// to the main window and to whatever belongs to it does nothing, the pointer
// waits, painting goes on, and the window a sequence opens itself answers.
#include "tuner/sequence_guard/device_sequence_guard.h"

#include "core/services/ko_language.h"
#include "core/services/ko_thread.h"
#include "platform/clock/manual_clock.h"
#include "platform/devnotify/device_notifier.h"
#include "tuner/widgets/image_button.h"
#include "tuner/frame/main_window.h"
#include "tuner/pages/settings_pages.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

using namespace px;
using namespace px::testing;

namespace {

// A left click in the middle of `widget`, as the window system delivers it.
void click(QWidget* widget) {
    const QPointF at = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

void pressKey(QWidget* widget, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// The window manager's close request, as the window system delivers it.
void requestClose(QWidget& window) {
    QCloseEvent close;
    QCoreApplication::sendEvent(window.windowHandle(), &close);
}

// A window, a child dialog of it and a stranger window, each with a button
// that counts its clicks.
struct Windows {
    Windows() {
        main.resize(200, 200);
        mainButton = new QPushButton(QStringLiteral("main"), &main);
        dialogButton = new QPushButton(QStringLiteral("dialog"), &dialog);
        strangerButton = new QPushButton(QStringLiteral("stranger"), &stranger);
        for (QPushButton* b : {mainButton, dialogButton, strangerButton})
            QObject::connect(b, &QPushButton::clicked, [this, b] { ++clicks[b]; });
        main.show();
        stranger.show();
    }
    QWidget main;
    QDialog dialog{&main};
    QWidget stranger;
    QPushButton* mainButton;
    QPushButton* dialogButton;
    QPushButton* strangerButton;
    std::map<QPushButton*, int> clicks;
};

}  // namespace

TEST(DeviceSequenceGuard, HoldsOffInputToTheWindowAndWhatBelongsToItOnly) {
    Windows w;
    bool running = false;
    TDeviceSequenceGuard guard(w.main, [&] { return running; });
    w.dialog.show();  // opened before the sequence: it belongs to the window

    running = true;
    guard.sequenceStarted();
    for (QPushButton* b : {w.mainButton, w.dialogButton, w.strangerButton}) click(b);
    pressKey(w.mainButton, Qt::Key_Space);
    requestClose(w.main);
    requestClose(w.dialog);
    EXPECT_EQ(w.clicks[w.mainButton], 0);
    EXPECT_EQ(w.clicks[w.dialogButton], 0);
    EXPECT_EQ(w.clicks[w.strangerButton], 1);
    EXPECT_TRUE(w.main.isVisible());
    EXPECT_TRUE(w.dialog.isVisible());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // The program's own close is its own decision.
    w.dialog.close();
    EXPECT_FALSE(w.dialog.isVisible());

    running = false;
    guard.sequenceEnded();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    click(w.mainButton);
    EXPECT_EQ(w.clicks[w.mainButton], 1);
    requestClose(w.main);
    EXPECT_FALSE(w.main.isVisible());
}

TEST(DeviceSequenceGuard, AWindowTheSequenceOpensTakesInput) {
    Windows w;
    bool running = true;
    TDeviceSequenceGuard guard(w.main, [&] { return running; });
    guard.sequenceStarted();
    w.dialog.show();  // the sequence's own message

    click(w.dialogButton);
    click(w.mainButton);
    EXPECT_EQ(w.clicks[w.dialogButton], 1);
    EXPECT_EQ(w.clicks[w.mainButton], 0);
    requestClose(w.dialog);
    EXPECT_FALSE(w.dialog.isVisible());
    guard.sequenceEnded();
}

TEST(DeviceSequenceGuard, PaintAndWindowEventsPassWhileInputIsHeldOff) {
    struct Case {
        QEvent::Type type;
        bool held;
    };
    for (const Case c : {Case{QEvent::MouseButtonPress, true}, Case{QEvent::MouseButtonDblClick, true}, Case{QEvent::Wheel, true},
                         Case{QEvent::KeyPress, true}, Case{QEvent::Shortcut, true}, Case{QEvent::ContextMenu, true},
                         Case{QEvent::Paint, false}, Case{QEvent::Expose, false}, Case{QEvent::Move, false},
                         Case{QEvent::Resize, false}, Case{QEvent::Timer, false}, Case{QEvent::MouseMove, false},
                         Case{QEvent::Enter, false}}) {
        const QEvent e(c.type);
        EXPECT_EQ(TDeviceSequenceGuard::isUserInput(e), c.held) << c.type;
    }
}

namespace {

// The main window over the mouse model; the test's hand acts on it while
// Apply runs.
class MainWindowDuringApply : public ::testing::Test {
protected:
    MainWindowDuringApply() : programFolder(makeProgramFolder(true)), environment(rig.tunerEnvironment(programFolder, manualClock)) {
        environment.terminate = [this] { ++terminations; };
        // Each pause of the protocol lets the window handle its events; the
        // hand acts in the first one.
        environment.sequenceHooks.wait = [this](std::chrono::milliseconds ms) {
            rig.pauses.push_back(static_cast<int>(ms.count()));
            if (duringApply && ++sequencePauses == 1) duringApply();
            QCoreApplication::processEvents();
        };
    }
    void TearDown() override {
        window.reset();
        TkoThread::WaitForIdle();
        TkoLanguage::resetCurrentTable();
    }
    ImageButton* control(const char* name) { return window->findChild<ImageButton*>(QString::fromLatin1(name)); }

    TunerRig rig;
    QString programFolder;
    // The window's timers, never advanced unless a test moves them; outlives
    // the window.
    clock::ManualClock manualClock;
    TunerEnvironment environment;
    DialogStandIn dialog;
    std::unique_ptr<TPX740CfgMain> window;
    std::function<void()> duringApply;
    int sequencePauses = 0;
    int terminations = 0;
};

}  // namespace

TEST_F(MainWindowDuringApply, NoClickOpensAnythingUntilApplyEndsAndTheSessionClosesOnTime) {
    window = std::make_unique<TPX740CfgMain>(*rig.dm, environment);
    ASSERT_TRUE(window->FormCreate());
    window->show();
    window->pages().advanced();  // Restore light sits on that page
    SentryStandIn sentry;
    // What the later handlers of help, PRESET and the boxes would open.
    int opened = 0;
    for (const char* name : {"BSBTNHELP", "BtnLoadProfile", "BtnSet1", "Btnset9"})
        QObject::connect(control(name), &QAbstractButton::clicked, [&] { ++opened; });
    bool running = false;
    int sessionDepth = -1;
    duringApply = [&] {
        running = window->deviceSequenceRunning();
        sessionDepth = rig.model->sessionDepth();
        for (const char* name : {"BSBTNRESTOREDEFAULTS", "BSBTNHELP", "BtnLoadProfile", "BtnSet1", "Btnset9", "BSBTNCANCEL",
                                 "BSBTNCLOSE", "BSBTNMODE2", "BtnProfile3", "BSBTNRESTORELIGHT", "BSBTNOK"})
            click(control(name));
        pressKey(window.get(), Qt::Key_Escape);
        requestClose(*window);
    };
    window->state().SettingsChanged = true;
    window->koHIDEvent1DeviceArrival();  // Apply is enabled once the mouse is announced

    click(control("BSBTNAPPLY"));

    EXPECT_TRUE(running);
    EXPECT_EQ(sessionDepth, 1);
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(rig.dm->profileGroupIndex(), 0);
    EXPECT_EQ(rig.model->applyCount(), 1);
    EXPECT_EQ(rig.model->sessionDepth(), 0);
    // The session was closed by Apply's own close, the last command sent.
    ASSERT_FALSE(rig.device->sent.empty());
    EXPECT_EQ(rig.device->sent.back().code, kCommandWriteSession);
    EXPECT_EQ(rig.device->sent.back().params[0], 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Once Apply has ended, the window answers again (Reset All asks through
    // the stand-in; help, PRESET and the boxes would open real modal windows).
    dialog.answer = TFrmMessageDialog::kResultCancel;
    click(control("BSBTNRESTOREDEFAULTS"));
    EXPECT_EQ(dialog.shown.size(), 1u);
}

TEST_F(MainWindowDuringApply, TheWaitCursorShowsForTheWholeSequence) {
    window = std::make_unique<TPX740CfgMain>(*rig.dm, environment);
    ASSERT_TRUE(window->FormCreate());
    std::vector<bool> waiting;
    environment.sequenceHooks.wait = {};
    TApplySequence::Hooks hooks;
    hooks.wait = [&](std::chrono::milliseconds) {
        const QCursor* c = QGuiApplication::overrideCursor();
        waiting.push_back(c != nullptr && c->shape() == Qt::WaitCursor);
    };
    window->sequence().setHooks(hooks);
    EXPECT_EQ(window->sequence().SwitchMode(1), TApplySequence::Outcome::Done);
    ASSERT_FALSE(waiting.empty());
    EXPECT_EQ(waiting, std::vector<bool>(waiting.size(), true));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
