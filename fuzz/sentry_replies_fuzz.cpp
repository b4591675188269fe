// What Sentry reads from the mouse and the driver, as a broken or hostile
// mouse may answer: the level read of its filter-driver record (each feature
// request's result and reply from the input, then the driver's result and
// what it writes back), then the input reports of the mouse's vendor
// collection (the rest of the input: a report id, a length and the bytes).
// The driver only ever hears a level the mouse can hold, what the driver
// writes back never reaches the record, and a report asks for an action
// only with a value it can mean.
#include "fuzz/fuzzed_mouse.h"

#include "core/store/default_profiles.h"
#include "platform/driver/driver_channel.h"
#include "sentry/driver/driver_cpi.h"
#include "sentry/driver/ko_std_command.h"
#include "sentry/mouse/input_reports.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// A driver whose result and written-back bytes come from the input.
class FuzzedDriver : public px::driver::DriverChannel {
public:
    FuzzedDataProvider* input = nullptr;
    std::vector<std::uint8_t> lastBuffer;
    std::uint32_t deviceIoControl(const QString&, std::uint32_t code, std::span<std::uint8_t> buffer) override {
        if (code == px::IOCTL_SET_CURRENT_CPI || code == px::IOCTL_SET_CPI_UNIT) lastBuffer.assign(buffer.begin(), buffer.end());
        if (input == nullptr) return 0;
        const auto back = input->ConsumeBytes<std::uint8_t>(buffer.size());
        std::copy(back.begin(), back.end(), buffer.begin());
        return input->ConsumeIntegral<std::uint8_t>();
    }
};

struct Rig {
    Rig() : command(folder.path(), driver), cpi(command, hid, [](std::chrono::milliseconds) {}) {
        px::defaults::writeDefaultGameProfile(profile->view());
    }
    QTemporaryDir folder;  // no config.ini: the default device name
    px::fuzzing::FuzzedMouseRig mouse;
    px::TkoHIDData hid{mouse.backend, {}};
    FuzzedDriver driver;
    px::TkoSTDCommand command;
    px::TDriverCpi cpi;
    std::unique_ptr<px::TMOUSEPROFILEINFO> profile = std::make_unique<px::TMOUSEPROFILEINFO>();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_sentry_replies";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Rig rig;
    FuzzedDataProvider input(data, size);
    const std::size_t readBytes = input.ConsumeIntegralInRange<std::size_t>(0, 200);
    const auto readPart = input.ConsumeBytes<std::uint8_t>(readBytes);
    FuzzedDataProvider read(readPart.data(), readPart.size());
    rig.mouse.mouse->input = &read;
    rig.driver.input = &read;

    rig.cpi.ApplyCpiToDriver(rig.profile->view().configInfo());
    const auto unit = rig.cpi.record().view();
    if (unit.currentCpi() > px::kCurrentCpiIndexMax) std::abort();
    // The record as sent, not as the driver scribbled over its copy.
    if (rig.driver.lastBuffer.size() != px::CPI_UNIT::kSize ||
        !std::equal(rig.driver.lastBuffer.begin(), rig.driver.lastBuffer.end(), rig.cpi.record().bytes().begin()))
        std::abort();
    rig.mouse.mouse->input = nullptr;
    rig.driver.input = nullptr;

    using Kind = px::InputReportAction::Kind;
    while (input.remaining_bytes() > 0) {
        const auto id = input.ConsumeIntegral<std::uint8_t>();
        const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 9);
        const auto bytes = input.ConsumeBytes<std::uint8_t>(length);
        const px::InputReportAction action = px::DecodeInputReport(id, bytes);
        switch (action.kind) {
        case Kind::None: break;
        case Kind::KeyIndex:
            if (id != 7 || action.value >= 24) std::abort();
            break;
        case Kind::CpiLevel:
            if (id != 8 || action.value > 255) std::abort();
            rig.cpi.setCurrentCpi(static_cast<std::uint16_t>(action.value));
            rig.cpi.SendCurrentCpi();
            break;
        case Kind::ModeSwitch:
            if (id != 8 || (action.value != px::kModeSwitchTo0 && action.value != px::kModeSwitchTo1)) std::abort();
            break;
        }
    }
    return 0;
}
