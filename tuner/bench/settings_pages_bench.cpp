// One full refresh of the main window after a profile switch: the five
// command handlers that fill the button boxes, the three settings pages and
// the mode and profile buttons from the new current profile. The five
// profiles differ in every page's settings, so each refresh sets controls
// that change and runs the handlers they raise, as a user's switch does.
#include "core/store/data_module.h"
#include "core/services/ko_thread.h"
#include "emulator/device_model.h"
#include "emulator/loopback_mouse.h"
#include "platform/clock/manual_clock.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/hid/loopback_backend.h"
#include "platform/input/pointer_server.h"
#include "platform/input/pointer_settings.h"
#include "platform/ipc/window_messages.h"
#include "platform/registry/registry.h"
#include "tuner/frame/main_window.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

// Profile i: its own levels, rate, light, colour and desktop settings.
void makeProfilesDiffer(px::TDM& dm) {
    for (int i = 0; i < 5; ++i) {
        dm.SwitchToProfile(i);
        const auto c = dm.currentProfileInfo().view().configInfo();
        for (std::size_t r = 0; r < 4; ++r) {
            c.cpiState(r).setX(static_cast<std::uint16_t>(400 + 300 * (i + static_cast<int>(r))));
            c.cpiState(r).setY(static_cast<std::uint16_t>(400 + 300 * (i + static_cast<int>(r))));
            c.cpiState(r).setEnabled(static_cast<int>(r) <= i % 4 ? 1 : 0);
        }
        c.setApplyDiffirentXY(i % 2);
        c.setReportRate(static_cast<std::uint16_t>(125 << (i % 4)));
        c.setWheelLedOnOff(static_cast<std::int8_t>(i % 2));
        c.ledConfig().setBrightLevel(static_cast<std::uint8_t>(i % 2 == 0 ? 0 : 3));
        c.ledConfig().setBreathSpeed(static_cast<std::uint8_t>(1 + i % 3));
        c.ledConfig().setR(static_cast<std::uint8_t>(i % 2 == 0 ? 255 : 0));
        c.setVWheelSpeed(static_cast<std::uint16_t>(i % 2 == 0 ? 20 : 2 + i));
        c.setDoubleClickSpeed(static_cast<std::uint16_t>(300 + 100 * i));
        c.setPointerSpeed(static_cast<std::uint16_t>(4 + 3 * i));
        c.setPointerAcceleration(static_cast<std::uint16_t>(i % 2));
        dm.SaveBackToCurrentProfileInfo();
    }
}

void BM_PageRefreshAfterProfileSwitch(benchmark::State& state) {
    QTemporaryDir folders;
    px::hid::LoopbackBackend backend;
    px::emulator::plugLoopbackMouse(backend, std::make_shared<px::emulator::DeviceModel>());
    px::input::PointerSettings pointer(folders.filePath(QStringLiteral("pointer-state")), nullptr);
    px::ipc::Endpoint sentry(QStringLiteral("TPX740MonMain"));
    sentry.listen();
    px::clock::ManualClock manualClock;
    px::TunerEnvironment env;
    env.programFolder = QStringLiteral(PX_PROGRAM_DIR);
    env.data = px::TDM::Environment{px::registry::makeMemoryBackend(), folders.filePath(QStringLiteral("documents")), env.programFolder};
    env.hidBackend = &backend;
    env.makeNotifier = [] { return std::make_unique<px::devnotify::ManualNotifier>(); };
    env.clock = &manualClock;  // never advanced: no start-up arrival refreshes the pages
    env.pointerSettings = &pointer;
    env.terminate = [] {};
    px::TDM dm(env.data);
    makeProfilesDiffer(dm);
    dm.SwitchToProfile(0);
    {
        px::TPX740CfgMain window(dm, env);
        if (!window.FormCreate()) {
            state.SkipWithError("the mouse was not found");
            return;
        }
        int profile = 0;
        for (auto _ : state) {
            profile = (profile + 1) % 5;
            dm.SwitchToProfile(profile);
            QElapsedTimer timer;
            timer.start();
            window.commandSetting().SetData(dm.profileSettingGroup().bytes().data(), static_cast<int>(px::TProfileSettingGroup::kSize));
            state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        }
    }
    px::TkoThread::WaitForIdle();
}
BENCHMARK(BM_PageRefreshAfterProfileSwitch)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
