// Profile and settings records as a file, the registry or an import may hold
// them: whatever the bytes, loading validates them at one place and the
// encoders then build the mouse's tables from them without a fault. A
// record once validated needs no further repair.
#include "core/store/default_profiles.h"
#include "core/device/device_encoders.h"
#include "core/records/macro_records.h"
#include "core/records/profile_records.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);

    auto profile = std::make_unique<px::TMOUSEPROFILEINFO>();
    px::defaults::writeDefaultGameProfile(profile->view());
    profile->overlay(input);
    px::validate(*profile);
    if (!px::validate(*profile).clean()) std::abort();
    px::DeviceButtonMap map{};
    px::EncodeButtonMap(*profile, map);
    auto blocks = std::make_unique<px::TDEVICEMACROBLOCKS>();
    px::EncodeMacroBlocks(*profile, *blocks);
    px::DeviceCpiTable table{};
    px::EncodeCpiTable(*profile, table);
    px::EncodeLedRecord(profile->view().configInfo().ledConfig());
    px::ReportRateToDeviceCode(*profile);

    auto group = std::make_unique<px::TProfileSettingGroup>();
    group->overlay(input);
    px::validate(*group);
    auto all = std::make_unique<px::TALLGAMESINFO>();
    all->overlay(input);
    px::validate(*all);
    return 0;
}
