// The filter-driver record and requests: how Sentry fills CPI_UNIT from the
// profile, the [DEVICE] device name, and the two requests' bytes.
#include "sentry/driver/cpi_unit_fill.h"
#include "sentry/driver/ko_std_command.h"

#include "core/store/default_profiles.h"
#include "sentry/tests/sentry_rig.h"

#include <gtest/gtest.h>

using namespace px;
using px::testing::RecordingDriver;

namespace {

// Writes one level entry through its view: X, Y and the enabled state word.
void setLevel(CpiLevelView<std::uint8_t> level, std::uint16_t x, std::uint16_t y, std::uint16_t state) {
    level.setX(x);
    level.setY(y);
    level.setEnabled(state);
}

}  // namespace

TEST(CpiUnitFill, LevelsRatesAndTheFixedFields) {
    auto profile = std::make_unique<TMOUSEPROFILEINFO>();
    auto config = profile->view().configInfo();
    // All eleven profile entries start as hardware 800 by 1600 and software 400 by 400, all
    // enabled, before two of them are overridden.
    for (std::size_t k = 0; k < 11; ++k) {
        setLevel(config.hwCPIState(k), 800, 1600, 1);
        setLevel(config.cpiState(k), 400, 400, 1);
    }
    setLevel(config.hwCPIState(3), 0, 1600, 0x0102);  // hardware X 0; a state word above one byte
    setLevel(config.hwCPIState(10), 9, 9, 9);         // the eleventh entries are never sent
    setLevel(config.cpiState(10), 9, 9, 9);

    CPI_UNIT unit;
    unit.view().setXCounter(5);  // never written by the fill
    // The current level 7 passed here is expected back unchanged as currentCpi.
    FillCpiUnit(unit, config, 7);
    const auto u = unit.view();
    EXPECT_EQ(u.password(), kCommandGuardWord);
    EXPECT_EQ(u.needApplyNewCPI(), 1);
    EXPECT_EQ(u.reportLength(), 8);
    EXPECT_EQ(u.xLowByte(), 2);
    EXPECT_EQ(u.xHighByte(), 3);
    EXPECT_EQ(u.yLowByte(), 4);
    EXPECT_EQ(u.yHighByte(), 5);
    EXPECT_EQ(u.xCounter(), 5);
    EXPECT_EQ(u.cpiCount(), 0);
    EXPECT_EQ(u.currentCpi(), 7);
    EXPECT_EQ(u.hwCpi(0).x(), 800u);
    EXPECT_EQ(u.hwCpi(0).y(), 1600u);
    EXPECT_EQ(u.stCpi(9).x(), 400u);
    // Each rate is the software value as a percentage of the hardware one: 400 of 800 gives 50 for
    // X, and 400 of 1600 gives 25 for Y.
    EXPECT_EQ(u.xyCpiRate(0).x(), 50);
    EXPECT_EQ(u.xyCpiRate(0).y(), 25);
    EXPECT_EQ(u.hwCpi(3).enabled(), 0x02);  // the low byte of the state word
    // Level 3, whose hardware X is 0, gets both rates 0, the Y rate included.
    EXPECT_EQ(u.xyCpiRate(3).x(), 0);
    EXPECT_EQ(u.xyCpiRate(3).y(), 0);
    // Only kCpiUnitLevels entries are sent, so no sent entry may carry the 9 written into the
    // eleventh profile entries.
    for (std::size_t k = 0; k < kCpiUnitLevels; ++k) {
        EXPECT_NE(u.hwCpi(k).x(), 9u) << k;
        EXPECT_NE(u.stCpi(k).x(), 9u) << k;
    }
}

TEST(TkoSTDCommand, AnEmptyConfigGivesTheDefaultDeviceAndTheRequestsCarryTheirBytes) {
    // A config holding only a newline leaves the device name at its default.
    const QString folder = px::testing::makeSentryProgramFolder("\n", false);
    RecordingDriver driver;
    TkoSTDCommand command(folder, driver);
    EXPECT_EQ(command.driverInfo().DeviceName, QStringLiteral("velmar00001"));

    // Sending the current level returns the driver's result 0 and makes one request that holds the
    // level as two bytes, low byte first.
    EXPECT_EQ(SendCurrentCPIToDriver(command, 7), 0u);
    ASSERT_EQ(driver.requests.size(), 1u);
    EXPECT_EQ(driver.requests[0].deviceName, QStringLiteral("velmar00001"));
    EXPECT_EQ(driver.requests[0].code, 0x8000800Cu);
    EXPECT_EQ(driver.requests[0].bytes, (std::vector<std::uint8_t>{0x07, 0x00}));
    // 0x0102 arrives as 02 01, which confirms the low-byte-first order of the 16-bit level.
    SendCurrentCPIToDriver(command, 0x0102);
    EXPECT_EQ(driver.requests[1].bytes, (std::vector<std::uint8_t>{0x02, 0x01}));

    // What the driver writes back never reaches the caller's record.
    CPI_UNIT unit;
    unit.view().setPassword(kCommandGuardWord);
    const CPI_UNIT before = unit;
    // The recording driver overwrites its buffer and returns 31. The call must pass 31 through,
    // leave the caller's record byte for byte as before, and send exactly that record.
    driver.scribble = true;
    driver.result = 31;
    EXPECT_EQ(SendCPIUnitToDriver(command, unit), 31u);
    EXPECT_EQ(driver.requests[2].code, 0x80008004u);
    ASSERT_EQ(driver.requests[2].bytes.size(), 238u);
    EXPECT_TRUE(std::equal(unit.bytes().begin(), unit.bytes().end(), before.bytes().begin()));
    EXPECT_TRUE(std::equal(unit.bytes().begin(), unit.bytes().end(), driver.requests[2].bytes.begin()));
}

TEST(TkoSTDCommand, TheDeviceNameComesFromConfigAndAMissingDriverIsNotReady) {
    const QString folder = px::testing::makeSentryProgramFolder("[DEVICE]\nDeviceName=otherdrv\n", false);
    RecordingDriver driver;
    TkoSTDCommand command(folder, driver);
    // The DeviceName key under [DEVICE] chooses the device that every request is addressed to.
    SendCurrentCPIToDriver(command, 1);
    EXPECT_EQ(driver.requests.at(0).deviceName, QStringLiteral("otherdrv"));

    // The real channel, with no such control device on this machine.
    TkoSTDCommand real(px::testing::makeSentryProgramFolder("[DEVICE]\nDeviceName=px740-no-such-driver\n", false));
    // On the real channel, a device name with no control device on the machine is reported as
    // kErrorNotReady.
    EXPECT_EQ(SendCurrentCPIToDriver(real, 1), driver::kErrorNotReady);
}
