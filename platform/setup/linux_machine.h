#pragma once
// This Linux machine as the driver installer sees it. The devices of the HID
// class are the HID devices the kernel knows (from udev), one node per
// top-level collection with the hardware ids the HID layer gives it; a node
// has a problem when no kernel driver is bound to its device. The machine is
// not the system the driver package is for: it says so (it takes no driver
// package, its facts name platform 0), and filter lists, services and the
// system folder are not available.

#include "platform/setup/setup.h"

namespace px::setup {

class LinuxMachine : public Machine {
public:
    // `sysRoot` moves the sysfs tree for tests; with the real "/sys" the
    // devices are listed through udev.
    explicit LinuxMachine(QString sysRoot = QStringLiteral("/sys"));

    MachineFacts facts() override;
    bool takesDriverPackages() override;
    std::optional<QStringList> presentDevices(const QString& classGuid) override;
    std::optional<QStringList> deviceStrings(const QString& device, DeviceProperty property) override;
    Result setDeviceStrings(const QString& device, DeviceProperty property, const QStringList& strings) override;
    std::optional<DeviceStatus> deviceStatus(const QString& device) override;
    Result changeDeviceState(const QString& device, bool enable) override;
    Result openServiceManager() override;
    std::optional<ServiceConfig> service(const QString& name) override;
    Result createService(const ServiceConfig& config) override;
    Result changeServiceConfig(const ServiceConfig& config) override;
    QString windowsFolder() override;

private:
    QStringList hidDeviceFolders() const;

    QString sysRoot_;
};

}  // namespace px::setup
