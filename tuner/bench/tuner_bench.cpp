// Tuner's start-up to its shown window with the memory it then holds, and
// Apply's own work beside the pauses the mouse's protocol fixes.
//
// Runs inside a private sandbox (HOME, XDG folders, runtime folder) on Qt's
// offscreen platform, so it never touches the user's settings:
//   build-test/bench/tuner_bench [--benchmark_filter=...]
#include "core/store/data_module.h"
#include "core/device/device_protocol.h"
#include "core/device/ko_hid_data.h"
#include "core/services/ko_thread.h"
#include "emulator/device_model.h"
#include "emulator/server/emulator_server.h"
#include "emulator/loopback_mouse.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/hid/emulated_backend.h"
#include "platform/hid/hidraw_backend.h"
#include "platform/hid/loopback_backend.h"
#include "platform/input/pointer_server.h"
#include "platform/input/pointer_settings.h"
#include "platform/ipc/window_messages.h"
#include "platform/registry/atomic_file.h"
#include "platform/registry/registry.h"
#include "tuner/apply/apply_sequence.h"
#include "tuner/frame/main_window.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdlib>
#include <ctime>

namespace {

QString g_root;      // the sandbox
QString g_programs;  // the build's program folder

QString makeFolder(const QString& name) {
    static int n = 0;
    const QString path = g_root + QStringLiteral("/%1-%2").arg(name).arg(n++);
    QDir().mkpath(path);
    return path;
}

// Resident memory of a process in KiB, from /proc (0 when unknown).
double residentKiB(const QString& pid = QStringLiteral("self")) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

bool runEventsUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Starts the emulator on `folder` and waits for its "ready" line.
bool startEmulator(QProcess& emulator, const QString& folder) {
    emulator.start(g_programs + QStringLiteral("/px740-emulator"), {folder});
    if (!emulator.waitForStarted(10000)) return false;
    QByteArray out;
    return runEventsUntil(
        [&] {
            emulator.waitForReadyRead(10);
            out += emulator.readAllStandardOutput();
            return out.contains("ready\n");
        },
        10000);
}

// The mouse model plugged into the in-process backend.
struct InProcessMouse {
    InProcessMouse() { px::emulator::plugLoopbackMouse(backend, std::make_shared<px::emulator::DeviceModel>()); }
    px::hid::LoopbackBackend backend;
};

// From nothing to the shown window: the data module loads (and writes the
// defaults of a first start), the window is built, its start-up finds the
// mouse, loads the skin, fills the controls, and the window is exposed.
void BM_StartUpToShownWindow(benchmark::State& state) {
    InProcessMouse mouse;
    px::input::PointerSettings pointer(makeFolder(QStringLiteral("pointer")) + QStringLiteral("/state"), nullptr);
    double rss = 0;
    for (auto _ : state) {
        px::TunerEnvironment env;
        env.programFolder = g_programs;
        env.data = px::TDM::Environment{px::registry::makeMemoryBackend(), makeFolder(QStringLiteral("documents")), g_programs};
        env.hidBackend = &mouse.backend;
        env.makeNotifier = [] { return std::make_unique<px::devnotify::ManualNotifier>(); };
        env.pointerSettings = &pointer;
        env.terminate = [] {};
        px::TDM dm(env.data);
        px::TPX740CfgMain window(dm, env);
        if (!window.FormCreate()) {
            state.SkipWithError("the mouse was not found");
            break;
        }
        window.show();
        if (!runEventsUntil([&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); }, 10000)) {
            state.SkipWithError("the window was not shown");
            break;
        }
        rss = residentKiB();
    }
    state.counters["resident_KiB"] = rss;
}
BENCHMARK(BM_StartUpToShownWindow)->Unit(benchmark::kMillisecond);

