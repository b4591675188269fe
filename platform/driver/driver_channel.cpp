#include "platform/driver/driver_channel.h"

#include "platform/driver/device_node_channel.h"
#include "platform/driver/emulated_channel.h"
#include "platform/hid/hid.h"
#include "platform/hid/sysfs_hid_tree.h"

#include <cstdlib>
#include <memory>

namespace px::driver {

DriverChannel& systemChannel() {
    static const std::unique_ptr<DriverChannel> channel = []() -> std::unique_ptr<DriverChannel> {
        const char* folder = std::getenv(hid::kEmulationVariable);
        if (folder != nullptr && *folder != '\0') return std::make_unique<EmulatedChannel>(QString::fromLocal8Bit(folder));
        // The control device lies beside the hidraw nodes, wherever their tree is.
        return std::make_unique<DeviceNodeChannel>(hid::deviceRoot() + QStringLiteral("/dev"));
    }();
    return *channel;
}

}  // namespace px::driver
