// Tuner's device sequences through the hidraw backend on the real kernel,
// the mouse a USB device, beside the same sequences on the emulated road:
// the mouse's memory ends byte for byte as the encoders say, and as the
// emulated road leaves it, with the same pauses; a request the mouse stalls
// and a mouse unplugged in the middle are handled alike.
#include "tuner/apply/apply_sequence.h"
#include "tuner/frame/main_window.h"

#include "core/device/device_encoders.h"
#include "core/services/ko_thread.h"
#include "emulator/server/emulator_server.h"
#include "emulator/process/emulator_process.h"
#include "kernel_road/kernel_mouse.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/hid/emulated_backend.h"
#include "platform/hid/hidraw_backend.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <tuple>

using namespace px;
using namespace px::testing;
using px::testing::EmulatorProcess;

namespace {

enum class RoadKind { Kernel, Emulated };

// One mouse, one user and Tuner's sequences over the road given. Mode 1
// shows profile 2 at 500 Hz with a red light and three levels, mode 2
// profile 4 at 1000 Hz with a blue one and two levels.
// A config.ini beside nothing else, listing `ids` under
// [IncludeHIDDeviceList]; its folder.
QString configFolder(const QStringList& ids) {
    const QString folder = makeTempDir(QStringLiteral("config"));
    QFile ini(folder + QStringLiteral("/config.ini"));
    EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
    QByteArray text = "[IncludeHIDDeviceList]\n";
    for (int i = 0; i < ids.size(); ++i) text += QStringLiteral("id%1=%2\n").arg(i + 1).arg(ids[i]).toLatin1();
    ini.write(text);
    return folder;
}

TkoHIDData::TDeviceAccess vendorAccess(TkoHIDData& hid) {
    auto request = std::make_unique<THIDDataParam>();
    request->UsageAndPage = {1, 0xFFA0};
    return hid.CheckDeviceAccess(*request);
}

struct Road {
    // On the kernel the mouse's vendor collection is on `vendorInterface`;
    // `config` is the folder of the config.ini to read (the programs' own
    // when empty).
    explicit Road(RoadKind kind, int vendorInterface = 0, const QString& config = {}) : kind(kind) {
        if (kind == RoadKind::Kernel) {
            kernel = std::make_unique<KernelMouse>();
            kernel->vendorInterface = vendorInterface;
            if (!kernel->start()) return;
            backend = std::make_unique<hid::HidrawBackend>();
        } else {
            emulatorProcess = std::make_unique<EmulatorProcess>();
            if (!emulatorProcess->start()) {
                ADD_FAILURE() << "the emulator did not start";
                return;
            }
            backend = std::make_unique<hid::EmulatedBackend>(emulatorProcess->folder());
        }
        hid = std::make_unique<TkoHIDData>(*backend, TkoHIDData::readIncludeList((config.isEmpty() ? programDir() : config) + QStringLiteral("/config.ini")));
        sequence = std::make_unique<TApplySequence>(*hid, *rig.dm, state, mouseSettings, rig.registryBackend);
        TApplySequence::Hooks hooks;
        hooks.wait = [this](std::chrono::milliseconds ms) {
            rig.recordPause()(ms);
            if (onPause) onPause(static_cast<int>(rig.pauses.size()));
        };
        sequence->setHooks(hooks);

        TDM& dm = *rig.dm;
        const auto edit = [&](int profile, std::uint16_t rate, std::uint8_t r, std::uint8_t b, std::uint16_t levels) {
            dm.SwitchToProfile(profile);
            auto config = dm.currentProfileInfo().view().configInfo();
            config.setReportRate(rate);
            config.ledConfig().setR(r);
            config.ledConfig().setG(0);
            config.ledConfig().setB(b);
            config.setCPILevel(levels);
            dm.SaveBackToCurrentProfileInfo();
        };
        edit(2, 500, 255, 0, 3);
        edit(4, 1000, 0, 255, 2);
        dm.profileSettingGroup().view().setProfileIndexOfProfileGroup(0, 2);
        dm.profileSettingGroup().view().setProfileIndexOfProfileGroup(1, 4);
        EXPECT_TRUE(dm.SwitchToProfileGroup(0));
    }
    ~Road() { TkoThread::WaitForIdle(); }

