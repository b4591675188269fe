#pragma once
// What the tests of Sentry share: the mouse model on the in-process HID
// backend, a device notifier driven by hand, a filter driver and a
// synthetic input that record what they get, a stand-in for Tuner's window,
// a program folder with the built files and a stand-in "Tuner", and the data
// module on a memory registry.

#include "core/store/data_module.h"
#include "core/store/default_profiles.h"
#include "core/device/device_protocol.h"
#include "emulator/device_model.h"
#include "emulator/emulated_identity.h"
#include "emulator/server/emulator_server.h"
#include "emulator/loopback_mouse.h"
#include "platform/clock/manual_clock.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/driver/driver_channel.h"
#include "platform/hid/loopback_backend.h"
#include "platform/ipc/window_messages.h"
#include "platform/registry/registry.h"
#include "sentry/frame/monitor_main.h"
#include "sentry/wheel/synthetic_input.h"
#include "testing/event_loop.h"
#include "testing/program_folder.h"
#include "testing/sandbox.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace px::testing {

inline const QString kMouseIdWithInterface = QStringLiteral("HID\\VID_1209&PID_0001&MI_00");
inline const QString kMouseId = QStringLiteral("HID\\VID_1209&PID_0001");

// A program folder of the sandbox with the built ko.local and skin, the
// given config.ini (the built one when empty) and, when asked, a stand-in
// "Tuner" that notes each start in the file "tuner-started" beside it.
inline QString makeSentryProgramFolder(const QByteArray& configIni = QByteArray(), bool withTuner = true) {
    const QString folder = makeLinkedProgramFolder(
        configIni.isEmpty() ? QStringList{QStringLiteral("ko.local"), QStringLiteral("Images"), QStringLiteral("config.ini")}
                            : QStringList{QStringLiteral("ko.local"), QStringLiteral("Images")});
    if (!configIni.isEmpty()) {
        QFile f(folder + QStringLiteral("/config.ini"));
        if (f.open(QIODevice::WriteOnly)) f.write(configIni);
    }
    if (withTuner) writeStandInProgram(folder, QStringLiteral("Tuner"), QStringLiteral("tuner-started"));
    return folder;
}

inline int tunerStarts(const QString& folder) { return static_cast<int>(standInStarts(folder, QStringLiteral("tuner-started")).size()); }
// The starts of the stand-in Tuner once a start the test made after them
// has been noted (for "no further start").
inline int tunerStartsBeforeMark(const QString& folder) {
    return static_cast<int>(standInStartsBeforeMark(folder, QStringLiteral("Tuner"), QStringLiteral("tuner-started")).size());
}

// The filter driver as far as Sentry can see it.
class RecordingDriver : public driver::DriverChannel {
public:
    struct Request {
        QString deviceName;
        std::uint32_t code = 0;
        std::vector<std::uint8_t> bytes;
    };
    std::uint32_t deviceIoControl(const QString& deviceName, std::uint32_t code, std::span<std::uint8_t> buffer) override {
        requests.push_back({deviceName, code, std::vector<std::uint8_t>(buffer.begin(), buffer.end())});
        if (scribble) std::fill(buffer.begin(), buffer.end(), std::uint8_t{0xEE});  // a driver writing back
        return result;
    }
    std::vector<Request> requests;
    std::uint32_t result = 0;
    bool scribble = false;
};

class RecordingInput : public SyntheticInput {
public:
    void wheel(int delta, QPoint) override { events.push_back(QStringLiteral("wheel %1").arg(delta)); }
    void key(std::uint16_t vk, bool up) override {
        events.push_back(QStringLiteral("key %1 %2").arg(vk, 2, 16, QLatin1Char('0')).arg(up ? QStringLiteral("up") : QStringLiteral("down")));
    }
    QStringList events;
};

// Tuner's window, as far as Sentry sees it.
class TunerStandIn {
public:
    TunerStandIn() : endpoint_(QStringLiteral("TPX740CfgMain")) {
        endpoint_.setHandler([this](const ipc::Message& m) { received.push_back(m); });
        endpoint_.setActivateHandler([this] { ++activations; });
        listening = endpoint_.listen();
    }
    int exits() const {
        int n = 0;
        for (const auto& m : received) n += m.message == ipc::WM_MONITOR_EXIT ? 1 : 0;
        return n;
    }
    bool listening = false;
    std::vector<ipc::Message> received;
    int activations = 0;

private:
    ipc::Endpoint endpoint_;
};