// The program itself against the emulator process: from its start to the
// moment its window answers under its class name; the memory it holds then.
void BM_TunerProgramStartUp(benchmark::State& state) {
    const QString folder = makeFolder(QStringLiteral("emulator"));
    QProcess emulator;
    if (!startEmulator(emulator, folder)) {
        state.SkipWithError("the emulator did not start");
        return;
    }
    // Stands in for Sentry, so that none is started.
    px::ipc::Endpoint sentry(QStringLiteral("TPX740MonMain"));
    sentry.listen();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PX740_EMULATION"), folder);
    double rss = 0;
    for (auto _ : state) {
        QProcess tuner;
        tuner.setProcessEnvironment(env);
        tuner.start(g_programs + QStringLiteral("/Tuner"), QStringList());
        if (!tuner.waitForStarted(10000) ||
            !runEventsUntil([] { return px::ipc::findWindow(QStringLiteral("TPX740CfgMain")); }, 20000)) {
            state.SkipWithError("Tuner did not come up");
            break;
        }
        state.PauseTiming();
        rss = residentKiB(QString::number(tuner.processId()));
        px::ipc::postMessage(QStringLiteral("TPX740CfgMain"), {px::ipc::WM_MONITOR_EXIT, 0, 0});
        runEventsUntil([&] { return tuner.state() == QProcess::NotRunning; }, 15000);
        state.ResumeTiming();
    }
    state.counters["resident_KiB"] = rss;
    emulator.terminate();
    emulator.waitForFinished(5000);
}
BENCHMARK(BM_TunerProgramStartUp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Apply with the protocol's pauses counted instead of slept: what is left is
// Apply's own work on the host (saving the profiles to disk, encoding both
// modes, building and exchanging the reports). Each Apply follows one edit
// of the current profile, as a user's does; the stores are the real file
// stores of the sandbox, flushed to disk as in the program.
//   host_before_first_report_ms  from the click to the first report (in process only)
//   host_work_ms                 the whole Apply minus the pauses
//   protocol_pauses_ms           the pauses the protocol fixes
//   files_written                store files replaced per Apply (one per changed value)
//   host_cpu_ms                  the CPU time the process's threads spent on it
struct ApplyMeasure {
    std::function<std::int64_t()> firstReportNs;  // since the epoch of steady_clock; 0: not known
    std::function<void()> resetFirstReport;
    // Keeps the listing and the handles between reports while it watches,
    // as the programs attach theirs; null: every report searches afresh.
    px::devnotify::DeviceNotifier* notifier = nullptr;
    // Called once the first, settling Apply is done.
    std::function<void()> settled;
};

// The CPU time of the whole process (all its threads).
double processCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

void applyOwnWork(benchmark::State& state, px::hid::HidBackend& backend, const ApplyMeasure& measure = {}) {
    px::input::PointerSettings pointer(makeFolder(QStringLiteral("pointer")) + QStringLiteral("/state"), nullptr);
    const QString registryRoot = makeFolder(QStringLiteral("registry"));
    const QString documents = makeFolder(QStringLiteral("documents"));
    const auto stores = px::registry::makeFileBackend(registryRoot, makeFolder(QStringLiteral("machine")));
    px::TDM dm(px::TDM::Environment{stores, documents, g_programs});
    px::TkoHIDData hid(backend, {});
    if (measure.notifier) hid.FollowInterfaceChanges(*measure.notifier);
    px::TunerSettingsState settings;
    px::TWindowsMouseSettings mouseSettings(pointer);
    px::TApplySequence sequence(hid, dm, settings, mouseSettings, stores);
    long long pausedMs = 0;
    const auto count = [&](std::chrono::milliseconds ms) { pausedMs += ms.count(); };
    px::setDeviceSleeper(count);
    px::TApplySequence::Hooks hooks;
    hooks.wait = count;
    sequence.setHooks(hooks);
    sequence.ApplyToDevice();  // the first start's stores settle
    if (measure.settled) measure.settled();
    pausedMs = 0;
    long long written = 0;
    px::files::setBeforeRenameHookForTesting([&](const QString& target) {
        if (target.startsWith(registryRoot) || target.startsWith(documents)) ++written;
        return true;
    });
    int applies = 0;
    double hostNs = 0;
    double cpuNs = 0;
    double beforeFirstNs = 0;
    for (auto _ : state) {
        dm.currentProfileInfo().view().configInfo().setPointerSpeed(static_cast<std::uint16_t>(5 + applies % 2));
        if (measure.resetFirstReport) measure.resetFirstReport();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpuNs();
        if (!sequence.ApplyToDevice()) {
            state.SkipWithError("Apply failed");
            break;
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        cpuNs += processCpuNs() - cpuStart;
        // The pauses are counted, not slept: the time taken is the host's work.
        hostNs += static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
        if (measure.firstReportNs)
            beforeFirstNs += static_cast<double>(measure.firstReportNs() - start.time_since_epoch().count());
        ++applies;
    }
    px::files::setBeforeRenameHookForTesting({});
    px::TkoThread::WaitForIdle();
    px::setDeviceSleeper(nullptr);
    const double n = applies > 0 ? applies : 1;
    state.counters["protocol_pauses_ms"] = static_cast<double>(pausedMs) / n;
    state.counters["host_work_ms"] = hostNs / n / 1e6;
    state.counters["host_cpu_ms"] = cpuNs / n / 1e6;
    if (measure.firstReportNs) state.counters["host_before_first_report_ms"] = beforeFirstNs / n / 1e6;
    state.counters["files_written"] = static_cast<double>(written) / n;
}

// The mouse model, noting when the first report of an Apply reaches it.
class TimedMouse : public px::emulator::DeviceModel {
public:
    int handleSetFeature(std::span<const std::uint8_t> report) override {
        if (firstNs == 0) firstNs = std::chrono::steady_clock::now().time_since_epoch().count();
        return DeviceModel::handleSetFeature(report);
    }
    std::int64_t firstNs = 0;
};

void BM_ApplyOwnWorkInProcess(benchmark::State& state) {
    px::hid::LoopbackBackend backend;
    auto mouse = std::make_shared<TimedMouse>();
    px::emulator::plugLoopbackMouse(backend, mouse);
    ApplyMeasure measure;
    measure.firstReportNs = [mouse] { return mouse->firstNs; };
    measure.resetFirstReport = [mouse] { mouse->firstNs = 0; };
    applyOwnWork(state, backend, measure);
}
BENCHMARK(BM_ApplyOwnWorkInProcess)->Unit(benchmark::kMillisecond);

// The same through the emulator process's sockets, as the program talks to it.
void BM_ApplyOwnWorkOnTheEmulator(benchmark::State& state) {
    const QString folder = makeFolder(QStringLiteral("emulator"));
    QProcess emulator;
    if (!startEmulator(emulator, folder)) {
        state.SkipWithError("the emulator did not start");
        return;
    }
    px::hid::EmulatedBackend backend(folder);
    applyOwnWork(state, backend);
    emulator.terminate();
    emulator.waitForFinished(5000);
}
BENCHMARK(BM_ApplyOwnWorkOnTheEmulator)->Unit(benchmark::kMillisecond);

// A backend that notes the time spent in another's calls: listing the
// interfaces, opening them, and the feature reports (on the kernel road
// the last includes the mouse's own answer over the emulated bus).
class TimedBackend : public px::hid::HidBackend {
public:
    explicit TimedBackend(px::hid::HidBackend& inner) : inner_(inner) {}
    std::vector<px::hid::HidInterfaceInfo> enumerate() override {
        const Clock c(listingNs);
        ++listings;
        return inner_.enumerate();
    }
    std::unique_ptr<px::hid::HidHandle> open(const QString& path, int* error) override {
        const Clock c(openingNs);
        ++opens;
        auto handle = inner_.open(path, error);
        return handle ? std::make_unique<Handle>(*this, std::move(handle)) : nullptr;
    }
    void reset() {
        listingNs = openingNs = reportNs = 0;
        listings = opens = 0;
    }
    double listingNs = 0, openingNs = 0, reportNs = 0;
    int listings = 0, opens = 0;

private:
    struct Clock {
        explicit Clock(double& into) : into(into) {}
        ~Clock() { into += static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()); }
        double& into;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    };
    class Handle : public px::hid::HidHandle {
    public:
        Handle(TimedBackend& owner, std::unique_ptr<px::hid::HidHandle> inner) : owner_(owner), inner_(std::move(inner)) {}
        int setFeature(std::span<const std::uint8_t> report) override {
            const Clock c(owner_.reportNs);
            return inner_->setFeature(report);
        }
        int getFeature(std::span<std::uint8_t> report) override {
            const Clock c(owner_.reportNs);
            return inner_->getFeature(report);
        }
        px::hid::ReadResult read(std::span<std::uint8_t> buffer, int stopFd) override { return inner_->read(buffer, stopFd); }
        bool isGone() override { return inner_->isGone(); }

    private:
        TimedBackend& owner_;
        std::unique_ptr<px::hid::HidHandle> inner_;
    };
    px::hid::HidBackend& inner_;
};

// The same through the real kernel: the emulator a USB device on dummy_hcd
// in the guest kernel_road/boot.sh boots, the reports through hidraw and
// usbhid, with the udev monitor attached as the programs attach it (the
// listing and the handles kept between reports). The guest is slowed by
// software emulation, so beside the time it gives the ratio of the whole
// Apply to the protocol's pauses and the host work per report:
//   kernel_road/boot.sh build-test/bench/tuner_bench --benchmark_filter=Kernel
//   reports                      feature reports set or got per Apply
//   host_work_per_report_ms      host_work_ms / reports (wall time)
//   host_cpu_per_report_ms       host_cpu_ms / reports
//   apply_over_pauses            (host work + pauses) / pauses
// and where the wall time of a report goes, per report:
//   in_reports_per_report_ms     in the feature report calls (the kernel, usbhid, the bus and the mouse)
//   in_listing_per_report_ms     listing the interfaces (sysfs), and opening them
//   listings, opens              per Apply (the settling Apply's left out)
//   first_listing_ms             listing and opening in the settling Apply
void BM_ApplyOwnWorkOnTheKernel(benchmark::State& state) {
    if (qgetenv("PX_KERNEL_ROAD") != "1") {
        state.SkipWithError("runs in the guest kernel: kernel_road/boot.sh build-test/bench/tuner_bench --benchmark_filter=Kernel");
        return;
    }
    const QString folder = makeFolder(QStringLiteral("emulator"));
    QProcess emulator;
    emulator.setProgram(g_programs + QStringLiteral("/px740-emulator"));
    emulator.setArguments({QStringLiteral("--usb"), folder});
    emulator.start();
    if (!emulator.waitForReadyRead(60000) || !emulator.readAllStandardOutput().contains("ready")) {
        state.SkipWithError("the emulator's USB front did not start");
        return;
    }
    px::hid::HidrawBackend hidraw;
    TimedBackend backend(hidraw);
    const auto vendorListed = [&] {
        for (const auto& info : backend.enumerate())
            if (info.vendorId == 0x1209 && info.usagePage == 0xFFA0) return QFile::exists(info.path.section(QLatin1Char('#'), 0, 0));
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    while (!vendorListed() && waited.elapsed() < 60000) QThread::msleep(20);
    // The plug's last events (the pointer's nodes, the input devices) come
    // before the monitor starts, as for a program started later: each one
    // would make the component list and open afresh.
    QProcess::execute(QStringLiteral("udevadm"), {QStringLiteral("settle"), QStringLiteral("-t"), QStringLiteral("30")});
    backend.reset();
    const auto logLines = [&] {
        QFile log(folder + QStringLiteral("/emulator.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : 0;
    };
    const qsizetype linesBefore = logLines();
    auto notifier = px::devnotify::createSystemNotifier();
    if (!notifier->isWatching()) {
        state.SkipWithError("no udev monitor");
        return;
    }
    ApplyMeasure measure;
    measure.notifier = notifier.get();
    double firstListingNs = 0;
    measure.settled = [&] {
        firstListingNs = backend.listingNs + backend.openingNs;
        backend.reset();
    };
    applyOwnWork(state, backend, measure);
    // The first, settling Apply is in the log too.
    const double reports = static_cast<double>(logLines() - linesBefore) / static_cast<double>(state.iterations() + 1);
    state.counters["reports"] = reports;
    if (reports > 0) {
        state.counters["host_work_per_report_ms"] = state.counters["host_work_ms"] / reports;
        state.counters["host_cpu_per_report_ms"] = state.counters["host_cpu_ms"] / reports;
        const double applies = static_cast<double>(state.iterations());
        state.counters["in_reports_per_report_ms"] = backend.reportNs / (reports * applies) / 1e6;
        state.counters["in_listing_per_report_ms"] = (backend.listingNs + backend.openingNs) / (reports * applies) / 1e6;
        state.counters["listings"] = backend.listings / applies;
        state.counters["opens"] = backend.opens / applies;
    }
    state.counters["first_listing_ms"] = firstListingNs / 1e6;
    const double pauses = state.counters["protocol_pauses_ms"];
    if (pauses > 0) state.counters["apply_over_pauses"] = (state.counters["host_work_ms"] + pauses) / pauses;
    emulator.terminate();
    emulator.waitForFinished(10000);
}
BENCHMARK(BM_ApplyOwnWorkOnTheKernel)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir sandbox(QDir::tempPath() + QStringLiteral("/px740-bench-XXXXXX"));
    if (!sandbox.isValid()) return 2;
    g_root = sandbox.path();
    for (const char* sub : {"home/.config", "home/.local/share", "home/.cache", "home/Documents", "run"})
        QDir().mkpath(g_root + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(g_root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto set = [](const char* name, const QString& value) { setenv(name, value.toLocal8Bit().constData(), 1); };
    set("HOME", g_root + QStringLiteral("/home"));
    set("XDG_CONFIG_HOME", g_root + QStringLiteral("/home/.config"));
    set("XDG_DATA_HOME", g_root + QStringLiteral("/home/.local/share"));
    set("XDG_CACHE_HOME", g_root + QStringLiteral("/home/.cache"));
    set("XDG_DOCUMENTS_DIR", g_root + QStringLiteral("/home/Documents"));
    set("XDG_RUNTIME_DIR", g_root + QStringLiteral("/run"));
    set("PX740_RUNTIME_DIR", g_root + QStringLiteral("/run"));
    set("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
    unsetenv("PX740_EMULATION");

    QApplication app(argc, argv);
    g_programs = QStringLiteral(PX_PROGRAM_DIR);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
