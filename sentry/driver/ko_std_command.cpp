/*
 * Sends the two driver requests through TkoSTDCommand. Its DeviceRW hands the buffer to the
 * channel, addressed to the device name read at construction.
 */
#include "sentry/driver/ko_std_command.h"

#include <array>
#include <exception>

namespace px {

TkoSTDCommand::TkoSTDCommand(const QString& programFolder, driver::DriverChannel& channel)
    : FDriverInfo(ReadDriverInfoFromFolder(programFolder)), channel_(channel) {}

std::uint32_t TkoSTDCommand::DeviceRW(std::span<std::uint8_t> Buffer, std::uint32_t IoControlCode) {
    try {
        return channel_.deviceIoControl(FDriverInfo.DeviceName, IoControlCode, Buffer);
    } catch (const std::exception&) {
        return driver::kErrorNotReady;
    }
}

std::uint32_t SendCPIUnitToDriver(TkoSTDCommand& command, const CPI_UNIT& record) {
    CPI_UNIT copy = record;
    return command.DeviceRW(copy.bytes(), IOCTL_SET_CPI_UNIT);
}

std::uint32_t SendCurrentCPIToDriver(TkoSTDCommand& command, std::uint16_t level) {
    // Level 300 (0x012C) goes out as the bytes 0x2C, 0x01.
    std::array<std::uint8_t, 2> buffer{static_cast<std::uint8_t>(level & 0xFF), static_cast<std::uint8_t>(level >> 8)};
    return command.DeviceRW(buffer, IOCTL_SET_CURRENT_CPI);
}

}  // namespace px