class SentryRig {
public:
    explicit SentryRig(bool plugged = true, const QByteArray& configIni = QByteArray())
        : model(std::make_shared<emulator::DeviceModel>(emulator::factoryMemory())),
          registryBackend(registry::makeMemoryBackend()),
          documents(makeTempDir(QStringLiteral("documents"))),
          programFolder(makeSentryProgramFolder(configIni)) {
        setDeviceSleeper([](std::chrono::milliseconds) {});
        if (plugged) plug();
    }
    ~SentryRig() {
        monitor.reset();
        dm.reset();
        setDeviceSleeper(nullptr);
    }

    SentryEnvironment environment() {
        SentryEnvironment env;
        env.programFolder = programFolder;
        env.data = TDM::Environment{registryBackend, documents, programFolder};
        env.hidBackend = &backend;
        env.makeNotifier = [this] {
            auto n = std::make_unique<devnotify::ManualNotifier>();
            notifier = n.get();
            return n;
        };
        env.driverChannel = &driver;
        env.input = &input;
        env.clock = &clock;
        env.sleeper = [this](std::chrono::milliseconds ms) { pauses.push_back(static_cast<int>(ms.count())); };
        env.debugLog = [this](const QString& line) { log << line; };
        env.terminate = [this] { ++terminations; };
        return env;
    }

    // The data module and the window, its start-up run.
    TPX740MonMain& start() {
        dm = std::make_unique<TDM>(environment().data);
        monitor = std::make_unique<TPX740MonMain>(*dm, environment());
        monitor->FormCreate();
        return *monitor;
    }

    void plug() { mouse = emulator::plugLoopbackMouse(backend, model); }
    void unplug() { emulator::unplugLoopbackMouse(backend, mouse); }
    // The notifier's view of the same change.
    void announcePlug() { notifier->announceArrival(mouseIds(), mouse.vendorPath); }
    void announceUnplug() { notifier->announceRemoval(mouseIds(), mouse.vendorPath); }
    QStringList mouseIds() const { return {kMouseIdWithInterface, kMouseId}; }
    const QString& mousePath() const { return mouse.vendorPath; }

    void sendInput(std::vector<std::uint8_t> report) { backend.sendInput(mouse.vendorPath, report); }

    // Time passes for the window's timers: the event loop handles what is
    // pending, then the clock moves on.
    void passTime(std::chrono::milliseconds span) {
        QCoreApplication::processEvents();
        clock.advance(span);
        QCoreApplication::processEvents();
    }
    // For what comes from the mouse's reader or another process after a
    // timer: the clock moves on by `step` each round of the event loop until
    // `condition` holds, or fails at the deadline.
    bool passTimeUntil(const std::function<bool()>& condition, std::chrono::milliseconds step, int deadlineMs = 5000) {
        return processEventsUntil([&] {
            if (condition()) return true;
            passTime(step);
            return condition();
        }, deadlineMs);
    }

    // The requests of one code the driver got.
    std::vector<RecordingDriver::Request> driverRequests(std::uint32_t code) const {
        std::vector<RecordingDriver::Request> out;
        for (const auto& r : driver.requests)
            if (r.code == code) out.push_back(r);
        return out;
    }

    // The window's timers: time moves only when a test lets it pass.
    clock::ManualClock clock;
    std::shared_ptr<emulator::DeviceModel> model;
    hid::LoopbackBackend backend;
    emulator::PluggedMouse mouse;
    std::shared_ptr<registry::Backend> registryBackend;
    QString documents;
    QString programFolder;
    devnotify::ManualNotifier* notifier = nullptr;
    RecordingDriver driver;
    RecordingInput input;
    std::vector<int> pauses;
    QStringList log;
    int terminations = 0;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TPX740MonMain> monitor;
};

}  // namespace px::testing
