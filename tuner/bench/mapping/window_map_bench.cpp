// From the start of a program to the X server mapping its window, for Tuner
// beside an empty Qt window on the same machine, alternating in one run so
// that both see the same load:
//   build-test/bench/tuner_map_bench [--rounds N] [--warm-up N] [--no-session-bus]
// Runs its own session bus, Xvfb, the emulator process and Sentry (as the
// tray would have it) in a sandbox of HOME, XDG and runtime folders; each
// program is started with posix_spawn and ended with TERM once its window
// is mapped.
#include "testing/xvfb_display.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

extern char** environ;

namespace {

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void setEnv(const char* name, const QString& value) { setenv(name, value.toLocal8Bit().constData(), 1); }

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' '));
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Watches the server for top-level windows being mapped.
class MapWatch {
public:
    explicit MapWatch(const QString& display) : x_(XOpenDisplay(display.toLocal8Bit().constData())) {
        if (x_ == nullptr) return;
        XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
        XSync(x_, False);
    }
    ~MapWatch() {
        if (x_ != nullptr) XCloseDisplay(x_);
    }
    bool ok() const { return x_ != nullptr; }

    // Forgets the events so far.
    void drain() {
        XSync(x_, False);
        while (XPending(x_) > 0) {
            XEvent e;
            XNextEvent(x_, &e);
        }
    }

    // The time of the next top-level map that is no menu or tool tip.
    std::optional<double> waitForMap(int timeoutMs) {
        const double end = nowMs() + timeoutMs;
        for (;;) {
            while (XPending(x_) > 0) {
                XEvent e;
                XNextEvent(x_, &e);
                if (e.type == MapNotify && e.xmap.override_redirect == False) return nowMs();
            }
            const double left = end - nowMs();
            if (left <= 0) return std::nullopt;
            pollfd fd{ConnectionNumber(x_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left) + 1);
        }
    }

private:
    Display* x_;
};

