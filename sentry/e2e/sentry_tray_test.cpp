// Sentry as the desktop shows it: the program on a private X server whose
// tray host (trayer) docks its icon, found by the window's process and size
// and clicked with XTest as the user would. A second master device stands
// for the physical mouse, so its wheel notches are the ones the hook sees.
#include "core/store/data_module.h"
#include "emulator/server/driver_log.h"
#include "emulator/log_line.h"
#include "sentry/driver/ko_std_command.h"
#include "sentry/tests/sentry_process.h"
#include "testing/physical_input.h"
#include "testing/x_program.h"
#include "testing/xvfb_display.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QStandardPaths>

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
// Last: it undefines Xlib's names that collide with Qt's and GoogleTest's.
#include "testing/tuner_window.h"
#include "testing/x_session.h"

#include <optional>

using namespace px;
using namespace px::testing;

namespace {

const QString kShown = QStringLiteral("tray icon shown");
const QString kTuner = QStringLiteral("TPX740CfgMain");

const QRect kScreen(0, 0, 1024, 768);
// The tray host's panel along the top edge (trayer, 32 pixels high).
const QRect kTrayPanel(0, 0, 1024, 40);

void saveShot(const QImage& image, const QString& name) {
    const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name, "PNG"));
}

// A focused window that notes the wheel buttons and keys it receives.
class WatchingWindow {
public:
    explicit WatchingWindow(const QString& display) : x_(XOpenDisplay(display.toLocal8Bit().constData())) {
        window_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 300, 300, 300, 300, 0, 0, 0);
        XSelectInput(x_, window_, StructureNotifyMask | ButtonPressMask | KeyPressMask);
        XMapRaised(x_, window_);
        XEvent e;
        do XNextEvent(x_, &e);
        while (e.type != MapNotify);
        XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
        XSync(x_, False);
    }
    ~WatchingWindow() { XCloseDisplay(x_); }
    void drain() {
        XSync(x_, False);
        while (XPending(x_) > 0) {
            XEvent e;
            XNextEvent(x_, &e);
            if (e.type == ButtonPress && (e.xbutton.button == 4 || e.xbutton.button == 5)) buttons.push_back(static_cast<int>(e.xbutton.button));
            if (e.type == kXKeyPress) keys.push_back(XkbKeycodeToKeysym(x_, static_cast<KeyCode>(e.xkey.keycode), 0, 0));
        }
    }
    int buttonCount(int b) const { return static_cast<int>(std::count(buttons.begin(), buttons.end(), b)); }
    int keyCount(KeySym k) const { return static_cast<int>(std::count(keys.begin(), keys.end(), k)); }
    // True when another client holds a passive grab of `button` on the root.
    bool rootButtonGrabbed(int button) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_ButtonPress);
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XIGrabModifiers mods{static_cast<int>(XIAnyModifier), 0};
        const int failed = XIGrabButton(x_, XIAllMasterDevices, button, DefaultRootWindow(x_), kXNone, XIGrabModeAsync, XIGrabModeAsync, False, &mask, 1, &mods);
        if (failed == 0) XIUngrabButton(x_, XIAllMasterDevices, button, DefaultRootWindow(x_), 1, &mods);
        XSync(x_, False);
        return failed != 0;
    }
    std::vector<int> buttons;
    std::vector<KeySym> keys;

private:
    Display* x_;
    Window window_;
};

class SentryOnADesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        if (trayer.isEmpty()) GTEST_SKIP() << "no tray host (scripts/install-deps.sh installs trayer)";
        x = std::make_unique<XSession>(xvfb.display());
        ASSERT_TRUE(x->ok());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        tray.setProcessEnvironment(env);
        tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tray.setStandardOutputFile(QProcess::nullDevice());
        tray.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                            QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("160"),
                            QStringLiteral("--heighttype"), QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("32"),
                            QStringLiteral("--transparent"), QStringLiteral("false")});
        ASSERT_TRUE(tray.waitForStarted(10000));
        const Atom selection = XInternAtom(x->display(), "_NET_SYSTEM_TRAY_S0", False);
        ASSERT_TRUE(processEventsUntil([&] { return XGetSelectionOwner(x->display(), selection) != kXNone; }, 15000))
            << "the tray host did not come up";
    }
    void TearDown() override {
        sentry.stop();
        if (ipc::findWindow(kTuner)) ipc::postMessage(kTuner, {ipc::WM_MONITOR_EXIT, 0, 0});
        processEventsUntil([] { return !ipc::findWindow(kTuner); }, 10000);
        if (tray.state() != QProcess::NotRunning) {
            tray.kill();
            tray.waitForFinished(5000);
        }
    }

    // What Sentry runs with on this display.
    QProcessEnvironment sentryEnvironment() const {
        QProcessEnvironment env;
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The X11 platform's own libraries keep buffers to the end in a
        // sanitizer build: not leaks of ours.
        const QString asan = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
        return env;
    }
    void startSentry() {
        ASSERT_TRUE(emulatorProcess.start());
        ASSERT_TRUE(sentry.start(emulatorProcess.folder(), sentryEnvironment()));
        ASSERT_TRUE(sentry.waitForLine(kShown));
    }
    // The first window of `program` that fits, waited for.
    std::optional<XWindow> waitForWindowOf(SentryProcess& program, const std::function<bool(const QRect&)>& fits, int deadlineMs) {
        return x->waitForWindowOf(static_cast<long>(program.process().processId()), fits, deadlineMs);
    }
    // The docked icon: Sentry's small viewable window inside the tray panel.
    // Drawn.
    std::optional<XWindow> trayIcon(SentryProcess& program) {
        const auto icon = waitForWindowOf(program, [](const QRect& r) { return r.width() <= 64 && r.height() <= 64 && kTrayPanel.contains(r); }, 20000);
        if (!icon || !x->waitForDrawn(icon->rect)) return std::nullopt;
        return icon;
    }
    std::optional<XWindow> trayIcon() { return trayIcon(sentry); }
    // The menu the right button opens on the icon, drawn.
    std::optional<XWindow> openMenu(SentryProcess& program, const XWindow& icon) {
        x->click(icon.rect.center(), 3);
        auto menu = waitForWindowOf(program, [](const QRect& r) { return r.width() > 40 && r.height() > 30 && kScreen.contains(r); }, 10000);
        if (!menu || !x->waitForDrawn(menu->rect)) return std::nullopt;
        return menu;
    }
    QImage grab(const QRect& area) { return x->grab(area).value_or(QImage()); }
    // Tuner's main window (Sentry started it, so its process id is not
    // known here), drawn; with `applyEnabled`, once it has seen the mouse.
    std::optional<XWindow> tunerWindow(bool applyEnabled = false) {
        const std::optional<QRect> shown = waitForTunerWindow(*x, applyEnabled);
        if (!shown) return std::nullopt;
        return x->topmost([&](const QRect& r) { return r == *shown; });
    }

    XvfbDisplay xvfb;
    QProcess tray;
    std::unique_ptr<XSession> x;
    px::testing::EmulatorProcess emulatorProcess;
    SentryProcess sentry;
};

}  // namespace

