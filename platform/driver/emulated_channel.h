#pragma once
// The emulated backend: every request goes to the filter-driver endpoint of
// the emulator serving `folder` (see driver_wire.h). No emulator, or one
// that does not answer, is an absent device.

#include "platform/driver/driver_channel.h"

namespace px::driver {

// What the caller of a request gets from the endpoint's answer: the
// driver's result and, on 0, the buffer as the driver left it, copied into
// `buffer` as far as both reach. An answer that is no reply is an absent
// device: kErrorNotReady, `buffer` unchanged.
std::uint32_t takeDriverReply(std::span<const std::uint8_t> answer, std::span<std::uint8_t> buffer);

class EmulatedChannel : public DriverChannel {
public:
    explicit EmulatedChannel(QString folder) : folder_(std::move(folder)) {}
    std::uint32_t deviceIoControl(const QString& deviceName, std::uint32_t code, std::span<std::uint8_t> buffer) override;

private:
    QString folder_;
};

}  // namespace px::driver
