// Feature-report exchanges with the emulated mouse, as the programs make
// them with PX740_EMULATION set, and what an input-report reader costs while
// the mouse is idle: it should not wake up at all.
//
// The mouse emulator program is started on a temporary folder for the run;
// without it the benchmarks report an error and measure nothing.
#include "core/device/device_protocol.h"
#include "core/device/ko_hid_data.h"
#include "platform/hid/emulated_backend.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

extern char** environ;

namespace {

using namespace px;

// The emulator process, started once for the whole run and ended (SIGTERM
// to its own process id) when the run ends.
class Emulator {
public:
    Emulator() {
#ifdef PX_EMULATOR_PROGRAM
        start(QStringLiteral(PX_EMULATOR_PROGRAM));
#else
        error_ = "the emulator program is not part of this build";
#endif
    }
    ~Emulator() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    QString folder() const { return dir_.path(); }
    pid_t pid() const { return pid_; }

private:
    void start(const QString& program) {
        if (!dir_.isValid()) {
            error_ = "no temporary folder";
            return;
        }
        int out[2];
        if (pipe(out) != 0) {
            error_ = "no pipe";
            return;
        }
        const QByteArray exe = program.toLocal8Bit();
        const QByteArray folder = dir_.path().toLocal8Bit();
        char* argv[] = {const_cast<char*>(exe.constData()), const_cast<char*>(folder.constData()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int spawned = posix_spawn(&pid_, exe.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            pid_ = -1;
            close(out[0]);
            error_ = "cannot start " + exe.toStdString();
            return;
        }
        // It prints "ready" once its sockets are open.
        std::string said;
        pollfd p{out[0], POLLIN, 0};
        char buf[64];
        while (said.find("ready\n") == std::string::npos && poll(&p, 1, 10000) > 0) {
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            said.append(buf, static_cast<std::size_t>(n));
        }
        close(out[0]);
        if (said.find("ready\n") == std::string::npos) error_ = "the emulator did not get ready";
    }

    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/px740-bench-XXXXXX")};
    pid_t pid_ = -1;
    std::string error_;
};

Emulator& emulator() {
    static Emulator e;
    return e;
}

bool prepare(benchmark::State& state) {
    if (!emulator().ready()) {
        state.SkipWithError(emulator().error().c_str());
        return false;
    }
    DeviceUsagePair = kMouseCommandCollection;
    return true;
}

// One block read on a handle that stays open: the header in report 2, the
// answer fetched back. The cost of the transport and the emulated firmware.
void BM_FeatureRoundTripOnAnOpenHandle(benchmark::State& state) {
    if (!prepare(state)) return;
    hid::EmulatedBackend backend(emulator().folder());
    const auto list = backend.enumerate();
    std::unique_ptr<hid::HidHandle> handle = list.empty() ? nullptr : backend.open(list.front().path, nullptr);
    if (!handle) {
        state.SkipWithError("the emulated mouse cannot be opened");
        return;
    }
    const std::vector<std::uint8_t> header = {2, 3, 64, 0, 1, 0, 0xFA, 0xFA, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> answer(16, 0);
    for (auto _ : state) {
        if (handle->setFeature(header) != 0) {
            state.SkipWithError("set failed");
            break;
        }
        answer[0] = 2;
        if (handle->getFeature(answer) != 0) {
            state.SkipWithError("get failed");
            break;
        }
        benchmark::DoNotOptimize(answer.data());
    }
}
BENCHMARK(BM_FeatureRoundTripOnAnOpenHandle)->Unit(benchmark::kMicrosecond);

// One DeviceReadByte as the programs make it: each of its two reports finds
// the mouse among the interfaces and opens it afresh.
void BM_DeviceReadByteThroughTheComponent(benchmark::State& state) {
    if (!prepare(state)) return;
    hid::EmulatedBackend backend(emulator().folder());
    TkoHIDData hid(backend, {});
    std::uint8_t value = 0;
    for (auto _ : state) {
        if (DeviceReadByte(hid, value, device_map::kSelector) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_DeviceReadByteThroughTheComponent)->Unit(benchmark::kMicrosecond);

// Voluntary context switches of every thread of process `pid` but the one
// given, by thread id: each is one wake-up after which the thread slept again.
std::map<long, long> wakeUps(pid_t pid, long except) {
    std::map<long, long> out;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (tid.toLong() == except) continue;
        QFile status(tasks + QLatin1Char('/') + tid + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:")) out[tid.toLong()] = line.mid(24).trimmed().toLong();
    }
    return out;
}

long wakeUpsBetween(const std::map<long, long>& before, const std::map<long, long>& after) {
    long n = 0;
    for (const auto& [tid, count] : after) {
        const auto it = before.find(tid);
        n += count - (it == before.end() ? 0 : it->second);
    }
    return n;
}

// A reader of the emulated mouse while nothing happens on the mouse, for
// three seconds: the wake-ups of the reader thread and of the emulator.
void BM_IdleReaderWakeUps(benchmark::State& state) {
    if (!prepare(state)) return;
    hid::EmulatedBackend backend(emulator().folder());
    TkoHIDData hid(backend, {});
    hid.HidFindAndReadDevice(DeviceUsagePair, QStringLiteral("*"));
    if (hid.runningReaders() != 1) {
        state.SkipWithError("no reader started");
        return;
    }
    // Let the reader reach its wait and the emulator save what it had.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long self = getpid();
    long reader = 0, mouse = 0;
    for (auto _ : state) {
        const auto readerBefore = wakeUps(getpid(), self);
        const auto mouseBefore = wakeUps(emulator().pid(), 0);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        reader += wakeUpsBetween(readerBefore, wakeUps(getpid(), self));
        mouse += wakeUpsBetween(mouseBefore, wakeUps(emulator().pid(), 0));
    }
    state.counters["reader_wakeups"] = static_cast<double>(reader);
    state.counters["emulator_wakeups"] = static_cast<double>(mouse);
    hid.HidStopRead();
}
BENCHMARK(BM_IdleReaderWakeUps)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