TEST_F(SentryOnADesktop, TheIconDocksAClickBringsTunerForwardAndExitEndsBoth) {
    startSentry();
    const auto icon = trayIcon();
    ASSERT_TRUE(icon) << "Sentry's icon did not dock";
    const QRect area = QRect(icon->rect.right() - 150, 0, 160, std::max(40, icon->rect.bottom() + 8));
    const QImage shot = grab(area);
    saveShot(shot, QStringLiteral("sentry-tray-icon.png"));
    const QImage iconImage = grab(icon->rect);
    EXPECT_NE(iconImage.pixel(iconImage.width() / 2, iconImage.height() / 2), shot.pixel(2, 2)) << "the icon is blank";

    // A click starts Tuner (it did not run).
    EXPECT_FALSE(ipc::findWindow(kTuner));
    x->click(icon->rect.center());
    auto tuner = tunerWindow();
    ASSERT_TRUE(tuner) << "no Tuner window after the click";
    ASSERT_TRUE(processEventsUntil([&] { return ipc::findWindow(kTuner); }, 15000));
    saveShot(grab(kScreen), QStringLiteral("sentry-tray-and-tuner.png"));

    // Another window over Tuner; a click brings Tuner forward again.
    Display* d = x->display();
    Window cover = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 150, 700, 500, 0, 0, 0x808080);
    XMapRaised(d, cover);
    XSync(d, False);
    ASSERT_TRUE(processEventsUntil([&] { return x->stackingIndex(cover) > x->stackingIndex(tuner->id); }));
    x->click(icon->rect.center());
    ASSERT_TRUE(processEventsUntil([&] { return x->stackingIndex(tuner->id) > x->stackingIndex(cover); }, 10000))
        << "Sentry said:\n" << sentry.log().toStdString();
    XDestroyWindow(d, cover);
    XSync(d, False);

    // The right button opens the menu; its lower item is Exit (About is hidden).
    const auto menu = openMenu(sentry, *icon);
    ASSERT_TRUE(menu);
    saveShot(grab(menu->rect), QStringLiteral("sentry-tray-menu-0409.png"));
    x->click(QPoint(menu->rect.center().x(), menu->rect.top() + menu->rect.height() * 3 / 4));
    ASSERT_TRUE(sentry.waitForEnd());
    EXPECT_EQ(sentry.process().exitCode(), 0);
    ASSERT_TRUE(processEventsUntil([&] { return !ipc::findWindow(kTuner); }, 15000));
    const auto log = emulator::readDriverLog(emulatorProcess.folder() + QStringLiteral("/driver.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().code, IOCTL_SET_CPI_UNIT);
    EXPECT_EQ(log.back().bytes.at(2), 0);  // NeedApplyNewCPI
}

TEST_F(SentryOnADesktop, ApplyInTunerIsFollowedInsideTunersSession) {
    startSentry();
    const auto icon = trayIcon();
    ASSERT_TRUE(icon);
    x->click(icon->rect.center());
    // Tuner's start-up has run: its Apply button is enabled.
    const auto tuner = tunerWindow(true);
    ASSERT_TRUE(tuner);
    const std::size_t unitsBefore = emulator::readDriverLog(emulatorProcess.folder() + QStringLiteral("/driver.log")).size();
    x->click(tuner->rect.topLeft() + QPoint(536 + 46, 614 + 15));  // Apply

    // Every request comes on a connection of its own, so the sessions are
    // told apart by their nesting: Tuner's Apply session is the outer one
    // with the block writes, Sentry's level read the one inside it.
    const QString emulatorLog = emulatorProcess.folder() + QStringLiteral("/emulator.log");
    struct Session {
        std::int64_t open = 0, close = 0;
        int depth = 0;
        bool writes = false;
    };
    auto sessions = [&] {
        std::vector<Session> closed;
        std::vector<Session> open;
        for (const auto& l : emulator::readLog(emulatorLog)) {
            if (!l.toDevice || l.input || l.bytes.size() < 3) continue;
            if (l.bytes[1] == 2 && !open.empty()) open.back().writes = true;
            if (l.bytes[1] != 6) continue;
            if (l.bytes[2] == 0) open.push_back({l.timeUs, 0, static_cast<int>(open.size()), false});
            if (l.bytes[2] == 1 && !open.empty()) {
                open.back().close = l.timeUs;
                closed.push_back(open.back());
                open.pop_back();
            }
        }
        return closed;
    };
    auto applySession = [&]() -> std::optional<Session> {
        for (const auto& s : sessions())
            if (s.depth == 0 && s.writes) return s;
        return std::nullopt;
    };
    ASSERT_TRUE(processEventsUntil([&] { return applySession().has_value(); }, 20000)) << "no Apply session";
    const Session apply = *applySession();
    std::optional<Session> inner;
    for (const auto& s : sessions())
        if (s.depth == 1 && s.open > apply.open && s.close < apply.close) inner = s;
    ASSERT_TRUE(inner) << "Sentry's session did not run inside Tuner's";
    const auto units = emulator::readDriverLog(emulatorProcess.folder() + QStringLiteral("/driver.log"));
    ASSERT_GT(units.size(), unitsBefore);
    bool sentInside = false;
    for (std::size_t i = unitsBefore; i < units.size(); ++i)
        sentInside |= units[i].code == IOCTL_SET_CPI_UNIT && units[i].timeUs > inner->close && units[i].timeUs < apply.close;
    EXPECT_TRUE(sentInside) << "the record was not resent inside Tuner's session";
}

TEST_F(SentryOnADesktop, WheelUpRemappedToVolumeUpTurnsEachNotchIntoTheKey) {
    {
        TDM tunerSide;  // as Tuner stores it: wheel up -> volume up
        auto wheel = tunerSide.currentProfileInfo().view().configInfo().vWheelButtonFuncInfo(0);
        wheel.setKind(1);
        wheel.setFunctionId(2);
        ASSERT_TRUE(tunerSide.SaveCurrentProfileInfoToRegistry());
    }
    startSentry();
    WatchingWindow window(xvfb.display());
    ASSERT_TRUE(processEventsUntil([&] { return window.rootButtonGrabbed(4); }, 10000)) << "no hook on wheel up";
    PhysicalInput mouse(xvfb.display());
    ASSERT_TRUE(mouse.ok());
    mouse.moveTo(QPoint(450, 450));
    // Each notch turned into its key before the next comes.
    for (int i = 0; i < 3; ++i) {
        mouse.notch(4);
        EXPECT_TRUE(processEventsUntil([&] {
            window.drain();
            return window.keyCount(XF86XK_AudioRaiseVolume) >= i + 1;
        })) << "notch " << i;
    }
    mouse.notch(5);
    ASSERT_TRUE(processEventsUntil(
        [&] {
            window.drain();
            return window.keyCount(XF86XK_AudioRaiseVolume) >= 3 && window.buttonCount(5) >= 1;
        },
        10000));
    // A key or scroll too many would come with the others: the window is
    // watched that much longer (nothing to wait for, only what must not come).
    processEventsUntil(
        [&] {
            window.drain();
            return window.keyCount(XF86XK_AudioRaiseVolume) > 3 || window.buttonCount(4) > 0 || window.buttonCount(5) > 1;
        },
        300);
    EXPECT_EQ(window.keyCount(XF86XK_AudioRaiseVolume), 3);
    EXPECT_EQ(window.buttonCount(4), 0);  // no scroll up reached the window
    EXPECT_EQ(window.buttonCount(5), 1);  // wheel down works natively
}

TEST_F(SentryOnADesktop, TheDefaultProfileInstallsNoHookAtAll) {
    startSentry();
    WatchingWindow window(xvfb.display());
    // Sentry's start-up is over once its docked icon answers.
    const auto icon = trayIcon();
    ASSERT_TRUE(icon);
    ASSERT_TRUE(x->waitForHandled(icon->id));
    EXPECT_FALSE(window.rootButtonGrabbed(4));
    EXPECT_FALSE(window.rootButtonGrabbed(5));
    PhysicalInput mouse(xvfb.display());
    ASSERT_TRUE(mouse.ok());
    mouse.moveTo(QPoint(450, 450));
    mouse.notch(4);
    mouse.notch(5);
    ASSERT_TRUE(processEventsUntil(
        [&] {
            window.drain();
            return window.buttonCount(4) == 1 && window.buttonCount(5) == 1;
        },
        10000));
}

TEST_F(SentryOnADesktop, TheMenuSpeaksTheStoredLanguage) {
    ASSERT_TRUE(emulatorProcess.start());
    std::vector<QImage> menus;
    for (const int position : {1, 2}) {
        {
            TDM stored;
            stored.allProfileSettingInfo().view().setCurrentLanguage(position);
            ASSERT_TRUE(stored.SaveBackAllProfileSettingInfo());
        }
        SentryProcess one;
        ASSERT_TRUE(one.start(emulatorProcess.folder(), sentryEnvironment()));
        ASSERT_TRUE(one.waitForLine(kShown));
        const auto icon = trayIcon(one);
        ASSERT_TRUE(icon);
        const auto menu = openMenu(one, *icon);
        ASSERT_TRUE(menu);
        menus.push_back(grab(menu->rect));
        saveShot(menus.back(), QStringLiteral("sentry-tray-menu-%1.png").arg(position == 1 ? QStringLiteral("0804") : QStringLiteral("0404")));
        one.terminate();
        ASSERT_TRUE(one.waitForEnd());
    }
    // The two Chinese menus differ (their "Exit" texts do), so neither fell back to English.
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_NE(menus[0], menus[1]);
}

// The pointer resting on the icon shows its tip, the program's title, in the
// skin's dark look as Tuner's tips are, in each language of the table.
TEST_F(SentryOnADesktop, TheIconsTipIsDrawnInTheSkinInEveryLanguage) {
    ASSERT_TRUE(emulatorProcess.start());
    for (const auto& [position, id] : {std::pair{0, "0409"}, std::pair{1, "0804"}, std::pair{2, "0404"}}) {
        SCOPED_TRACE(id);
        {
            TDM stored;
            stored.allProfileSettingInfo().view().setCurrentLanguage(position);
            ASSERT_TRUE(stored.SaveBackAllProfileSettingInfo());
        }
        SentryProcess one;
        ASSERT_TRUE(one.start(emulatorProcess.folder(), sentryEnvironment()));
        ASSERT_TRUE(one.waitForLine(kShown));
        const auto icon = trayIcon(one);
        ASSERT_TRUE(icon);
        x->moveTo(QPoint(500, 500));
        x->moveTo(icon->rect.center());
        // Wider than any icon, one line high.
        const auto tip = waitForWindowOf(one, [](const QRect& r) { return r.width() > 64 && r.height() < 50 && kScreen.contains(r); }, 15000);
        ASSERT_TRUE(tip) << "no tip over the icon";
        const std::optional<QImage> shot = x->waitForDrawn(tip->rect);
        ASSERT_TRUE(shot.has_value());
        saveShot(*shot, QStringLiteral("sentry-tray-tip-%1.png").arg(QLatin1String(id)));
        // The skin's dark ground, not Qt's pale yellow, with light letters on it.
        EXPECT_LT(qGray(shot->pixel(2, 2)), 96);
        int light = 0;
        for (int y = 0; y < shot->height(); ++y)
            for (int x = 4; x < shot->width() - 4; ++x) light += qGray(shot->pixel(x, y)) > 160 ? 1 : 0;
        EXPECT_GT(light, 20);
        one.terminate();
        ASSERT_TRUE(one.waitForEnd());
    }
}
