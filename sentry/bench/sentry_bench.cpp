// Sentry's benchmarks, on the program itself against the emulator process:
//   - idle: wake-ups per second of all its threads and its resident memory
//     while the mouse is present and nothing happens (PX_BENCH_IDLE_SECONDS,
//     default 60);
//   - level to driver: the time from a level report leaving the mouse to the
//     driver's request, beside the fixed 100 ms debounce;
//   - long use: resident memory after start and after many level changes on
//     the mouse, plug cycles and Applies (PX_BENCH_LEVELS, PX_BENCH_PLUGS,
//     PX_BENCH_APPLIES, default 1000, 100, 100), and how long the program
//     takes to end after TERM when young and when old.
#include "emulator/server/driver_log.h"
#include "emulator/server/emulator_server.h"
#include "emulator/log_line.h"
#include "platform/ipc/window_messages.h"
#include "sentry/driver/ko_std_command.h"
#include "testing/xvfb_display.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const QString kProgramDir = QStringLiteral(PX_PROGRAM_DIR);

// Emulator and Sentry in a HOME and runtime folder of their own.
class Rig {
public:
    // An empty display: Qt's offscreen platform; else Sentry's tray icon on
    // that X server.
    explicit Rig(const QString& display = QString()) {
        const QString root = home_.path();
        for (const char* sub : {"home/.config", "home/Documents", "run", "emulator"}) QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
        QFile::setPermissions(root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        runtime_ = root + QStringLiteral("/run");
        folder_ = root + QStringLiteral("/emulator");
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
        env_.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), root + QStringLiteral("/home/Documents"));
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        env_.insert(QStringLiteral("PX740_RUNTIME_DIR"), runtime_);
        if (display.isEmpty()) {
            env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env_.insert(QStringLiteral("DISPLAY"), display);
        }
        env_.insert(QStringLiteral("PX740_EMULATION"), folder_);
        emulator_.setProcessEnvironment(env_);
        emulator_.start(kProgramDir + QStringLiteral("/px740-emulator"), {folder_});
        emulator_.waitForReadyRead(10000);
        sentry_.setProcessEnvironment(env_);
        sentry_.start(kProgramDir + QStringLiteral("/Sentry"), QStringList());
        // Up once the check that found the mouse has sent the record.
        waitForLog("tray icon shown", 1, 20000);
    }
    ~Rig() {
        for (QProcess* p : {&sentry_, &emulator_}) {
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
        }
    }
    qint64 sentryPid() const { return sentry_.processId(); }
    const QString& runtimeFolder() const { return runtime_; }
    // Waits until Sentry's debug log holds `line` at least `count` times,
    // handling the bench's own events meanwhile.
    bool waitForLog(const QByteArray& line, int count, int ms) {
        QDeadlineTimer deadline(ms);
        for (;;) {
            log_ += sentry_.readAllStandardError();
            if (log_.count(line) >= count) return true;
            if (deadline.hasExpired() || sentry_.state() != QProcess::Running) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            sentry_.waitForReadyRead(5);
        }
    }
    QByteArray logTail(int bytes) {
        log_ += sentry_.readAllStandardError();
        return log_.right(bytes);
    }
    int logCount(const QByteArray& line) {
        log_ += sentry_.readAllStandardError();
        return static_cast<int>(log_.count(line));
    }
    // TERM, then the milliseconds until the process has ended (-1: it did not
    // end within 10 s and was killed).
    double terminateAndTime() {
        QElapsedTimer clock;
        clock.start();
        sentry_.terminate();
        const bool ended = sentry_.waitForFinished(10000);
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (!ended) {
            sentry_.kill();
            sentry_.waitForFinished(5000);
            return -1;
        }
        return ms;
    }
    QString control(const QString& command) const { return px::emulator::sendControlCommand(folder_, command); }
    const QString& folder() const { return folder_; }

private:
    QTemporaryDir home_;
    QString runtime_;
    QString folder_;
    QByteArray log_;
    QProcessEnvironment env_;
    QProcess emulator_;
    QProcess sentry_;
};

// A field of /proc/<pid>/status (numbers only), or of each task's status summed.
long long statusField(const QString& path, const char* name) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(name)) return line.mid(static_cast<qsizetype>(std::strlen(name))).trimmed().split(' ').first().toLongLong();
    return 0;
}

long long wakeUps(qint64 pid) {
    long long sum = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& t : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString status = tasks + QLatin1Char('/') + t + QStringLiteral("/status");
        sum += statusField(status, "voluntary_ctxt_switches:") + statusField(status, "nonvoluntary_ctxt_switches:");
    }
    return sum;
}

