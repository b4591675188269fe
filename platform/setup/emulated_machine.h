#pragma once
// The emulated machine of the driver installer, kept in the folder
// <emulation>/machine so that tests, the installer, the package tool and a
// later run all see the same machine:
//   facts.json     the system's release and processor (missing: 64-bit
//                  Windows 7 workstation, service pack 1, a 32-bit process
//                  under WOW64, as the installer program is one);
//   devices.json   the device nodes of the HID class: the emulated mouse's
//                  interfaces (present while the mouse emulator lists them)
//                  and nodes a test added (present unless marked absent),
//                  each with its hardware ids, filter lists, problem code
//                  and enabled state;
//   services.json  the service store;
//   Windows/       the system folder with System32/Drivers.
// Every file is replaced atomically. A file that cannot be read as what it
// should be is reported as a failure of the call that needs it; it is never
// overwritten with a guess.
//
// Enabling a device starts it afresh: it then has a problem (code 31) when a
// filter of either list names a service that is missing or whose driver
// file is not there, else none.

#include "platform/setup/setup.h"

#include <memory>
#include <vector>

namespace px::hid {
class HidBackend;
}

namespace px::setup {

// One device node as the emulated machine stores it.
struct EmulatedDevice {
    QString instanceId;
    std::optional<QStringList> hardwareIds;  // nullopt: the node has none
    std::optional<QStringList> upperFilters;
    std::optional<QStringList> lowerFilters;
    std::uint32_t problem = 0;
    bool enabled = true;
    bool statusQueryFails = false;
    // A node of the emulated mouse: present only while the mouse is listed.
    bool mouseInterface = false;
    // For nodes a test added: whether the device is plugged in.
    bool present = true;
};

class EmulatedMachine : public Machine {
public:
    // The machine of `emulationFolder`. The mouse's interfaces come from
    // `hidBackend` (null: the emulator serving the same folder).
    explicit EmulatedMachine(QString emulationFolder, hid::HidBackend* hidBackend = nullptr);
    ~EmulatedMachine() override;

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

    // The emulator's side: what tests and tools set up.
    QString folder() const { return folder_; }
    Result setFacts(const MachineFacts& facts);
    // Adds the node, or replaces the one with its instance id.
    Result putDevice(const EmulatedDevice& device);
    // Every stored node (present or not), and the one of an instance id.
    std::optional<std::vector<EmulatedDevice>> storedDevices();
    std::optional<EmulatedDevice> storedDevice(const QString& instanceId);
    std::optional<std::vector<ServiceConfig>> services();

    // The facts of a machine without facts.json.
    static MachineFacts defaultFacts();
    // The instance id of the emulated mouse's node with these hardware ids.
    static QString mouseInstanceId(const QStringList& hardwareIds);

private:
    // The nodes present now: the stored ones merged with the mouse's
    // interfaces listed by the HID layer.
    std::optional<std::vector<EmulatedDevice>> presentNodes();
    std::optional<EmulatedDevice> presentNode(const QString& instanceId);
    Result storeDevices(const std::vector<EmulatedDevice>& devices);
    Result storeServices(const std::vector<ServiceConfig>& services);
    std::uint32_t problemAfterStart(const EmulatedDevice& device);

    QString folder_;
    std::unique_ptr<hid::HidBackend> ownBackend_;
    hid::HidBackend* hidBackend_;
};

}  // namespace px::setup
