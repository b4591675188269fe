/*
 * Watches udev for hidraw add and remove events and, through HidrawHotplug, raises one signal per
 * listing entry of the node. Nodes present when the monitor starts are learned, not announced.
 */
#include "platform/devnotify/udev_notifier.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <cstring>

namespace px::devnotify {

UdevNotifier::UdevNotifier(QObject* parent) : DeviceNotifier(parent) {
    udev_ = udev_new();
    if (!udev_) return;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ && (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
                     udev_monitor_enable_receiving(monitor_) < 0)) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
    // Without udev or a working monitor, monitor_ stays null, isWatching() reports false and no
    // socket notifier exists.
    if (!monitor_) return;
    // Learned only after the monitor is receiving, so a node added in between is learned and then
    // also reported by its add event.
    hotplug_.learnPresent();
    readable_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
    connect(readable_, &QSocketNotifier::activated, this, &UdevNotifier::readEvents);
}

UdevNotifier::~UdevNotifier() {
    delete readable_;
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

void UdevNotifier::readEvents() {
    // The monitor's socket is non-blocking: take every event that is queued.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(device);
        const char* sysPath = udev_device_get_syspath(device);
        const char* devNode = udev_device_get_devnode(device);
        // Only add events with a sysfs path and remove events with a device node are handled; a
        // removal is looked up by node because sysfs has already forgotten the device.
        if (action && sysPath && std::strcmp(action, "add") == 0) {
            for (const hid::HidInterfaceInfo& info : hotplug_.added(QString::fromLocal8Bit(sysPath)))
                emit interfaceArrived(info.hardwareIds, info.path);
        } else if (action && devNode && std::strcmp(action, "remove") == 0) {
            for (const hid::HidInterfaceInfo& info : hotplug_.removed(QString::fromLocal8Bit(devNode)))
                emit interfaceRemoved(info.hardwareIds, info.path);
        }
        // Each received device is released, whether or not its event was handled.
        udev_device_unref(device);
    }
}

}  // namespace px::devnotify