    emulator::Memory memory() const {
        const QString answer = control(QStringLiteral("dump"));
        EXPECT_TRUE(answer.startsWith(QStringLiteral("ok "))) << answer.toStdString();
        const QByteArray bytes = QByteArray::fromHex(answer.mid(3).toLatin1());
        emulator::Memory m{};
        EXPECT_EQ(static_cast<std::size_t>(bytes.size()), m.size());
        std::copy_n(bytes.begin(), std::min<std::size_t>(m.size(), static_cast<std::size_t>(bytes.size())), m.begin());
        return m;
    }
    // The mouse's state; the count of open handles left out, as a handle
    // that was just closed may not have reached the emulator yet.
    QString status() const {
        const QString answer = control(QStringLiteral("status"));
        return answer.left(answer.indexOf(QStringLiteral(" handles=")));
    }

    EmulatorProcess& emulator() const { return kernel ? kernel->emulator : *emulatorProcess; }
    QString control(const QString& command) const { return emulator().control(command); }

    RoadKind kind;
    std::unique_ptr<KernelMouse> kernel;
    std::unique_ptr<EmulatorProcess> emulatorProcess;
    TunerRig rig{emulator::Memory{}, false};
    std::unique_ptr<hid::HidBackend> backend;
    std::unique_ptr<TkoHIDData> hid;
    TunerSettingsState state;
    TWindowsMouseSettings mouseSettings{rig.pointer};
    std::unique_ptr<TApplySequence> sequence;
    std::function<void(int pause)> onPause;
};

template <std::size_t N>
std::vector<std::uint8_t> bytesAt(const emulator::Memory& m, std::size_t address) {
    return std::vector<std::uint8_t>(m.begin() + static_cast<std::ptrdiff_t>(address), m.begin() + static_cast<std::ptrdiff_t>(address + N));
}

// A button map as the mouse holds it: the head written out, zeros after it.
std::vector<std::uint8_t> buttonMap(std::initializer_list<std::uint8_t> head) {
    std::vector<std::uint8_t> map(kButtonMapSize, 0);
    std::copy(head.begin(), head.end(), map.begin());
    return map;
}

template <std::size_t N>
std::vector<std::uint8_t> vec(const std::array<std::uint8_t, N>& a) {
    return std::vector<std::uint8_t>(a.begin(), a.end());
}

// The images of one mode as the encoders make them from the mouse's view of
// `profile`.
struct ModeImages {
    DeviceButtonMap map{};
    DeviceLedRecord light{};
    DeviceCpiTable table{};
    std::uint8_t rate = 0;
};

ModeImages imagesOf(const TMOUSEPROFILEINFO& profile) {
    auto work = std::make_unique<TMOUSEPROFILEINFO>(profile);
    ToDeviceView(*work);
    const auto config = work->view().configInfo();
    ModeImages images;
    EncodeButtonMap(*work, images.map);
    images.light = EncodeLedRecord(config.ledConfig());
    EncodeCpiTable(*work, images.table);
    images.rate = ReportRateToDeviceCode(*work);
    return images;
}

}  // namespace

