// The window keeps answering while Apply runs. Tuner runs on a private X
// server against the emulator process; Apply is clicked as a user would,
// and the test, standing in for the window manager, pings the window with
// _NET_WM_PING the whole time. Every ping sent while the mouse's write
// session was open must come back, and pings must come back while the
// session is still open: a window that slept through Apply's pauses would
// answer them all only once the session had closed. How fast it answers is
// measured by tuner/bench/ping/apply_ping_bench.cpp, not asserted here.
#include "emulator/log_line.h"
#include "emulator/process/emulator_process.h"
#include "platform/ipc/window_messages.h"
#include "testing/sandbox.h"
#include "testing/x_program.h"
#include "testing/xvfb_display.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include "tuner/e2e/tuner_process.h"
#include "testing/wm_ping.h"  // its Qt headers before Xlib
#include "testing/x_session.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using px::testing::nowUs;

namespace {

// A ping unanswered this long is not answered at all: far beyond any pause of
// Apply's, so that a slow machine does not pass for a window that stopped.
constexpr std::int64_t kPatienceUs = 20000000;

}  // namespace

TEST(TunerOnAnXServer, TheWindowAnswersTheWindowManagersPingAllThroughApply) {
    px::testing::XvfbDisplay xvfb;
    if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
    px::testing::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.start());
    px::ipc::Endpoint sentry(QStringLiteral("TPX740MonMain"));
    ASSERT_TRUE(sentry.listen());

    QProcess tuner;
    tuner.setProcessEnvironment(px::testing::xProgramEnvironment(xvfb.display(), emulator.folder()));
    tuner.setProcessChannelMode(QProcess::ForwardedChannels);
    tuner.start(px::testing::programDir() + QStringLiteral("/Tuner"), QStringList());
    ASSERT_TRUE(tuner.waitForStarted(10000));

    std::vector<px::testing::WmPing> pings;
    std::int64_t clickedUs = 0;
    {
        px::testing::XSession session(xvfb.display());
        ASSERT_TRUE(session.ok());
        Display* x = session.display();
        XSelectInput(x, DefaultRootWindow(x), StructureNotifyMask | SubstructureNotifyMask);
        // Apply is enabled once the mouse has been announced.
        const std::optional<QRect> shown = px::testing::waitForTunerWindow(session, true);
        ASSERT_TRUE(shown.has_value());
        const Window window = px::testing::findTunerWindow(x);
        ASSERT_NE(window, 0u);
        ASSERT_GE(px::testing::pingWindow(x, window, 1, kPatienceUs).roundTripUs, 0);

        clickedUs = nowUs();
        session.click(shown->topLeft() + QPoint(536 + 46, 614 + 15));
        // Pings, one after the other, until the mouse has taken Apply and
        // its write session has closed.
        const auto applied = [&] {
            const QString status = emulator.control(QStringLiteral("status"));
            return status.contains(QStringLiteral("applies=1")) && status.contains(QStringLiteral("session=0"));
        };
        long serial = 100;
        while (!applied() && nowUs() - clickedUs < 60000000) pings.push_back(px::testing::pingWindow(x, window, ++serial, kPatienceUs));
        // One more, after the session.
        pings.push_back(px::testing::pingWindow(x, window, ++serial, kPatienceUs));
    }
    px::ipc::postMessage(QStringLiteral("TPX740CfgMain"), {px::ipc::WM_MONITOR_EXIT, 0, 0});
    px::testing::processEventsUntil([&] { return tuner.state() == QProcess::NotRunning; }, 15000);
    if (tuner.state() != QProcess::NotRunning) {
        tuner.kill();
        tuner.waitForFinished(5000);
    }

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
    int answeredDuring = 0;
    std::int64_t longest = 0;
    for (const px::testing::WmPing& p : pings) {
        if (p.sentUs < openUs || p.sentUs > closeUs) continue;
        ++during;
        EXPECT_GE(p.roundTripUs, 0) << "a ping sent " << (p.sentUs - openUs) / 1000 << " ms into Apply was not answered";
        if (p.roundTripUs >= 0 && p.answeredUs() < closeUs) ++answeredDuring;
        longest = std::max(longest, p.roundTripUs);
    }
    std::printf("Apply's write session: %.0f ms, %d pings, %d answered within it, longest round trip %.1f ms\n",
                (closeUs - openUs) / 1000.0, during, answeredDuring, longest / 1000.0);
    // The window answered while the session was open, not only once it had
    // closed (the next ping goes out only when the last came back).
    EXPECT_GE(answeredDuring, 1) << "the window answered only after Apply's write session had closed";
}
