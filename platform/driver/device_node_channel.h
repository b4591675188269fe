#pragma once
// The real backend: the driver's control device <folder>/<DeviceName>
// (folder /dev), one ioctl per request. A name that is not a plain file name
// is refused like an absent device, so a config.ini value cannot point the
// channel at another folder.

#include "platform/driver/driver_channel.h"

namespace px::driver {

class DeviceNodeChannel : public DriverChannel {
public:
    explicit DeviceNodeChannel(QString folder = QStringLiteral("/dev")) : folder_(std::move(folder)) {}
    std::uint32_t deviceIoControl(const QString& deviceName, std::uint32_t code, std::span<std::uint8_t> buffer) override;

private:
    QString folder_;
};

// True for a name without separators that is not "." or "..".
bool isPlainDeviceName(const QString& name);

}  // namespace px::driver
