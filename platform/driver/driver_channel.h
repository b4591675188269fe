#pragma once
// The channel to the mouse's kernel filter driver. The driver exposes a
// control device under a name of its own (config.ini [DEVICE] DeviceName);
// each request opens it, performs one buffered I/O control request with the
// same buffer as input and output, and closes it again, so no handle is held
// between requests.
//
// Backends: the emulator's driver endpoint when PX740_EMULATION names its
// folder, else the control device /dev/<DeviceName> with one ioctl per
// request. A device that cannot be opened gives kErrorNotReady and nothing
// else happens.

#include <QString>

#include <cstdint>
#include <memory>
#include <span>

namespace px::driver {

// The result of a request that could not reach the driver (the device is
// absent or cannot be opened).
inline constexpr std::uint32_t kErrorNotReady = 21;

// The standard I/O control code formula.
constexpr std::uint32_t ctlCode(std::uint32_t deviceType, std::uint32_t function, std::uint32_t method,
                                std::uint32_t access) {
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}

class DriverChannel {
public:
    virtual ~DriverChannel() = default;

    // One request with `buffer` as input and output. 0 when the driver took
    // it, kErrorNotReady when the device is not there, else the error code
    // of the failure (an errno on Linux). Never throws.
    virtual std::uint32_t deviceIoControl(const QString& deviceName, std::uint32_t code,
                                          std::span<std::uint8_t> buffer) = 0;
};

// The channel the environment selects: the emulator's endpoint for a
// trusted emulation folder (platform/emulation), an absent driver for one
// that cannot be trusted, else the control device.
std::unique_ptr<DriverChannel> channelForEnvironment();

// The channel of this process (created on first use, lives until exit).
DriverChannel& systemChannel();

}  // namespace px::driver
