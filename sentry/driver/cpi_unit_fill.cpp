/*
 * Fills the driver's CPI record from a profile's configuration. It sets the fixed header values
 * and the current level, copies each hardware and chosen level field by field, and then computes
 * the rates from the filled view.
 */
#include "sentry/driver/cpi_unit_fill.h"

#include "core/device/device_encoders.h"

namespace px {

namespace {

void copyLevel(CpiLevelView<const std::uint8_t> from, CpiUnitLevelView<std::uint8_t> to) {
    // Only the low byte of the enabled value is kept, so 0x0101 becomes 0x01.
    to.setEnabled(static_cast<std::uint8_t>(from.enabled() & 0xFF));
    to.setX(from.x());
    to.setY(from.y());
}

}  // namespace

void FillCpiUnit(CPI_UNIT& unit, MouseConfigInfoView<const std::uint8_t> config, std::uint16_t currentCpi) {
    auto u = unit.view();
    u.setPassword(kCommandGuardWord);
    u.setNeedApplyNewCPI(1);
    u.setReportLength(8);
    u.setXLowByte(2);
    u.setXHighByte(3);
    u.setYLowByte(4);
    u.setYHighByte(5);
    u.setCurrentCpi(currentCpi);
    for (std::size_t k = 0; k < kCpiUnitLevels; ++k) {
        copyLevel(config.hwCPIState(k), u.hwCpi(k));
        copyLevel(config.cpiState(k), u.stCpi(k));
    }
    CalcCpiRates(u);
}

}  // namespace px