void BM_SentryIdle(benchmark::State& state) {
    const char* seconds = std::getenv("PX_BENCH_IDLE_SECONDS");
    const int duration = seconds != nullptr ? std::max(1, std::atoi(seconds)) : 60;
    Rig rig;
    QThread::msleep(2000);  // the start-up's timers are over
    double perSecond = 0;
    for (auto _ : state) {
        const long long before = wakeUps(rig.sentryPid());
        QThread::sleep(static_cast<unsigned long>(duration));
        perSecond = static_cast<double>(wakeUps(rig.sentryPid()) - before) / duration;
    }
    state.counters["wakeups_per_s"] = perSecond;
    state.counters["rss_kib"] = static_cast<double>(statusField(QStringLiteral("/proc/%1/status").arg(rig.sentryPid()), "VmRSS:"));
    state.counters["threads"] = static_cast<double>(statusField(QStringLiteral("/proc/%1/status").arg(rig.sentryPid()), "Threads:"));
}
BENCHMARK(BM_SentryIdle)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LevelReportToDriver(benchmark::State& state) {
    Rig rig;
    const QString driverLog = rig.folder() + QStringLiteral("/driver.log");
    const QString emulatorLog = rig.folder() + QStringLiteral("/emulator.log");
    double totalMs = 0;
    int samples = 0;
    for (auto _ : state) {
        const std::size_t sent = px::emulator::readDriverLog(driverLog).size();
        rig.control(QStringLiteral("cpi"));
        std::vector<px::emulator::DriverLogLine> lines;
        for (int i = 0; i < 400 && (lines = px::emulator::readDriverLog(driverLog)).size() <= sent; ++i) QThread::msleep(5);
        if (lines.size() <= sent || lines.back().code != px::IOCTL_SET_CURRENT_CPI) continue;
        std::int64_t reportUs = 0;
        for (const auto& l : px::emulator::readLog(emulatorLog))
            if (l.input && l.reportId == 8) reportUs = l.timeUs;
        const double ms = static_cast<double>(lines.back().timeUs - reportUs) / 1000.0;
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
        ++samples;
        QThread::msleep(150);  // the next report is its own run
    }
    state.counters["report_to_driver_ms"] = samples > 0 ? totalMs / samples : 0;
    state.counters["beyond_debounce_ms"] = samples > 0 ? totalMs / samples - 100.0 : 0;
}
BENCHMARK(BM_LevelReportToDriver)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

int envCount(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::max(0, std::atoi(value)) : fallback;
}

void pause(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(deadline.remainingTime()));
}

long long residentKiB(qint64 pid) { return statusField(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:"); }

// Sentry over a long session: the mouse's level button, plug cycles (each
// waiting for the presence check that follows the arrival's debounce) and
// Tuner's Applies (the message Apply sends), with a stand-in for Tuner's
// window so that no Tuner is started. A young instance's end is timed first.
// On its own X server with a tray host (Xvfb and trayer) the icon is docked
// and undocked with each plug cycle, as on a desktop; without them, offscreen.
void BM_SentryLongUse(benchmark::State& state) {
    px::testing::XvfbDisplay xvfb;
    QProcess tray;
    QString display;
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (!trayer.isEmpty() && xvfb.start()) {
        display = xvfb.display();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        tray.setProcessEnvironment(env);
        tray.setStandardOutputFile(QProcess::nullDevice());
        tray.setStandardErrorFile(QProcess::nullDevice());
        tray.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                            QStringLiteral("--width"), QStringLiteral("160"), QStringLiteral("--heighttype"),
                            QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("32")});
        tray.waitForStarted(10000);
        QThread::msleep(1000);  // the tray host owns its selection
    }
    state.SetLabel(display.isEmpty() ? "offscreen" : "Xvfb with a tray host");
    const int levels = envCount("PX_BENCH_LEVELS", 1000);
    const int plugs = envCount("PX_BENCH_PLUGS", 100);
    const int applies = envCount("PX_BENCH_APPLIES", 100);
    for (auto _ : state) {
        double youngExitMs = 0;
        {
            Rig young(display);
            pause(2000);
            youngExitMs = young.terminateAndTime();
        }
        Rig rig(display);
        // The bench talks to Sentry's window and stands in for Tuner's in the
        // rig's runtime folder.
        qputenv("PX740_RUNTIME_DIR", rig.runtimeFolder().toLocal8Bit());
        auto tuner = std::make_unique<px::ipc::Endpoint>(QStringLiteral("TPX740CfgMain"));
        tuner->listen();
        pause(2000);  // the start-up's timers are over
        const long long startKiB = residentKiB(rig.sentryPid());
        const QString driverLog = rig.folder() + QStringLiteral("/driver.log");
        const std::size_t requestsBefore = px::emulator::readDriverLog(driverLog).size();

        for (int i = 0; i < levels; ++i) {
            rig.control(QStringLiteral("cpi"));
            pause(i % 10 == 9 ? 150 : 15);  // every tenth level reaches the driver
        }
        int cycles = 0;
        for (int i = 0; i < plugs; ++i) {
            const int hidden = rig.logCount("tray icon hidden");
            const int shown = rig.logCount("tray icon shown");
            rig.control(QStringLiteral("unplug"));
            const bool gone = rig.waitForLog("tray icon hidden", hidden + 1, 10000);
            rig.control(QStringLiteral("plug"));
            if (!gone || !rig.waitForLog("tray icon shown", shown + 1, 10000)) {
                std::fprintf(stderr, "plug cycle %d did not complete; Sentry's log ends:\n%s\n", i + 1, rig.logTail(2000).constData());
                break;
            }
            ++cycles;
        }
        int answered = 0;
        for (int i = 0; i < applies; ++i)
            if (px::ipc::sendMessage(QStringLiteral("TPX740MonMain"), px::ipc::Message{px::ipc::WM_SETTINGS_APPLIED, 0, 0}) ==
                px::ipc::SendResult::Handled)
                ++answered;
        pause(2000);
        const long long endKiB = residentKiB(rig.sentryPid());
        const double oldExitMs = rig.terminateAndTime();
        tuner.reset();

        state.counters["rss_start_kib"] = static_cast<double>(startKiB);
        state.counters["rss_end_kib"] = static_cast<double>(endKiB);
        state.counters["rss_growth_kib"] = static_cast<double>(endKiB - startKiB);
        state.counters["driver_requests"] = static_cast<double>(px::emulator::readDriverLog(driverLog).size() - requestsBefore);
        state.counters["plug_cycles"] = cycles;
        state.counters["applies_answered"] = answered;
        state.counters["exit_young_ms"] = youngExitMs;
        state.counters["exit_old_ms"] = oldExitMs;
    }
    if (tray.state() != QProcess::NotRunning) {
        tray.kill();
        tray.waitForFinished(5000);
    }
}
BENCHMARK(BM_SentryLongUse)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
