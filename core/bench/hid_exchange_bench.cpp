// Feature-report exchanges with the emulated mouse, as the programs make
// them with PX740_EMULATION set, and what an input-report reader costs while
// the mouse is idle: it should not wake up at all.
//
// The host work per report on the real mouse's road (the hidraw backend,
// sysfs listing and node opens) is measured against the stand-in kernel,
// which must be preloaded:
//   LD_PRELOAD=build-test/testing/libpx_kernel_standin.so build-test/bench/core_bench --benchmark_filter=Hidraw
//
// The mouse emulator program is started on a temporary folder for the run;
// without it the benchmarks report an error and measure nothing.
#include "core/device/device_protocol.h"
#include "core/device/ko_hid_data.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/hid/emulated_backend.h"
#include "platform/hid/emulator_wire.h"
#include "platform/hid/hidraw_backend.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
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

// DeviceReadByte of the selector, once per iteration.
void readBytesWhileRunning(benchmark::State& state, TkoHIDData& hid) {
    std::uint8_t value = 0;
    for (auto _ : state) {
        if (DeviceReadByte(hid, value, device_map::kSelector) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

// One DeviceReadByte as the programs make it: each of its two reports finds
// the mouse among the interfaces and opens it afresh.
void BM_DeviceReadByteThroughTheComponent(benchmark::State& state) {
    if (!prepare(state)) return;
    hid::EmulatedBackend backend(emulator().folder());
    TkoHIDData hid(backend, {});
    readBytesWhileRunning(state, hid);
}
BENCHMARK(BM_DeviceReadByteThroughTheComponent)->Unit(benchmark::kMicrosecond);

// The same, with the listing and the handle kept between reports, as the
// programs keep them while their arrival notifier watches.
void BM_DeviceReadByteThroughTheComponentKept(benchmark::State& state) {
    if (!prepare(state)) return;
    hid::EmulatedBackend backend(emulator().folder());
    TkoHIDData hid(backend, {});
    devnotify::ManualNotifier notifier;
    hid.FollowInterfaceChanges(notifier);
    readBytesWhileRunning(state, hid);
}
BENCHMARK(BM_DeviceReadByteThroughTheComponentKept)->Unit(benchmark::kMicrosecond);

// --- the hidraw road -----------------------------------------------------------------

// A device root of the run's own, as the kernel lays it out: the emulated
// mouse (its vendor collection on interface 1, the pointer on 0) and a few
// other HID devices, as a desktop has them (keyboards, a headset, a
// receiver), whose nodes are root's.
class DeviceRoot {
public:
    explicit DeviceRoot(const std::vector<std::uint8_t>& vendorDescriptor) {
        const std::vector<std::uint8_t> pointer = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29,
                                                   0x03, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x05, 0x81, 0x01, 0xC0};
        const std::vector<std::uint8_t> keyboard = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15,
                                                    0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0xC0};
        int node = 0;
        for (int other = 0; other < 6; ++other)
            addNode(node++, QStringLiteral("1-%1").arg(other + 1), 0x046D, static_cast<unsigned>(0xC31C + other), 0, 1, keyboard, "denied\n");
        const QByteArray folder = QFile::encodeName(emulator().folder());
        addNode(node++, QStringLiteral("1-9"), 0x1209, 0x0001, 0, 2, pointer, "denied\n");
        // The emulator started for the run serves its vendor collection as
        // its interface 0; the tree puts it on interface 1, as on such mice.
        addNode(node++, QStringLiteral("1-9"), 0x1209, 0x0001, 1, 2, vendorDescriptor, "hidraw\n0\n" + folder + "\n");
    }
    QString path() const { return dir_.path(); }

private:
    void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
    void addNode(int node, const QString& usbName, unsigned vid, unsigned pid, int itf, int interfaces,
                 const std::vector<std::uint8_t>& descriptor, const QByteArray& nodeText) {
        const QString sys = dir_.path() + QStringLiteral("/sys");
        const QString usb = sys + QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/") + usbName;
        write(usb + QStringLiteral("/bcdDevice"), "0100\n");
        write(usb + QStringLiteral("/bNumInterfaces"), QByteArray::number(interfaces).rightJustified(2, ' ') + "\n");
        const QString usbItf = usb + QLatin1Char('/') + usbName + QStringLiteral(":1.%1").arg(itf);
        write(usbItf + QStringLiteral("/bInterfaceNumber"), QByteArray::number(itf, 16).rightJustified(2, '0') + "\n");
        const QString hid = usbItf + QStringLiteral("/0003:%1:%2.%3").arg(vid, 4, 16, QLatin1Char('0')).arg(pid, 4, 16, QLatin1Char('0')).arg(node + 1, 4, 16, QLatin1Char('0')).toUpper();
        write(hid + QStringLiteral("/uevent"), QStringLiteral("DRIVER=hid-generic\nHID_ID=0003:%1:%2\nHID_NAME=Device\n")
                                                 .arg(vid, 8, 16, QLatin1Char('0')).arg(pid, 8, 16, QLatin1Char('0')).toUpper().toLatin1());
        write(hid + QStringLiteral("/report_descriptor"), QByteArray(reinterpret_cast<const char*>(descriptor.data()), static_cast<qsizetype>(descriptor.size())));
        const QString name = QStringLiteral("hidraw%1").arg(node);
        const QString nodeDir = hid + QStringLiteral("/hidraw/") + name;
        write(nodeDir + QStringLiteral("/uevent"), "MAJOR=242\nMINOR=" + QByteArray::number(node) + "\nDEVNAME=" + name.toLatin1() + "\n");
        QDir().mkpath(sys + QStringLiteral("/class/hidraw"));
        QFile::link(QDir(sys + QStringLiteral("/class/hidraw")).relativeFilePath(nodeDir), sys + QStringLiteral("/class/hidraw/") + name);
        write(dir_.path() + QStringLiteral("/dev/") + name, nodeText);
    }

    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/px740-bench-root-XXXXXX")};
};

// The emulated mouse's vendor descriptor, as its listing gives it.
std::vector<std::uint8_t> emulatedVendorDescriptor() {
    const int fd = hid::wire::connectTo(hid::wire::socketPath(emulator().folder(), hid::wire::kHidSocket), nullptr);
    if (fd < 0) return {};
    std::vector<std::uint8_t> reply;
    const std::uint8_t ask[] = {hid::wire::Enumerate};
    const bool ok = hid::wire::sendMessage(fd, ask) == 0 && hid::wire::receiveMessage(fd, reply, hid::wire::kReplyTimeout) == 0;
    close(fd);
    if (!ok || reply.size() < 2 || reply[0] != hid::wire::EnumerateReply) return {};
    std::span<const std::uint8_t> rest(reply);
    rest = rest.subspan(2);
    for (int i = 0; i < reply[1]; ++i) {
        hid::wire::InterfaceRecord record;
        if (!hid::wire::takeRecord(rest, record)) break;
        const auto parsed = hid::parseReportDescriptor(record.descriptor);
        if (parsed && !parsed->collections.empty() && parsed->collections[0].usagePage == 0xFFA0) return record.descriptor;
    }
    return {};
}

// One DeviceReadByte (two feature reports) through the component on the
// hidraw backend: state.range(0) 0 searches for every report (the listing of
// eight nodes and an open of the mouse's node each time), 1 keeps the
// listing and the handle as the programs do while their notifier watches.
// The stand-in's round trip through the emulator is in both.
void BM_HidrawDeviceReadByte(benchmark::State& state) {
    if (!prepare(state)) return;
    const char* preload = std::getenv("LD_PRELOAD");
    if (!preload || !std::strstr(preload, "px_kernel_standin")) {
        state.SkipWithError("needs LD_PRELOAD=<build>/testing/libpx_kernel_standin.so");
        return;
    }
    const auto descriptor = emulatedVendorDescriptor();
    if (descriptor.empty()) {
        state.SkipWithError("the emulated mouse's descriptor cannot be read");
        return;
    }
    DeviceRoot root(descriptor);
    setenv(hid::kDeviceRootVariable, QFile::encodeName(root.path()).constData(), 1);
    hid::HidrawBackend backend;
    TkoHIDData hid(backend, {QStringLiteral("HID\\VID_1209&PID_0001&MI_01")});
    devnotify::ManualNotifier notifier;
    if (state.range(0) == 1) hid.FollowInterfaceChanges(notifier);
    std::uint8_t value = 0;
    for (auto _ : state) {
        if (DeviceReadByte(hid, value, device_map::kSelector) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);  // reports
    unsetenv(hid::kDeviceRootVariable);
}
BENCHMARK(BM_HidrawDeviceReadByte)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
