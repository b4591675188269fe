#pragma once
// Hot-plug of hidraw nodes from a udev monitor, read on the main loop.

#include "platform/devnotify/device_notifier.h"
#include "platform/devnotify/hidraw_hotplug.h"

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace px::devnotify {

class UdevNotifier : public DeviceNotifier {
    Q_OBJECT
public:
    explicit UdevNotifier(QObject* parent = nullptr);
    ~UdevNotifier() override;

    bool isWatching() const override { return monitor_ != nullptr; }

private:
    void readEvents();

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* readable_ = nullptr;
    HidrawHotplug hotplug_;
};

}  // namespace px::devnotify
