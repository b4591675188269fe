// The preset profiles the build lays beside Tuner.
#include "tools/presets/preset_profiles.h"

#include "core/records/button_function_table.h"
#include "core/store/default_profiles.h"
#include "core/device/device_encoders.h"
#include "testing/sandbox.h"
#include "tuner/pages/advanced_page.h"
#include "tuner/preset/profile_transfer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include <algorithm>
#include <memory>

using namespace px;

namespace {

// Reads preset file `number` from the program folder and copies its bytes into a fresh profile; it
// returns null when the file cannot be opened or its length is not exactly
// TMOUSEPROFILEINFO::kSize.
std::unique_ptr<TMOUSEPROFILEINFO> shippedPreset(int number) {
    QFile f(PresetProfileFile(px::testing::programDir(), number));
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray bytes = f.readAll();
    // The size check stops a short or overlong file before the copy, which would otherwise read
    // too little or write past the end of `raw`.
    if (static_cast<std::size_t>(bytes.size()) != TMOUSEPROFILEINFO::kSize) return nullptr;
    auto p = std::make_unique<TMOUSEPROFILEINFO>();
    std::copy(bytes.begin(), bytes.end(), p->raw.begin());
    return p;
}

}  // namespace

// Each preset must pass the file check, validate cleanly without being changed, and go through all
// three encoders with clean results.
TEST(PresetProfiles, EachShippedPresetIsAWholeProfileThatNeedsNoRepair) {
    for (int n = 1; n <= presets::kPresetCount; ++n) {
        auto preset = shippedPreset(n);
        ASSERT_NE(preset, nullptr) << "preset " << n;
        EXPECT_EQ(CheckProfileFile(PresetProfileFile(px::testing::programDir(), n)), ProfileFileCheck::Accepted);
        // validate runs on a copy, so comparing the copy with the original afterwards shows that
        // validation repaired nothing.
        auto copy = std::make_unique<TMOUSEPROFILEINFO>(*preset);
        EXPECT_TRUE(validate(*copy).clean()) << "preset " << n << ": " << validate(*copy).notes.join(", ").toStdString();
        EXPECT_EQ(*copy, *preset);
        // The encoders take every record as it is.
        DeviceButtonMap map{};
        DeviceCpiTable table{};
        TDEVICEMACROBLOCKS blocks;
        EXPECT_TRUE(EncodeButtonMap(preset->view(), map).clean()) << "preset " << n;
        EXPECT_TRUE(EncodeCpiTable(preset->view(), table).clean()) << "preset " << n;
        EXPECT_TRUE(EncodeMacroBlocks(preset->view(), blocks).clean()) << "preset " << n;
    }
}

// Each button's function id must have a row in the button function table, and that row's type and
// item id must match what the button stores.
TEST(PresetProfiles, TheirButtonsAreWhatTheMenusWouldHaveWritten) {
    for (int n = 1; n <= presets::kPresetCount; ++n) {
        auto preset = shippedPreset(n);
        ASSERT_NE(preset, nullptr);
        const auto config = preset->view().configInfo();
        for (std::size_t b = 0; b < static_cast<std::size_t>(config.buttonCount()); ++b) {
            const auto button = config.buttonFuncInfo(b);
            const auto row = ButtonFunctionRowOf(button.functionId());
            ASSERT_TRUE(row.has_value()) << "preset " << n << " button " << b;
            EXPECT_EQ(button.functionType(), row->functionType) << "preset " << n << " button " << b;
            EXPECT_EQ(button.itemId(), row->itemId) << "preset " << n << " button " << b;
            // The stored button index must equal the button's slot, so button 2 holds index 2.
            EXPECT_EQ(button.buttonIndex(), b);
        }
        // The sensitivity levels are sensor steps, so the page shows what the
        // mouse uses.
        for (std::size_t k = 0; k < config.cpiLevel(); ++k) {
            // The hardware CPI must equal both the snapped value and the raw value, so every level
            // is already a sensor step that snapping leaves unchanged.
            EXPECT_EQ(config.hwCPIState(k).x(), SnapCpiValue(config.cpiState(k).x())) << "preset " << n << " level " << k;
            EXPECT_EQ(config.hwCPIState(k).x(), config.cpiState(k).x());
            EXPECT_EQ(config.cpiState(k).enabled(), 1);
        }
    }
}

// Collects the report rates and the colours across the presets; the sets' sizes show how many
// distinct values they hold.
TEST(PresetProfiles, ThePresetsDifferFromEachOtherAndFromTheDefaults) {
    auto factory = std::make_unique<TMOUSEPROFILEINFO>();
    defaults::writeDefaultGameProfile(factory->view());
    QSet<std::uint16_t> rates;
    QSet<std::uint32_t> lights;
    for (int n = 1; n <= presets::kPresetCount; ++n) {
        auto preset = shippedPreset(n);
        ASSERT_NE(preset, nullptr);
        const auto config = preset->view().configInfo();
        rates.insert(config.reportRate());
        const auto led = config.ledConfig();
        // The colour is packed as 24-bit RGB, so r=255, g=0, b=0 gives 0xFF0000; equal colours
        // collapse to one entry.
        lights.insert((std::uint32_t{led.r()} << 16) | (std::uint32_t{led.g()} << 8) | led.b());
        EXPECT_NE(config.cpiState(3).x(), factory->view().configInfo().cpiState(3).x()) << "preset " << n;
        EXPECT_TRUE(QSet<std::uint16_t>({125, 250, 500, 1000}).contains(config.reportRate())) << "preset " << n;
    }
    // Three distinct rates and three distinct colours are required among the shipped presets.
    EXPECT_EQ(rates.size(), 3);
    EXPECT_EQ(lights.size(), 3);
}

// The Advanced page shows a preset's light as it is: its colour is one of
// the six swatches, its breathing speed one the bar holds, and the light is
// on.
TEST(PresetProfiles, TheirLightIsOneTheAdvancedPageShows) {
    for (int n = 1; n <= presets::kPresetCount; ++n) {
        auto preset = shippedPreset(n);
        ASSERT_NE(preset, nullptr);
        const auto led = preset->view().configInfo().ledConfig();
        // Full alpha is added so the colour compares with the swatches' argb values, for example
        // r=255, g=0, b=0 gives 0xFFFF0000.
        const std::uint32_t argb = 0xFF000000u | (std::uint32_t{led.r()} << 16) | (std::uint32_t{led.g()} << 8) | led.b();
        EXPECT_TRUE(std::ranges::any_of(TAdvancedPage::FLight_Colors, [&](const auto& c) { return c.argb == argb; }))
            << "preset " << n << std::hex << ": colour " << argb;
        // The breathing speed must fall within 1..3, the range the Advanced page's bar holds.
        EXPECT_GE(led.breathSpeed(), 1) << "preset " << n;
        EXPECT_LE(led.breathSpeed(), 3) << "preset " << n;
        EXPECT_NE(led.brightLevel(), 0) << "preset " << n;
    }
}

TEST(PresetProfiles, OnlyThreePresetsExist) {
    auto p = std::make_unique<TMOUSEPROFILEINFO>();
    // The numbers 0, 4 and -1 are each refused, and the profile must still equal a
    // value-initialised one, so a refusal writes nothing.
    for (const int n : {0, 4, -1}) EXPECT_FALSE(presets::writePresetProfile(n, p->view())) << n;
    EXPECT_EQ(*p, TMOUSEPROFILEINFO{});
}
