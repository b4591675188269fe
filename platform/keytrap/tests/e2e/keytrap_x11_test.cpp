// The hook library on a display server of the test's own (Xvfb), driven
// through the hook component as the programs drive it. A second master
// device with its own test devices stands for the physical mouse and
// keyboard; input sent through the core pointer and keyboard is synthetic.

#include "core/services/key_trap.h"

#include "testing/physical_input.h"
#include "testing/sandbox.h"
#include "testing/xvfb_display.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPoint>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <linux/input-event-codes.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace px {
namespace {

namespace kt = px::keytrap;

template <class Pred>
bool spinUntil(Pred done, int limitMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

testing::XvfbDisplay* server = nullptr;
std::string previousDisplay;

// A protocol error of a test client fails the test instead of ending the
// process (Xlib's default).
int onXError(Display*, XErrorEvent* e) {
    ADD_FAILURE() << "X error " << int(e->error_code) << " request " << int(e->request_code) << "."
                  << int(e->minor_code);
    return 0;
}

// A client of the display: a window, a rival, a typist.
// Its own connection rather than the shared X session's: it speaks XInput
// 2.2, and an X error fails the test (the session's connections let errors
// pass, for windows of other processes that go at any moment).
class Client {
public:
    Client() : dpy_(XOpenDisplay(nullptr)) {
        if (dpy_ == nullptr) return;
        int major = 2, minor = 2;
        XIQueryVersion(dpy_, &major, &minor);
    }
    ~Client() {
        if (dpy_ != nullptr) XCloseDisplay(dpy_);
    }
    Display* dpy() const { return dpy_; }
    Window root() const { return DefaultRootWindow(dpy_); }

private:
    Display* dpy_;
};

// A window under both pointers that counts the wheel buttons it receives.
class CountingWindow : public Client {
public:
    CountingWindow() {
        window_ = XCreateSimpleWindow(dpy(), root(), 0, 0, 400, 400, 0, 0, 0);
        XSelectInput(dpy(), window_, StructureNotifyMask);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_ButtonPress);
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XISelectEvents(dpy(), window_, &mask, 1);
        XMapWindow(dpy(), window_);
        XEvent event;
        do XNextEvent(dpy(), &event);
        while (event.type != MapNotify);
        int opcode = 0, ev = 0, err = 0;
        XQueryExtension(dpy(), "XInputExtension", &opcode, &ev, &err);
        opcode_ = opcode;
    }
    void drain() {
        XSync(dpy(), False);
        while (XPending(dpy()) > 0) {
            XEvent event;
            XNextEvent(dpy(), &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type == GenericEvent && cookie->extension == opcode_ && XGetEventData(dpy(), cookie)) {
                const auto* e = static_cast<const XIDeviceEvent*>(cookie->data);
                if (cookie->evtype == XI_ButtonPress && e->detail >= 4 && e->detail <= 5) buttons.push_back(e->detail);
                XFreeEventData(dpy(), cookie);
            }
        }
    }
    int count(int button) const {
        int n = 0;
        for (int b : buttons) n += b == button;
        return n;
    }
    std::vector<int> buttons;

private:
    Window window_ = 0;
    int opcode_ = 0;
};


class KeyTrapX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (const char* d = std::getenv("DISPLAY")) previousDisplay = d;
        XSetErrorHandler(onXError);
        server = new testing::XvfbDisplay;
        ASSERT_TRUE(server->start()) << "could not start Xvfb (scripts/install-deps.sh installs it)";
        setenv("DISPLAY", server->display().toLocal8Bit().constData(), 1);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
        if (previousDisplay.empty()) unsetenv("DISPLAY");
        else setenv("DISPLAY", previousDisplay.c_str(), 1);
    }
    void SetUp() override {
        ASSERT_NE(server, nullptr);
        TKeyTrap::setLibraryFolder(testing::programDir());
    }
    void TearDown() override { TKeyTrap::setLibraryFolder(QString()); }
};

