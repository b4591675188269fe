// Sentry's benchmarks, on the program itself against the emulator process:
//   - idle: wake-ups per second of all its threads and its resident memory
//     while the mouse is present and nothing happens (PX_BENCH_IDLE_SECONDS,
//     default 60);
//   - level to driver: the time from a level report leaving the mouse to the
//     driver's request, beside the fixed 100 ms debounce.
#include "emulator/driver_log.h"
#include "emulator/emulator_server.h"
#include "emulator/log_line.h"
#include "sentry/ko_std_command.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdlib>

namespace {

const QString kProgramDir = QStringLiteral(PX_PROGRAM_DIR);

// Emulator and Sentry in a HOME and runtime folder of their own.
class Rig {
public:
    Rig() {
        const QString root = home_.path();
        for (const char* sub : {"home/.config", "home/Documents", "run", "emulator"}) QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
        QFile::setPermissions(root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        folder_ = root + QStringLiteral("/emulator");
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
        env_.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), root + QStringLiteral("/home/Documents"));
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env_.insert(QStringLiteral("PX740_EMULATION"), folder_);
        emulator_.setProcessEnvironment(env_);
        emulator_.start(kProgramDir + QStringLiteral("/px740-emulator"), {folder_});
        emulator_.waitForReadyRead(10000);
        sentry_.setProcessEnvironment(env_);
        sentry_.start(kProgramDir + QStringLiteral("/Sentry"), QStringList());
        // Up once the check that found the mouse has sent the record.
        for (int i = 0; i < 200 && !sentry_.readAllStandardError().contains("tray icon shown"); ++i) sentry_.waitForReadyRead(100);
    }
    ~Rig() {
        for (QProcess* p : {&sentry_, &emulator_}) {
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
        }
    }
    qint64 sentryPid() const { return sentry_.processId(); }
    QString control(const QString& command) const { return px::emulator::sendControlCommand(folder_, command); }
    const QString& folder() const { return folder_; }

private:
    QTemporaryDir home_;
    QString folder_;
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