TEST(TunerOnTheKernel, ApplyWritesTheMemoryAsTheEncodersSayAndAsTheEmulatedRoadDoes) {
    Road onKernel(RoadKind::Kernel);
    SentryStandIn sentry;
    ASSERT_TRUE(onKernel.sequence->ApplyToDevice());

    const emulator::Memory memory = onKernel.memory();
    struct Mode {
        int profile;
        std::uint16_t map, light, table;
    };
    for (const Mode& mode : {Mode{2, device_map::kButtonMapMode1, device_map::kLedConfigMode1, device_map::kCpiTableMode1},
                             Mode{4, device_map::kButtonMapMode2, device_map::kLedConfigMode2, device_map::kCpiTableMode2}}) {
        auto profile = std::make_unique<TMOUSEPROFILEINFO>();
        onKernel.rig.dm->ReadProfileInfo(*profile, mode.profile);
        const ModeImages images = imagesOf(*profile);
        // Both hold the default game buttons: eight, the fourth and fifth
        // traded (types 5 and 4), the eighth of type 13.
        EXPECT_EQ(bytesAt<kButtonMapSize>(memory, mode.map),
                  buttonMap({8, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0, 9, 0, 0, 0, 10, 0, 0, 0, 13, 0, 0, 0}))
            << "profile " << mode.profile;
        EXPECT_EQ(bytesAt<kButtonMapSize>(memory, mode.map), vec(images.map)) << "profile " << mode.profile;
        EXPECT_EQ(bytesAt<kDeviceLedRecordSize>(memory, mode.light), vec(images.light)) << "profile " << mode.profile;
        EXPECT_EQ(bytesAt<kCpiTableSize>(memory, mode.table), vec(images.table)) << "profile " << mode.profile;
    }
    auto first = std::make_unique<TMOUSEPROFILEINFO>();
    auto second = std::make_unique<TMOUSEPROFILEINFO>();
    onKernel.rig.dm->ReadProfileInfo(*first, 2);
    onKernel.rig.dm->ReadProfileInfo(*second, 4);
    EXPECT_EQ(memory[device_map::kReportRates], imagesOf(*second).rate * 16 + imagesOf(*first).rate);
    EXPECT_EQ(memory[device_map::kReportRates], 0x12);
    EXPECT_EQ(memory[device_map::kSelector], 0);
    const QString status = onKernel.status();
    EXPECT_TRUE(status.contains(QStringLiteral("session=0 extra-closes=0 applies=1 last-apply=0100"))) << status.toStdString();
    ASSERT_EQ(sentry.received.size(), 1u);

    // Everything else too: the macro blocks, the wheel light, what Apply
    // left alone.
    Road emulated(RoadKind::Emulated);
    ASSERT_TRUE(emulated.sequence->ApplyToDevice());
    EXPECT_EQ(memory, emulated.memory());
    EXPECT_EQ(onKernel.rig.pauses, emulated.rig.pauses);
}

TEST(TunerOnTheKernel, TheModeAndProfileSwitchesAndTheLightPreviewReachTheMouse) {
    for (RoadKind kind : {RoadKind::Kernel, RoadKind::Emulated}) {
        SCOPED_TRACE(kind == RoadKind::Kernel ? "kernel" : "emulated");
        Road road(kind);
        SentryStandIn sentry;

        EXPECT_EQ(road.sequence->SwitchMode(1), TApplySequence::Outcome::Done);
        EXPECT_EQ(road.memory()[device_map::kSelector], 1);
        EXPECT_TRUE(road.status().contains(QStringLiteral("session=0 extra-closes=0 applies=1 last-apply=0101")))
            << road.status().toStdString();

        EXPECT_EQ(road.sequence->SwitchProfile(3), TApplySequence::Outcome::Done);
        EXPECT_EQ(road.memory()[device_map::kSelector], 3);
        EXPECT_TRUE(road.status().contains(QStringLiteral("applies=2 last-apply=0103"))) << road.status().toStdString();

        auto config = road.rig.dm->currentProfileInfo().view().configInfo();
        config.ledConfig().setR(255);
        config.ledConfig().setG(0);
        config.ledConfig().setB(0);
        config.ledConfig().setBrightLevel(3);
        config.ledConfig().setBreathSpeed(2);
        config.setHwvWheelValue(5);
        config.setWheelLedOnOff(1);
        EXPECT_EQ(road.sequence->PreviewLedOnDevice(), TApplySequence::Outcome::Done);
        // Shown, not applied.
        EXPECT_TRUE(road.status().contains(QStringLiteral("applies=2 last-apply=0103 preview=ffff000302"))) << road.status().toStdString();
        EXPECT_EQ(road.memory()[device_map::kWheelLed], 0x85);
    }
}

