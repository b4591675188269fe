// The window keeps answering while Apply runs. Tuner runs on a private X
// server against the emulator process; Apply is clicked as a user would,
// and the test, standing in for the window manager, pings the window with
// _NET_WM_PING the whole time. Every ping sent while the mouse's write
// session was open must come back, and none may wait long: the longest
// round trip is reported and held to a bound well under the protocol's
// 100 ms pause, which a window that slept through its pauses would exceed.
#include "emulator/log_line.h"
#include "emulator/tests/emulator_process.h"
#include "platform/ipc/window_messages.h"
#include "testing/sandbox.h"
#include "tuner/e2e/x_program.h"
#include "tuner/e2e/xvfb_display.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>

#include "testing/x_display.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/select.h>

namespace {

std::int64_t nowUs() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

// The viewable top-level window of Tuner's size.
Window findTuner(Display* x) {
    Window root = DefaultRootWindow(x);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(x, root, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(x, children[i], &a) != 0 && a.map_state == IsViewable && a.width == 850 && a.height == 655)
            found = children[i];
    }
    if (children != nullptr) XFree(children);
    return found;
}

struct Ping {
    std::int64_t sentUs = 0;
    std::int64_t roundTripUs = -1;  // -1: no answer
};

// One _NET_WM_PING, answered (as the protocol says) by a copy sent to the
// root window. The test's own event loop runs meanwhile: it hosts the
// stand-in Sentry that Apply sends its message to.
Ping ping(Display* x, Window window, long serial) {
    const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
    const Atom netWmPing = XInternAtom(x, "_NET_WM_PING", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(netWmPing);
    e.xclient.data.l[1] = serial;
    e.xclient.data.l[2] = static_cast<long>(window);
    Ping p;
    p.sentUs = nowUs();
    XSendEvent(x, window, False, NoEventMask, &e);
    XFlush(x);
    while (nowUs() - p.sentUs < 1000000) {
        while (XPending(x) > 0) {
            XEvent r;
            XNextEvent(x, &r);
            if (r.type == ClientMessage && static_cast<Atom>(r.xclient.data.l[0]) == netWmPing && r.xclient.data.l[1] == serial) {
                p.roundTripUs = nowUs() - p.sentUs;
                return p;
            }
        }
        QCoreApplication::processEvents();
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(x), &fds);
        timeval tv{0, 500};
        select(ConnectionNumber(x) + 1, &fds, nullptr, nullptr, &tv);
    }
    return p;
}

}  // namespace

TEST(TunerOnAnXServer, TheWindowAnswersTheWindowManagersPingAllThroughApply) {
    px::testing::XvfbDisplay xvfb;
    if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
    px::emulator::testing::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.start());
    px::ipc::Endpoint sentry(QStringLiteral("TPX740MonMain"));
    ASSERT_TRUE(sentry.listen());

    QProcess tuner;
    tuner.setProcessEnvironment(px::testing::xProgramEnvironment(xvfb.display(), emulator.folder()));
    tuner.setProcessChannelMode(QProcess::ForwardedChannels);
    tuner.start(px::testing::programDir() + QStringLiteral("/Tuner"), QStringList());
    ASSERT_TRUE(tuner.waitForStarted(10000));

    Display* x = px::testing::openTestDisplay(xvfb.display());
    ASSERT_NE(x, nullptr);
    XSelectInput(x, DefaultRootWindow(x), StructureNotifyMask | SubstructureNotifyMask);
    Window window = 0;
    px::emulator::testing::processEventsUntil([&] { return (window = findTuner(x)) != 0; }, 30000);
    ASSERT_NE(window, 0u);
    // Apply is enabled once the mouse has been announced.
    px::emulator::testing::processEventsUntil([] { return false; }, 2500);
    ASSERT_GE(ping(x, window, 1).roundTripUs, 0);

    XWindowAttributes a;
    XGetWindowAttributes(x, window, &a);
    const std::int64_t clickedUs = nowUs();
    XTestFakeMotionEvent(x, DefaultScreen(x), a.x + 536 + 46, a.y + 614 + 15, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XFlush(x);

    std::vector<Ping> pings;
    long serial = 100;
    while (nowUs() - clickedUs < 2500000) pings.push_back(ping(x, window, ++serial));
    XCloseDisplay(x);
    px::ipc::postMessage(QStringLiteral("TPX740CfgMain"), {px::ipc::WM_MONITOR_EXIT, 0, 0});
    px::emulator::testing::processEventsUntil([&] { return tuner.state() == QProcess::NotRunning; }, 15000);
    if (tuner.state() != QProcess::NotRunning) tuner.kill();

    // The write session as the mouse saw it.
    std::int64_t openUs = 0;
    std::int64_t closeUs = 0;
    for (const auto& line : px::emulator::readLog(emulator.folder() + QStringLiteral("/emulator.log"))) {
        if (line.timeUs < clickedUs || !line.toDevice || line.input || line.bytes.size() < 3 || line.bytes[1] != 6) continue;
        if (line.bytes[2] == 0 && openUs == 0) openUs = line.timeUs;
        if (line.bytes[2] == 1) closeUs = line.timeUs;
    }
    ASSERT_GT(openUs, 0) << "Apply did not run";
    ASSERT_GT(closeUs, openUs);

    int during = 0;
    std::int64_t longest = 0;
    for (const Ping& p : pings) {
        if (p.sentUs < openUs || p.sentUs > closeUs) continue;
        ++during;
        EXPECT_GE(p.roundTripUs, 0) << "a ping sent " << (p.sentUs - openUs) / 1000 << " ms into Apply was not answered";
        longest = std::max(longest, p.roundTripUs);
    }
    std::printf("Apply's write session: %.0f ms, %d pings, longest round trip %.1f ms\n", (closeUs - openUs) / 1000.0, during,
                longest / 1000.0);
    RecordProperty("longest_ping_round_trip_us", static_cast<int>(longest));
    EXPECT_GE(during, 5);
    EXPECT_LT(longest, 90000);
}
