#include "emulator/server/emulator_server.h"

#include "core/device/device_protocol.h"

#include <gtest/gtest.h>

using namespace px::emulator;
namespace map = px::device_map;

TEST(FactoryMemory, IsWhatAnApplyOfTheDefaultsWrites) {
    const Memory m = factoryMemory();
    const std::vector<std::uint8_t> cpi = {4, 1, 1, 1, 1, 1, 2, 2, 1, 4, 4, 1, 8, 8};
    for (const std::size_t table : {std::size_t{map::kCpiTableMode1}, std::size_t{map::kCpiTableMode2}}) {
        EXPECT_EQ(std::vector<std::uint8_t>(m.begin() + table, m.begin() + table + 14), cpi);
        EXPECT_TRUE(std::all_of(m.begin() + table + 14, m.begin() + table + 32, [](auto v) { return v == 0; }));
    }
    // Eight buttons, the fourth and fifth exchanged, the eighth of type 13.
    const std::vector<std::uint8_t> buttons = {8, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0,
                                               9, 0, 0, 0, 10, 0, 0, 0, 13, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(m.begin() + map::kButtonMapMode1, m.begin() + map::kButtonMapMode1 + 33), buttons);
    EXPECT_EQ(std::vector<std::uint8_t>(m.begin() + map::kButtonMapMode2, m.begin() + map::kButtonMapMode2 + 33), buttons);
    // Blue light: green and red inverted to 255, blue to 0, in device order.
    EXPECT_EQ(m[map::kLedConfigMode1], 255);
    EXPECT_EQ(m[map::kLedConfigMode1 + 1], 0);
    EXPECT_EQ(m[map::kLedConfigMode1 + 2], 255);
    EXPECT_EQ(m[map::kSelector], 0);
    EXPECT_EQ(m[map::kReportRates], 0x22);  // 500 Hz in both modes
    EXPECT_EQ(m[map::kWheelLed], 0x81);

    // The CPI button of a new mouse moves from level 1 to level 2.
    DeviceModel model(m);
    EXPECT_EQ((*model.pressCpiButton())[2], 2);
}