TEST(TunerOnTheKernel, ARequestTheMouseDoesNotTakeIsHandledAsOnTheEmulatedRoad) {
    struct Result {
        bool applied = true;
        std::vector<QString> told;
        QString status;
        emulator::Memory memory{};
        std::size_t sentryTold = 0;
    };
    const auto run = [](RoadKind kind) {
        Road road(kind);
        SentryStandIn sentry;
        DialogStandIn dialog;
        // The request after the second pause, the first of the second mode,
        // fails in the mouse.
        road.onPause = [&](int pause) {
            if (pause == 4) {
                EXPECT_EQ(road.control(QStringLiteral("fail 1")), QStringLiteral("ok"));
            }
        };
        Result r;
        r.applied = road.sequence->ApplyToDevice();
        for (const auto& shown : dialog.shown) r.told.push_back(shown.text);
        r.status = road.status();
        r.memory = road.memory();
        QCoreApplication::processEvents();
        r.sentryTold = sentry.received.size();
        EXPECT_FALSE(road.sequence->busy());
        return r;
    };
    const Result onKernel = run(RoadKind::Kernel);
    const Result emulated = run(RoadKind::Emulated);

    EXPECT_FALSE(onKernel.applied);
    EXPECT_EQ(onKernel.told, std::vector<QString>{QString::fromLatin1(apply_text::kDeviceFailed)});
    // The session was closed, nothing was applied and Sentry heard nothing.
    EXPECT_TRUE(onKernel.status.contains(QStringLiteral("session=0 extra-closes=0 applies=0"))) << onKernel.status.toStdString();
    EXPECT_EQ(onKernel.sentryTold, 0u);
    EXPECT_EQ(bytesAt<kButtonMapSize>(onKernel.memory, device_map::kButtonMapMode2),
              bytesAt<kButtonMapSize>(emulator::factoryMemory(), device_map::kButtonMapMode2));

    EXPECT_EQ(emulated.applied, onKernel.applied);
    EXPECT_EQ(emulated.told, onKernel.told);
    EXPECT_EQ(emulated.status, onKernel.status);
    EXPECT_EQ(emulated.memory, onKernel.memory);
    EXPECT_EQ(emulated.sentryTold, onKernel.sentryTold);
}

TEST(TunerOnTheKernel, TheMouseUnpluggedInTheMiddleOfApplyIsAClearFailureAndTheStoresStayWhole) {
    Road road(RoadKind::Kernel);
    ASSERT_TRUE(road.kernel);
    SentryStandIn sentry;
    DialogStandIn dialog;
    const auto stored = [&](int profile) {
        auto info = std::make_unique<TMOUSEPROFILEINFO>();
        road.rig.dm->ReadProfileInfo(*info, profile);
        const ModeImages images = imagesOf(*info);
        return std::make_tuple(vec(images.map), vec(images.light), vec(images.table), images.rate);
    };
    const auto before2 = stored(2);
    const auto before4 = stored(4);
    // After the fourth pause comes the first request of the second mode.
    road.onPause = [&](int pause) {
        if (pause == 4) {
            EXPECT_EQ(road.control(QStringLiteral("unplug")), QStringLiteral("ok"));
        }
    };

    EXPECT_FALSE(road.sequence->ApplyToDevice());
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, apply_text::kDeviceFailed);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sentry.received.empty());
    EXPECT_FALSE(road.sequence->busy());
    EXPECT_EQ(stored(2), before2);
    EXPECT_EQ(stored(4), before4);
    // Nothing of the second mode reached the mouse.
    EXPECT_EQ(bytesAt<kButtonMapSize>(road.memory(), device_map::kButtonMapMode2),
              bytesAt<kButtonMapSize>(emulator::factoryMemory(), device_map::kButtonMapMode2));
}

