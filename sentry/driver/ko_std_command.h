#pragma once
// TkoSTDCommand: Sentry's channel to the mouse's filter driver. It reads the
// [DEVICE] section of config.ini once, at creation, and sends each request to
// the driver's control device named there (DeviceName), opening and closing
// the device around every request. The two requests the driver takes carry
// the CPI record (CPI_UNIT) and the current CPI level.

#include "core/device/driver_info.h"
#include "core/records/macro_records.h"
#include "platform/driver/driver_channel.h"

#include <QString>

#include <cstdint>
#include <span>

namespace px {

inline constexpr std::uint32_t IOCTL_SET_CPI_UNIT = driver::ctlCode(0x8000, 0x2001, 0, 0);
inline constexpr std::uint32_t IOCTL_SET_CURRENT_CPI = driver::ctlCode(0x8000, 0x2003, 0, 0);
static_assert(IOCTL_SET_CPI_UNIT == 0x80008004u && IOCTL_SET_CURRENT_CPI == 0x8000800Cu);

class TkoSTDCommand {
public:
    // Reads config.ini in `programFolder` (all defaults when it is missing).
    explicit TkoSTDCommand(const QString& programFolder, driver::DriverChannel& channel = driver::systemChannel());

    const TDriverInfo& driverInfo() const { return FDriverInfo; }

    // One request with `Buffer` as input and output: 0 when the driver took
    // it, driver::kErrorNotReady (21) when the device cannot be opened, else
    // the error code of the failure. Never throws.
    std::uint32_t DeviceRW(std::span<std::uint8_t> Buffer, std::uint32_t IoControlCode);

private:
    TDriverInfo FDriverInfo;
    driver::DriverChannel& channel_;
};

// IOCTL_SET_CPI_UNIT with a copy of the record (what the driver writes back
// is dropped).
std::uint32_t SendCPIUnitToDriver(TkoSTDCommand& command, const CPI_UNIT& record);
// IOCTL_SET_CURRENT_CPI with the level as two bytes, low byte first.
std::uint32_t SendCurrentCPIToDriver(TkoSTDCommand& command, std::uint16_t level);

}  // namespace px
