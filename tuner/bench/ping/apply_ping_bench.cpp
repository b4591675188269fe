// How fast Tuner's window answers the window manager while Apply runs: on a
// private X server, against the emulator process, Apply is clicked and the
// window is pinged with _NET_WM_PING until the mouse's write session closes.
// Each run is one Apply of a freshly started Tuner (repetitions start anew);
// its time is the write session's, and the counters are the longest and the
// median round trip of the pings sent inside it (a window that slept through
// the protocol's 100 ms pauses would show them here):
//   build-test/bench/tuner_ping_bench [--benchmark_repetitions=N]
// Runs in a sandbox of HOME, XDG and runtime folders, and ends every program
// it starts.
#include "emulator/log_line.h"
#include "platform/ipc/window_messages.h"
#include "testing/x_program.h"
#include "testing/xvfb_display.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <vector>

// Xlib's macros last: they clash with Qt's names.
#include "testing/wm_ping.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using px::testing::nowUs;

QString g_root;  // the sandbox
constexpr std::int64_t kPatienceUs = 20000000;

template <typename F>
bool waitUntil(F done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A program of the build, killed and reaped when it goes out of scope.
class Program {
public:
    ~Program() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(10000);
    }
    QProcess process;
};

void BM_WindowAnswersPingsDuringApply(benchmark::State& state) {
    px::testing::XvfbDisplay xvfb;
    if (!xvfb.start()) {
        state.SkipWithError("no X server could be started");
        return;
    }
    static int n = 0;
    const QString folder = g_root + QStringLiteral("/emulator-%1").arg(n++);
    QDir().mkpath(folder);
    Program emulator;
    emulator.process.start(QStringLiteral(PX_PROGRAM_DIR "/px740-emulator"), {folder});
    QByteArray out;
    if (!waitUntil(
            [&] {
                emulator.process.waitForReadyRead(5);
                out += emulator.process.readAllStandardOutput();
                return out.contains("ready\n") || emulator.process.state() == QProcess::NotRunning;
            },
            10000) ||
        !out.contains("ready\n")) {
        state.SkipWithError("the emulator did not start");
        return;
    }
    // A stand-in Sentry, so that Apply does not start the real one.
    px::ipc::Endpoint sentry(QStringLiteral("TPX740MonMain"));
    sentry.listen();
    Program tuner;
    tuner.process.setProcessEnvironment(px::testing::xProgramEnvironment(xvfb.display(), folder));
    tuner.process.start(QStringLiteral(PX_PROGRAM_DIR "/Tuner"), QStringList());
    Display* x = XOpenDisplay(xvfb.display().toLocal8Bit().constData());
    // The window answers a ping on the root window, where it is seen with
    // substructure events.
    if (x != nullptr) XSelectInput(x, DefaultRootWindow(x), StructureNotifyMask | SubstructureNotifyMask);
    Window window = 0;
    if (x == nullptr || !waitUntil([&] { return (window = px::testing::findTunerWindow(x)) != 0; }, 30000)) {
        if (x != nullptr) XCloseDisplay(x);
        state.SkipWithError("Tuner's window did not come up");
        return;
    }
    // Apply is enabled once the mouse has been announced: clicked until one
    // reaches the mouse, which is the one measured.
    const QString log = folder + QStringLiteral("/emulator.log");
    auto session = [&](std::int64_t since) {
        std::pair<std::int64_t, std::int64_t> s{0, 0};
        for (const auto& line : px::emulator::readLog(log)) {
            if (line.timeUs < since || !line.toDevice || line.input || line.bytes.size() < 3 || line.bytes[1] != 6) continue;
            if (line.bytes[2] == 0 && s.first == 0) s.first = line.timeUs;
            if (line.bytes[2] == 1 && s.first != 0) s.second = line.timeUs;
        }
        return s;
    };
    XWindowAttributes a;
    XGetWindowAttributes(x, window, &a);
    long serial = 0;
    auto apply = [&](std::vector<px::testing::WmPing>& pings) {
        const std::int64_t clickedUs = nowUs();
        XTestFakeMotionEvent(x, DefaultScreen(x), a.x + 536 + 46, a.y + 614 + 15, CurrentTime);
        XTestFakeButtonEvent(x, 1, True, CurrentTime);
        XTestFakeButtonEvent(x, 1, False, CurrentTime);
        XFlush(x);
        std::pair<std::int64_t, std::int64_t> s{0, 0};
        while (nowUs() - clickedUs < 3000000) {
            pings.push_back(px::testing::pingWindow(x, window, ++serial, kPatienceUs));
            s = session(clickedUs);
            if (s.second != 0) break;
        }
        return s;
    };

    std::vector<double> roundTripsMs;
    double longestMs = 0;
    for (auto _ : state) {
        std::vector<px::testing::WmPing> pings;
        std::pair<std::int64_t, std::int64_t> s{0, 0};
        for (int tries = 0; tries < 20 && s.second == 0; ++tries) {
            pings.clear();
            s = apply(pings);
        }
        if (s.second == 0) {
            state.SkipWithError("Apply did not reach the mouse");
            break;
        }
        state.SetIterationTime(static_cast<double>(s.second - s.first) / 1e6);
        for (const auto& p : pings) {
            if (p.sentUs < s.first || p.sentUs > s.second || p.roundTripUs < 0) continue;
            roundTripsMs.push_back(static_cast<double>(p.roundTripUs) / 1000.0);
            longestMs = std::max(longestMs, roundTripsMs.back());
        }
    }
    XCloseDisplay(x);
    px::ipc::postMessage(QStringLiteral("TPX740CfgMain"), {px::ipc::WM_MONITOR_EXIT, 0, 0});
    waitUntil([&] { return tuner.process.state() == QProcess::NotRunning; }, 15000);
    if (!roundTripsMs.empty()) {
        std::sort(roundTripsMs.begin(), roundTripsMs.end());
        state.counters["longest_round_trip_ms"] = longestMs;
        state.counters["median_round_trip_ms"] = roundTripsMs[roundTripsMs.size() / 2];
        state.counters["pings"] = static_cast<double>(roundTripsMs.size());
    }
}
BENCHMARK(BM_WindowAnswersPingsDuringApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir sandbox;
    g_root = sandbox.path();
    auto set = [&](const char* name, const QString& sub) {
        const QString path = g_root + QLatin1Char('/') + sub;
        QDir().mkpath(path);
        setenv(name, path.toLocal8Bit().constData(), 1);
    };
    set("HOME", QStringLiteral("home"));
    set("XDG_CONFIG_HOME", QStringLiteral("home/.config"));
    set("XDG_DATA_HOME", QStringLiteral("home/.local/share"));
    set("XDG_CACHE_HOME", QStringLiteral("home/.cache"));
    set("XDG_RUNTIME_DIR", QStringLiteral("run"));
    set("PX740_RUNTIME_DIR", QStringLiteral("run"));
    set("XDG_DOCUMENTS_DIR", QStringLiteral("home/Documents"));
    unsetenv("PX740_EMULATION");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