// The UDC unbound and bound again inside Apply: the kernel takes the mouse's
// nodes away and makes new ones, under the same names as a rule, before the
// next report. The power cycle ended the write session, so Apply ends as an
// unplug there ends it, the new mouse gets nothing of it (no close it never
// opened, no apply), and the next Apply finds it.
TEST(TunerOnTheKernel, TheMousePluggedOutAndInInsideApplyEndsItAsAnUnplugAndTheNextApplyFindsIt) {
    Road road(RoadKind::Kernel);
    ASSERT_TRUE(road.kernel);
    SentryStandIn sentry;
    DialogStandIn dialog;
    const QString nodesBefore = KernelMouse::nodes().join(QLatin1Char(' '));
    QString nodesAfter;
    // After the fourth pause comes the first request of the second mode.
    road.onPause = [&](int pause) {
        if (pause != 4) return;
        road.kernel->unplug();
        road.kernel->plug();
        nodesAfter = KernelMouse::nodes().join(QLatin1Char(' '));
    };

    EXPECT_FALSE(road.sequence->ApplyToDevice());

    std::printf("nodes before: %s, after plugging back: %s\n", qPrintable(nodesBefore), qPrintable(nodesAfter));
    ASSERT_FALSE(nodesAfter.isEmpty());
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, apply_text::kDeviceFailed);
    EXPECT_TRUE(road.status().contains(QStringLiteral("plugged=1 session=0 extra-closes=0 applies=0"))) << road.status().toStdString();
    EXPECT_EQ(bytesAt<kButtonMapSize>(road.memory(), device_map::kButtonMapMode2),
              bytesAt<kButtonMapSize>(emulator::factoryMemory(), device_map::kButtonMapMode2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sentry.received.empty());
    EXPECT_FALSE(road.sequence->busy());

    road.onPause = nullptr;
    dialog.shown.clear();
    EXPECT_TRUE(road.sequence->ApplyToDevice());
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_TRUE(road.status().contains(QStringLiteral("plugged=1 session=0 extra-closes=0 applies=1"))) << road.status().toStdString();
    auto profile4 = std::make_unique<TMOUSEPROFILEINFO>();
    ASSERT_TRUE(road.rig.dm->ReadProfileInfo(*profile4, 4));
    EXPECT_EQ(bytesAt<device_map::kLedConfigSize>(road.memory(), device_map::kLedConfigMode2), vec(imagesOf(*profile4).light));
}

TEST(TunerOnTheKernel, TheProgramFindsTheMouseInTheRealSysfsAndGoesOnOnlyWithIt) {
    const QString tunerClass = QStringLiteral("TPX740CfgMain");
    for (bool plugged : {true, false}) {
        SCOPED_TRACE(plugged ? "plugged" : "not plugged");
        KernelMouse mouse;
        ASSERT_TRUE(mouse.start(plugged));
        // Answers for Sentry, which Tuner brings forward once it found the mouse.
        SentryStandIn sentry;
        ASSERT_TRUE(sentry.listening);
        QProcess tuner;
        tuner.setProcessEnvironment(KernelMouse::programEnvironment());
        tuner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tuner.start(programDir() + QStringLiteral("/Tuner"), QStringList());
        ASSERT_TRUE(tuner.waitForStarted(10000));

        ASSERT_TRUE(processEventsUntil([&] { return ipc::findWindow(tunerClass); }, 90000));
        if (plugged) {
            EXPECT_TRUE(processEventsUntil([&] { return sentry.activations > 0; }, 90000));
        } else {
            // Its dialog asks for the mouse and waits; the window answers
            // meanwhile, after anything the start-up queued (bringing Sentry
            // forward waits for Sentry's answer, so it would be counted).
            EXPECT_EQ(ipc::sendMessage(tunerClass, {ipc::WM_RELOAD_CURRENT_PROFILE, 0, 0}), ipc::SendResult::Handled);
            EXPECT_EQ(sentry.activations, 0);
        }
        EXPECT_TRUE(ipc::postMessage(tunerClass, {ipc::WM_MONITOR_EXIT, 0, 0}));
        EXPECT_TRUE(processEventsUntil([&] { return tuner.state() == QProcess::NotRunning; }, 15000));
        if (tuner.state() != QProcess::NotRunning) {
            tuner.kill();
            tuner.waitForFinished(5000);
        }
        EXPECT_EQ(tuner.exitCode(), 0);
    }
}

