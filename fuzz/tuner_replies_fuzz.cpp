// What Tuner's device sequences make of the mouse's answers, as a broken or
// hostile mouse may give them: each feature request's result and each
// reply come from the input, through Apply, a profile switch, a mode switch
// and back, "Restore light", the light preview and Apply once more. Whatever
// the mouse answers, no sequence faults or is left running, every one that
// opened a write session ends by closing it, and the current profile keeps
// a level it can hold and stays a record that needs no repair.
#include "fuzz/fuzzed_mouse.h"

#include "core/records/profile_records.h"
#include "core/store/data_module.h"
#include "platform/input/pointer_server.h"
#include "platform/input/pointer_settings.h"
#include "platform/registry/registry.h"
#include "tuner/apply/apply_sequence.h"
#include "tuner/apply/windows_mouse_settings.h"
#include "tuner/widgets/message_dialog.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

struct Rig {
    Rig()
        : registryBackend(px::registry::makeMemoryBackend()),
          dm(px::TDM::Environment{registryBackend, documents.path(), programFolder.path()}),
          pointer(pointerFolder.path() + QStringLiteral("/state"), nullptr),
          mouseSettings(pointer) {
        px::setMessageDialogResponder([](px::TFrmMessageDialog&) { return px::TFrmMessageDialog::kResultOK; });
    }
    QTemporaryDir documents, programFolder, pointerFolder;
    px::fuzzing::FuzzedMouseRig mouse;
    px::TkoHIDData hid{mouse.backend, {}};
    std::shared_ptr<px::registry::Backend> registryBackend;
    px::TDM dm;
    px::input::PointerSettings pointer;
    px::TWindowsMouseSettings mouseSettings;
    px::TunerSettingsState state;
};

void checkProfile(const px::TDM& dm) {
    auto copy = std::make_unique<px::TMOUSEPROFILEINFO>(dm.currentProfileInfo());
    const int level = copy->view().configInfo().currentCPIIndex();
    if (level < 0 || level > static_cast<int>(px::kCurrentCpiIndexMax)) std::abort();
    if (!px::validate(*copy).clean()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_tuner_replies";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    static Rig rig;
    FuzzedDataProvider input(data, size);
    rig.mouse.mouse->input = &input;

    px::TApplySequence sequence(rig.hid, rig.dm, rig.state, rig.mouseSettings, rig.registryBackend);
    px::TApplySequence::Hooks hooks;
    hooks.processPendingMessages = [] {};
    hooks.wait = [](std::chrono::milliseconds) {};
    sequence.setHooks(hooks);

    const auto endsClosed = [&](int openedBefore) {
        const auto& mouse = *rig.mouse.mouse;
        if (mouse.sessionsOpened == openedBefore) return;  // the sequence sent nothing
        if (mouse.lastCommand != px::kCommandWriteSession || mouse.lastParameter != 1) std::abort();
    };
    const auto run = [&](auto&& step) {
        const int opened = rig.mouse.mouse->sessionsOpened;
        step();
        if (sequence.busy()) std::abort();
        endsClosed(opened);
        checkProfile(rig.dm);
    };
    run([&] { sequence.ApplyToDevice(); });
    run([&] { sequence.SwitchProfile(input.ConsumeIntegralInRange<int>(0, 4)); });
    run([&] { sequence.SwitchMode(1); });
    run([&] { sequence.RestoreLight(); });
    run([&] { sequence.PreviewLedOnDevice(); });
    run([&] { sequence.SwitchMode(0); });
    run([&] { sequence.ApplyToDevice(); });
    rig.mouse.mouse->input = nullptr;
    return 0;
}
