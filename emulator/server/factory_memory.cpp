// The memory of a new mouse: what an Apply of the default settings leaves
// in it, so that the emulated mouse starts out as the programs expect a
// freshly set-up one (both modes from the default game profile, the first
// mode active). Built with the same encoders the configurator uses.
#include "emulator/server/emulator_server.h"

#include "core/store/default_profiles.h"
#include "core/device/device_encoders.h"
#include "core/device/device_protocol.h"

#include <algorithm>
#include <memory>

namespace px::emulator {

namespace {

template <class Bytes>
void place(Memory& m, std::size_t address, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), m.begin() + static_cast<std::ptrdiff_t>(address));
}

}  // namespace

Memory factoryMemory() {
    auto profile = std::make_unique<TMOUSEPROFILEINFO>();
    defaults::writeDefaultGameProfile(profile->view());
    const auto config = profile->view().configInfo();

    // The slot as Apply writes it: the mouse's view of the profile.
    auto slot = std::make_unique<TMOUSEPROFILEINFO>(*profile);
    ToDeviceView(*slot);
    const auto slotConfig = slot->view().configInfo();

    DeviceButtonMap map{};
    EncodeButtonMap(slot->view(), map);
    TDEVICEMACROBLOCKS blocks;
    EncodeMacroBlocks(slot->view(), blocks);
    DeviceCpiTable table{};
    EncodeCpiTable(slot->view(), table);
    const DeviceLedRecord light = EncodeLedRecord(slotConfig.ledConfig());
    const std::uint8_t rate = ReportRateToDeviceCode(slot->view());

    Memory m{};
    for (const std::size_t stride : {std::size_t{0}, std::size_t{device_map::kModeStride}}) {
        place(m, device_map::kButtonMapMode1 + stride, map);
        for (std::size_t k = 0; k < kMacroBlockCount; ++k) {
            const auto block = blocks.view().block(k);
            place(m, device_map::kMacroBlocksMode1 + stride + k * kMacroBlockSize, block);
        }
        place(m, device_map::kLedConfigMode1 + stride, light);
        place(m, device_map::kCpiTableMode1 + stride, table);
    }
    m[device_map::kReportRates] = static_cast<std::uint8_t>(rate * 16 + rate);
    m[device_map::kSelector] = 0;
    m[device_map::kWheelLed] =
        static_cast<std::uint8_t>((static_cast<std::uint8_t>(config.hwvWheelValue()) & 0x7F) | ((config.wheelLedOnOff() & 1) << 7));
    return m;
}

}  // namespace px::emulator