// Many mice carry the pointer on interface 0 and the vendor collection on
// interface 1: with the MI_01 id in config.ini (README, "A real mouse", step
// 2) Apply writes the mouse as it writes the emulated one; with MI_00, the
// pointer's interface, there is no mouse for Tuner, and its start says so.
TEST(TunerOnTheKernel, AMouseWithItsVendorCollectionOnInterfaceOneIsTheOneItsMI01IdNames) {
    {
        Road road(RoadKind::Kernel, 1, configFolder({QStringLiteral("HID\\VID_1209&PID_0001&MI_01")}));
        ASSERT_TRUE(road.kernel);
        ASSERT_EQ(KernelMouse::nodes().size(), 2);
        EXPECT_EQ(KernelMouse::vendorNode(), KernelMouse::nodes()[1]);
        SentryStandIn sentry;
        EXPECT_EQ(vendorAccess(*road.hid), TkoHIDData::TDeviceAccess::Found);
        ASSERT_TRUE(road.sequence->ApplyToDevice());
        EXPECT_TRUE(road.status().contains(QStringLiteral("session=0 extra-closes=0 applies=1 last-apply=0100"))) << road.status().toStdString();
        const emulator::Memory memory = road.memory();

        Road emulated(RoadKind::Emulated);
        ASSERT_TRUE(emulated.sequence->ApplyToDevice());
        EXPECT_EQ(memory, emulated.memory());
        EXPECT_EQ(road.rig.pauses, emulated.rig.pauses);
    }
    for (const QStringList& ids : {QStringList{QStringLiteral("HID\\VID_1209&PID_0001&MI_00")},
                                   TkoHIDData::readIncludeList(programDir() + QStringLiteral("/config.ini"))}) {
        SCOPED_TRACE(ids.join(QLatin1Char(' ')).toStdString());
        const QString config = configFolder(ids);
        Road road(RoadKind::Kernel, 1, config);
        ASSERT_TRUE(road.kernel);
        EXPECT_EQ(vendorAccess(*road.hid), TkoHIDData::TDeviceAccess::Missing);
        {
            DialogStandIn dialog;
            EXPECT_FALSE(road.sequence->ApplyToDevice());
            ASSERT_EQ(dialog.shown.size(), 1u);
            EXPECT_EQ(dialog.shown[0].text, apply_text::kConnectBeforeApply);
        }
        EXPECT_TRUE(road.status().contains(QStringLiteral("session=0 extra-closes=0 applies=0"))) << road.status().toStdString();

        // Tuner's start with that config.ini beside it.
        TunerEnvironment env;
        env.programFolder = config;
        env.data = road.rig.dataEnvironment();
        env.hidBackend = road.backend.get();
        env.makeNotifier = [] { return devnotify::createSystemNotifier(); };
        env.pointerSettings = &road.rig.pointer;
        env.terminate = [] {};
        DialogStandIn dialog;
        TPX740CfgMain window(*road.rig.dm, env);
        EXPECT_FALSE(window.FormCreate());
        ASSERT_EQ(dialog.shown.size(), 1u);
        EXPECT_EQ(dialog.shown[0].title, QStringLiteral("No Device Found!"));
    }
}
