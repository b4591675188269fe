#include "platform/driver/driver_channel.h"

#include "platform/driver/device_node_channel.h"
#include "platform/driver/emulated_channel.h"
#include "platform/emulation/emulation_folder.h"
#include "platform/hid/sysfs_hid_tree.h"

#include <memory>

namespace px::driver {

namespace {

// The driver of an emulation folder that cannot be trusted: absent.
class AbsentChannel : public DriverChannel {
public:
    std::uint32_t deviceIoControl(const QString&, std::uint32_t, std::span<std::uint8_t>) override { return kErrorNotReady; }
};

}  // namespace

std::unique_ptr<DriverChannel> channelForEnvironment() {
    const auto chosen = emulation::selection();
    if (chosen.trusted()) return std::make_unique<EmulatedChannel>(chosen.folder);
    if (chosen.refused()) return std::make_unique<AbsentChannel>();
    // The control device lies beside the hidraw nodes, wherever their tree is.
    return std::make_unique<DeviceNodeChannel>(hid::deviceRoot() + QStringLiteral("/dev"));
}

DriverChannel& systemChannel() {
    static const std::unique_ptr<DriverChannel> channel = channelForEnvironment();
    return *channel;
}

}  // namespace px::driver
