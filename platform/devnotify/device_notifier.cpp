#include "platform/devnotify/device_notifier.h"

#include "platform/devnotify/emulated_notifier.h"
#include "platform/devnotify/udev_notifier.h"

#include "platform/emulation/emulation_folder.h"

namespace px::devnotify {

DeviceNotifier::~DeviceNotifier() = default;

std::unique_ptr<DeviceNotifier> createSystemNotifier(QObject* parent) {
    const auto chosen = emulation::selection();
    if (chosen.trusted()) return std::make_unique<EmulatedNotifier>(chosen.folder, parent);
    // An emulation folder that cannot be trusted has no mouse to announce.
    if (chosen.refused()) return std::make_unique<ManualNotifier>(parent);
    return std::make_unique<UdevNotifier>(parent);
}

}  // namespace px::devnotify