TEST_F(KeyTrapX11Test, SwallowedWheelNotchesAreReplacedByInjectedOnes) {
    TKeyTrap trap;
    ASSERT_TRUE(trap.DLLLoaded());
    testing::PhysicalInput physical;
    ASSERT_TRUE(physical.ok());
    CountingWindow window;
    physical.moveTo(QPoint(100, 100));

    int hooked = 0;
    trap.AddMouseHookObject({TMouseButtons::WHEELDOWN, mouseStateBit(TMouseButtonStates::MOUSEWHEEL),
                             TMouseButtons::BUTTON_NONE, TMouseStatesToHook::HOOK_DOWN});
    trap.OnHookMouseButton = [&](TMouseButtons button, int state, bool& blocked) {
        EXPECT_EQ(button, TMouseButtons::WHEELDOWN);
        EXPECT_EQ(state, 1);
        ++hooked;
        blocked = true;
        // As the monitor does: the replacement is sent after the hook returns.
        QMetaObject::invokeMethod(
            &trap, [&trap] { EXPECT_TRUE(trap.SendMouseWheel(kt::kWheelDelta)); }, Qt::QueuedConnection);
    };
    ASSERT_TRUE(trap.StartHookMouse());

    physical.notch(5, 3);
    ASSERT_TRUE(spinUntil([&] {
        window.drain();
        return window.count(4) >= 3;
    }));
    QCoreApplication::processEvents();
    window.drain();
    EXPECT_EQ(hooked, 3);  // the injected notches passed the hook untouched
    EXPECT_EQ(window.count(4), 3);
    EXPECT_EQ(window.count(5), 0);

    // Notches the hook objects do not name pass at once.
    physical.notch(4, 1);
    ASSERT_TRUE(spinUntil([&] {
        window.drain();
        return window.count(4) >= 4;
    }));

    // Without the hook every notch reaches the window and nothing calls back.
    trap.StopHookMouse();
    physical.notch(5, 2);
    ASSERT_TRUE(spinUntil([&] {
        window.drain();
        return window.count(5) >= 2;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(hooked, 3);
}

TEST_F(KeyTrapX11Test, AnUnansweredNotchPassesAfterItsWait) {
    TKeyTrap trap;
    testing::PhysicalInput physical;
    ASSERT_TRUE(physical.ok());
    CountingWindow window;
    physical.moveTo(QPoint(100, 100));
    int hooked = 0;
    trap.AddMouseHookObject({TMouseButtons::WHEELUP, mouseStateBit(TMouseButtonStates::MOUSEWHEEL),
                             TMouseButtons::BUTTON_NONE, TMouseStatesToHook::HOOK_DOWN});
    trap.OnHookMouseButton = [&](TMouseButtons, int, bool& blocked) {
        ++hooked;
        blocked = true;
    };
    ASSERT_TRUE(trap.StartHookMouse());
    // The event loop does not run while the notch waits for its verdict.
    physical.notch(4, 1);
    QElapsedTimer waited;
    waited.start();
    do {
        window.drain();
    } while (window.count(4) == 0 && waited.elapsed() < 10000);
    EXPECT_EQ(window.count(4), 1);
    // The callback never hears of a notch that has passed already.
    QCoreApplication::processEvents();
    EXPECT_EQ(hooked, 0);
    trap.StopHookMouse();
}

TEST_F(KeyTrapX11Test, RecordingGrabsTheKeyboardUntilItStops) {
    TKeyTrap trap;
    std::vector<std::pair<int, int>> recorded;  // key, state
    trap.OnRecordKeyboardMacroKeyEx = [&](int, int key, int state, int, double, std::uint32_t, const QString&,
                                          const QString&, const TMacroKeyList&) { recorded.emplace_back(key, state); };
    Client rival;
    ASSERT_TRUE(trap.RecordKeyboardMacroKeyEx());
    EXPECT_EQ(XGrabKeyboard(rival.dpy(), rival.root(), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              AlreadyGrabbed);

    // Keys still reach the recorder while the keyboard is grabbed.
    EXPECT_TRUE(trap.SendKey('A', false, false));
    EXPECT_TRUE(trap.SendKey('A', false, true));
    ASSERT_TRUE(spinUntil([&] { return recorded.size() == 2; }));
    EXPECT_EQ(recorded[0], std::make_pair(int('A'), 1));
    EXPECT_EQ(recorded[1], std::make_pair(int('A'), 0));

    trap.StopRecordKeyboardMacroKeyEx();
    EXPECT_EQ(XGrabKeyboard(rival.dpy(), rival.root(), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XUngrabKeyboard(rival.dpy(), CurrentTime);
    XSync(rival.dpy(), False);

    // The single-key recorder only watches: the keyboard stays free.
    ASSERT_TRUE(trap.RecordKeyboardSingleKey());
    EXPECT_EQ(XGrabKeyboard(rival.dpy(), rival.root(), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XUngrabKeyboard(rival.dpy(), CurrentTime);
    XSync(rival.dpy(), False);
    trap.StopRecordKeyboardSingleKey();
}

// A key the server took before Stop was pressed belongs to the recording,
// even when Stop comes before the key's delivery has had its turn.
TEST_F(KeyTrapX11Test, StoppingARecordingKeepsTheKeysTheServerTookBeforeIt) {
    TKeyTrap trap;
    trap.OnRecordKeyboardMacroKeyEx = [](int, int, int, int, double, std::uint32_t, const QString&, const QString&,
                                         const TMacroKeyList&) {};
    TMacroKeyList stopped;
    trap.OnStopRecordKeyboardMacroKey = [&](const TMacroKeyList& list) { stopped = list; };
    Client typist;
    ASSERT_TRUE(trap.RecordKeyboardMacroKeyEx());
    XTestFakeKeyEvent(typist.dpy(), KEY_A + 8, True, CurrentTime);
    XTestFakeKeyEvent(typist.dpy(), KEY_A + 8, False, CurrentTime);
    XSync(typist.dpy(), False);
    // Stop at once, as a click that arrives with the last key does.
    trap.StopRecordKeyboardMacroKeyEx();
    std::vector<std::pair<int, int>> keys;  // key, state
    for (const TMACROKEYHOOK& e : stopped)
        if (e.nKeyType == kMacroEntryKey) keys.emplace_back(e.nKeyValue, e.nKeyState);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], std::make_pair(int('A'), 1));
    EXPECT_EQ(keys[1], std::make_pair(int('A'), 0));
    // Nothing of the recording is delivered after its stop.
    stopped.clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(stopped.empty());
}

TEST_F(KeyTrapX11Test, AKeyboardHeldByAnotherClientFailsTheRecorder) {
    Client rival;
    ASSERT_EQ(XGrabKeyboard(rival.dpy(), rival.root(), False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XSync(rival.dpy(), False);
    TKeyTrap trap;
    EXPECT_FALSE(trap.RecordKeyboardComboKey());
    XUngrabKeyboard(rival.dpy(), CurrentTime);
    XSync(rival.dpy(), False);
    EXPECT_TRUE(trap.RecordKeyboardComboKey());
    trap.StopRecordKeyboardComboKey();

    // Likewise a wheel button that another client has taken.
    XIGrabModifiers modifiers{static_cast<int>(XIAnyModifier), 0};
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_ButtonPress);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    ASSERT_EQ(XIGrabButton(rival.dpy(), XIAllMasterDevices, 5, rival.root(), None, XIGrabModeAsync, XIGrabModeAsync,
                           False, &mask, 1, &modifiers),
              0);
    XSync(rival.dpy(), False);
    EXPECT_FALSE(trap.StartHookMouse());
    XIUngrabButton(rival.dpy(), XIAllMasterDevices, 5, rival.root(), 1, &modifiers);
    XSync(rival.dpy(), False);
    EXPECT_TRUE(trap.StartHookMouse());
    trap.StopHookMouse();
}

TEST_F(KeyTrapX11Test, TypedKeysReachTheSingleKeyRecorderWithCodeAndFlag) {
    TKeyTrap trap;
    struct Seen {
        int key, state, extended;
        QString name;
    };
    std::vector<Seen> seen;
    trap.OnRecordKeyboardSingleKey = [&](int key, std::uint32_t, int state, int extended, const QString& name, bool&) {
        seen.push_back({key, state, extended, name});
    };
    ASSERT_TRUE(trap.RecordKeyboardSingleKey());
    Client typist;  // synthetic input through the core keyboard
    auto type = [&](unsigned evdev) {
        XTestFakeKeyEvent(typist.dpy(), evdev + 8, True, CurrentTime);
        XTestFakeKeyEvent(typist.dpy(), evdev + 8, False, CurrentTime);
        XSync(typist.dpy(), False);
    };
    type(KEY_RIGHT);
    type(KEY_KP1);  // NumLock is off
    type(KEY_NUMLOCK);
    type(KEY_KP1);
    type(KEY_NUMLOCK);
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 10; }));
    EXPECT_EQ(seen[0].key, 0x27);
    EXPECT_EQ(seen[0].extended, 1);
    EXPECT_EQ(seen[0].state, 1);
    EXPECT_EQ(seen[0].name, QStringLiteral("RIGHT ARROW"));
    EXPECT_EQ(seen[1].state, 0);
    EXPECT_EQ(seen[2].key, 0x23);
    EXPECT_EQ(seen[2].extended, 0);
    EXPECT_EQ(seen[4].key, 0x90);
    EXPECT_EQ(seen[4].extended, 1);
    EXPECT_EQ(seen[6].key, 0x61);
    EXPECT_EQ(seen[6].name, QStringLiteral("NUMPAD 1"));

    // The library's own synthetic keys come back with the same code.
    seen.clear();
    EXPECT_TRUE(trap.SendKey(0x0D, true, false));
    EXPECT_TRUE(trap.SendKey(0x0D, true, true));
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0].key, 0x0D);
    EXPECT_EQ(seen[0].extended, 1);  // keypad Enter

    trap.StopRecordKeyboardSingleKey();
    type(KEY_A);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(KeyTrapX11Test, HeldPhysicalKeysRepeatIntoACombination) {
    Client settings;
    // Short repeats keep the test quick; the server is ours.
    XkbSetAutoRepeatRate(settings.dpy(), XkbUseCoreKbd, 60, 20);
    XSync(settings.dpy(), False);

    TKeyTrap trap;
    std::vector<std::pair<int, QString>> combos;  // modifier, text
    trap.OnRecordKeyboardComboKey = [&](int, int, int, int, int modifier, const QString& text) {
        combos.emplace_back(modifier, text);
    };
    ASSERT_TRUE(trap.RecordKeyboardComboKey());
    testing::PhysicalInput physical;
    ASSERT_TRUE(physical.ok());
    physical.key(KEY_LEFTCTRL, true);
    physical.key(KEY_A, true);
    // A held key repeats, so B pressed long after A's press still pairs.
    ASSERT_TRUE(spinUntil([&] { return combos.size() >= 3; }));
    physical.key(KEY_B, true);
    physical.key(KEY_B, false);
    physical.key(KEY_A, false);
    physical.key(KEY_LEFTCTRL, false);
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& c : combos)
            if (c.second == QStringLiteral("Ctrl+A+B")) return true;
        return false;
    }));
    EXPECT_EQ(combos.front(), std::make_pair(2, QStringLiteral("Ctrl+A")));
    trap.StopRecordKeyboardComboKey();
    XkbSetAutoRepeatRate(settings.dpy(), XkbUseCoreKbd, 660, 40);
    XSync(settings.dpy(), False);
}

