/*
 * Answers the machine interface for a Linux host, where the HID devices the kernel knows stand in
 * for device nodes. The device folders come from udev when the root is the real "/sys", else from
 * bus/hid/devices under the given root. Each folder then yields one node per top-level collection
 * through the HID layer's collection paths. Hardware ids and status are worked out again from
 * sysfs on each call, since nothing is cached. Filter lists, services and the system folder answer
 * NotAvailable, nullopt or an empty string.
 */
#include "platform/setup/linux_machine.h"

#include "platform/hid/interface_list.h"
#include "platform/hid/sysfs_hid_tree.h"

#include <QDir>
#include <QFileInfo>

#include <libudev.h>

#include <algorithm>

namespace px::setup {

namespace {

// For example, notAvailable("service manager") gives "this machine has no service manager".
Result notAvailable(const char* what) {
    return {Status::NotAvailable, QStringLiteral("this machine has no %1").arg(QString::fromLatin1(what))};
}

// Returns the syspaths of the hid subsystem, or an empty list when udev cannot be opened. The
// enumeration is released even when the match or the scan fails.
QStringList udevHidDevices() {
    QStringList out;
    udev* context = udev_new();
    if (!context) return out;
    udev_enumerate* e = udev_enumerate_new(context);
    if (e && udev_enumerate_add_match_subsystem(e, "hid") >= 0 && udev_enumerate_scan_devices(e) >= 0) {
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
            if (const char* path = udev_list_entry_get_name(entry)) out << QString::fromLocal8Bit(path);
        }
    }
    if (e) udev_enumerate_unref(e);
    udev_unref(context);
    return out;
}

}  // namespace

LinuxMachine::LinuxMachine(QString sysRoot) : sysRoot_(std::move(sysRoot)) {}

MachineFacts LinuxMachine::facts() {
    // Not a system of either line: no release, no extended version query, no
    // native system information, no WOW64.
    return MachineFacts();
}

bool LinuxMachine::takesDriverPackages() { return false; }

// Both branches give absolute paths. A listed entry that cannot be resolved canonicalizes to an
// empty string and is dropped. Sorting keeps presentDevices in a stable order across calls.
QStringList LinuxMachine::hidDeviceFolders() const {
    QStringList folders;
    if (sysRoot_ == QStringLiteral("/sys")) {
        folders = udevHidDevices();
    } else {
        const QDir dir(sysRoot_ + QStringLiteral("/bus/hid/devices"));
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
            folders << QFileInfo(dir.filePath(name)).canonicalFilePath();
    }
    folders.removeAll(QString());
    folders.sort();
    return folders;
}

std::optional<QStringList> LinuxMachine::presentDevices(const QString& classGuid) {
    // Any other class has no present devices: an empty list, not nullopt.
    if (classGuid.compare(QString::fromLatin1(kHidClassGuid), Qt::CaseInsensitive) != 0) return QStringList();
    QStringList ids;
    for (const QString& folder : hidDeviceFolders()) {
        const auto device = hid::SysfsHidTree::describeHidDevice(folder);
        // A device whose descriptor cannot be read still is a node: one
        // collection, without hardware ids.
        const int count = device ? static_cast<int>(device->descriptor.collections.size()) : 1;
        // A descriptor without collections still gives node 0, with a count of 0 handed to
        // collectionPath.
        for (int i = 0; i < std::max(count, 1); ++i) ids << hid::collectionPath(folder, i, count);
    }
    return ids;
}

std::optional<QStringList> LinuxMachine::deviceStrings(const QString& device, DeviceProperty property) {
    if (property != DeviceProperty::HardwareId) return std::nullopt;  // no filter lists here
    // The index picks the collection within the device that the base path names.
    const hid::CollectionAddress address = hid::splitCollectionPath(device);
    const auto described = hid::SysfsHidTree::describeHidDevice(address.basePath);
    if (!described) return std::nullopt;
    const int count = static_cast<int>(described->descriptor.collections.size());
    // A node made for an unreadable device has no ids, because describing it fails above.
    if (address.index >= count) return std::nullopt;
    return hid::hidHardwareIds(described->identity, address.index, count);
}

Result LinuxMachine::setDeviceStrings(const QString&, DeviceProperty, const QStringList&) { return notAvailable("device filter lists"); }

std::optional<DeviceStatus> LinuxMachine::deviceStatus(const QString& device) {
    const QString folder = hid::splitCollectionPath(device).basePath;
    // Without a uevent entry the device folder is gone, so the node cannot be queried.
    if (!QFileInfo(folder + QStringLiteral("/uevent")).exists()) return std::nullopt;
    // Present without a bound driver: the kernel could not start it.
    if (!QFileInfo(folder + QStringLiteral("/driver")).exists()) return DeviceStatus{kNodeHasProblem, kProblemFailedAdd};
    return DeviceStatus{kNodeStarted, 0};
}

Result LinuxMachine::changeDeviceState(const QString&, bool) { return notAvailable("device restart of the driver package"); }
Result LinuxMachine::openServiceManager() { return notAvailable("service manager"); }
std::optional<ServiceConfig> LinuxMachine::service(const QString&) { return std::nullopt; }
Result LinuxMachine::createService(const ServiceConfig&) { return notAvailable("service manager"); }
Result LinuxMachine::changeServiceConfig(const ServiceConfig&) { return notAvailable("service manager"); }
QString LinuxMachine::windowsFolder() { return QString(); }

}  // namespace px::setup
