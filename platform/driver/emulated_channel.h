#pragma once
// The emulated backend: every request goes to the filter-driver endpoint of
// the emulator serving `folder` (see driver_wire.h). No emulator, or one
// that does not answer, is an absent device.

#include "platform/driver/driver_channel.h"

namespace px::driver {

class EmulatedChannel : public DriverChannel {
public:
    explicit EmulatedChannel(QString folder) : folder_(std::move(folder)) {}
    std::uint32_t deviceIoControl(const QString& deviceName, std::uint32_t code, std::span<std::uint8_t> buffer) override;

private:
    QString folder_;
};

}  // namespace px::driver