pid_t spawn(const QString& program) {
    const QByteArray path = program.toLocal8Bit();
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

void endProcess(pid_t pid) {
    kill(pid, SIGTERM);
    const double end = nowMs() + 10000;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (nowMs() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        timespec t{0, 2000000};
        nanosleep(&t, nullptr);
    }
}

// Start to map in ms, or nothing when no window came.
std::optional<double> timeToMap(MapWatch& watch, const QString& program) {
    watch.drain();
    const double start = nowMs();
    const pid_t pid = spawn(program);
    if (pid < 0) return std::nullopt;
    const std::optional<double> mapped = watch.waitForMap(20000);
    endProcess(pid);
    if (!mapped) return std::nullopt;
    return *mapped - start;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    int warmUp = 2;
    bool sessionBus = true;
    for (int i = 1; i < argc; ++i) {
        const bool valueFollows = i + 1 < argc;
        if (std::strcmp(argv[i], "--rounds") == 0 && valueFollows) rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--warm-up") == 0 && valueFollows) warmUp = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--no-session-bus") == 0) sessionBus = false;
    }
    QCoreApplication app(argc, argv);
    const QString programs = QStringLiteral(PX_PROGRAM_DIR);

    QTemporaryDir sandbox(QDir::tempPath() + QStringLiteral("/px740-map-bench-XXXXXX"));
    if (!sandbox.isValid()) return 2;
    const QString root = sandbox.path();
    for (const char* sub : {"home/.config", "home/.local/share", "home/.cache", "home/Documents", "run", "emulator"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setEnv("HOME", root + QStringLiteral("/home"));
    setEnv("XDG_CONFIG_HOME", root + QStringLiteral("/home/.config"));
    setEnv("XDG_DATA_HOME", root + QStringLiteral("/home/.local/share"));
    setEnv("XDG_CACHE_HOME", root + QStringLiteral("/home/.cache"));
    setEnv("XDG_DOCUMENTS_DIR", root + QStringLiteral("/home/Documents"));
    setEnv("XDG_RUNTIME_DIR", root + QStringLiteral("/run"));
    setEnv("PX740_RUNTIME_DIR", root + QStringLiteral("/run"));
    setEnv("PX740_EMULATION", root + QStringLiteral("/emulator"));
    setEnv("QT_QPA_PLATFORM", QStringLiteral("xcb"));

    // A desktop session has a session bus, and Qt's accessibility bridge
    // connects to it the first time a control reports to assistive tools.
    // Without one, the bus library forks a launcher from inside the program
    // instead, which no desktop user pays: the bench gives both programs a
    // bus of their own unless told not to.
    QProcess bus;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (sessionBus) {
        const QString address = QStringLiteral("unix:path=") + root + QStringLiteral("/run/bus");
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--address=") + address, QStringLiteral("--print-address=1")});
        QByteArray printed;
        QDeadlineTimer busReady(10000);
        while (bus.state() != QProcess::NotRunning && !printed.contains('\n') && !busReady.hasExpired()) {
            bus.waitForReadyRead(50);
            printed += bus.readAllStandardOutput();
        }
        if (!printed.contains('\n')) {
            std::fprintf(stderr, "no session bus could be started (is dbus-daemon installed?)\n");
            return 2;
        }
        setEnv("DBUS_SESSION_BUS_ADDRESS", address);
    }

    px::testing::XvfbDisplay server;
    if (!server.start()) {
        std::fprintf(stderr, "no X server could be started\n");
        return 2;
    }
    setEnv("DISPLAY", server.display());
    MapWatch watch(server.display());
    if (!watch.ok()) return 2;

    QProcess emulator;
    emulator.start(programs + QStringLiteral("/px740-emulator"), {root + QStringLiteral("/emulator")});
    QByteArray out;
    QDeadlineTimer ready(10000);
    while (!out.contains("ready\n") && !ready.hasExpired()) {
        emulator.waitForReadyRead(50);
        out += emulator.readAllStandardOutput();
    }
    if (!out.contains("ready\n")) {
        std::fprintf(stderr, "the emulator did not start\n");
        return 2;
    }
    // Sentry in the tray, as when Tuner is opened from it.
    QProcess sentry;
    sentry.setStandardErrorFile(QProcess::nullDevice());
    sentry.start(programs + QStringLiteral("/Sentry"), QStringList());
    sentry.waitForStarted(10000);
    QProcess::execute(QStringLiteral("sleep"), {QStringLiteral("1")});

    const QString emptyWindow = programs + QStringLiteral("/../bench/empty_qt_window");
    const QString tuner = programs + QStringLiteral("/Tuner");
    const QString loadBefore = loadAverage();
    std::vector<double> empty;
    std::vector<double> ours;
    std::printf("round  empty_ms  tuner_ms\n");
    for (int r = 0; r < warmUp + rounds; ++r) {
        // Alternate which goes first, so neither always follows the other.
        std::optional<double> a;
        std::optional<double> b;
        if (r % 2 == 0) {
            a = timeToMap(watch, emptyWindow);
            b = timeToMap(watch, tuner);
        } else {
            b = timeToMap(watch, tuner);
            a = timeToMap(watch, emptyWindow);
        }
        if (!a || !b) {
            std::fprintf(stderr, "round %d: a window was not mapped\n", r);
            continue;
        }
        std::printf("%5d  %8.1f  %8.1f%s\n", r, *a, *b, r < warmUp ? "  (warm-up)" : "");
        if (r < warmUp) continue;
        empty.push_back(*a);
        ours.push_back(*b);
    }
    const double me = median(empty);
    const double mt = median(ours);
    std::printf("median empty window %.1f ms, Tuner %.1f ms, ratio %.2f (goal <= 2.00)\n", me, mt, me > 0 ? mt / me : 0);
    std::printf("load average before %s, after %s; %s\n", qPrintable(loadBefore), qPrintable(loadAverage()),
                sessionBus ? "with a session bus" : "without a session bus");

    sentry.terminate();
    sentry.waitForFinished(5000);
    emulator.terminate();
    emulator.waitForFinished(5000);
    bus.terminate();
    bus.waitForFinished(5000);
    return 0;
}
