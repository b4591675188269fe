#include "platform/devnotify/device_notifier.h"

#include "platform/devnotify/emulated_notifier.h"
#include "platform/devnotify/udev_notifier.h"

#include <cstdlib>

namespace px::devnotify {

DeviceNotifier::~DeviceNotifier() = default;

std::unique_ptr<DeviceNotifier> createSystemNotifier(QObject* parent) {
    const char* folder = std::getenv(hid::kEmulationVariable);
    if (folder && *folder) return std::make_unique<EmulatedNotifier>(QString::fromLocal8Bit(folder), parent);
    return std::make_unique<UdevNotifier>(parent);
}

}  // namespace px::devnotify