TEST_F(KeyTrapX11Test, WithoutADisplayTheHooksFailAndTheServerMayGoAway) {
    TKeyTrap trap;
    ASSERT_TRUE(trap.DLLLoaded());
    {
        // No server behind this display.
        setenv("DISPLAY", ":4095", 1);
        EXPECT_FALSE(trap.RecordKeyboardSingleKey());
        EXPECT_FALSE(trap.StartHookMouse());
    }
    {
        // A server that ends while the hooks hold it takes nothing down.
        auto doomed = std::make_unique<testing::XvfbDisplay>();
        ASSERT_TRUE(doomed->start());
        setenv("DISPLAY", doomed->display().toLocal8Bit().constData(), 1);
        ASSERT_TRUE(trap.RecordKeyboardSingleKey());
        ASSERT_TRUE(trap.StartHookMouse());
        doomed.reset();
        QCoreApplication::processEvents();
        trap.StopHookMouse();
        trap.StopRecordKeyboardSingleKey();
        // The freed display number may already serve another test's server,
        // so ask again where no server can be: the dead connection is not
        // reused.
        setenv("DISPLAY", ":4095", 1);
        EXPECT_FALSE(trap.RecordKeyboardSingleKey());
    }
    setenv("DISPLAY", server->display().toLocal8Bit().constData(), 1);
    EXPECT_TRUE(trap.RecordKeyboardSingleKey());
    EXPECT_TRUE(trap.SendMouseWheel(120));
    trap.StopRecordKeyboardSingleKey();
}

}  // namespace
}  // namespace px
