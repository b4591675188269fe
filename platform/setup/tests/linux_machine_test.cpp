/*
 * Checks LinuxMachine against a fake sysfs tree in a temporary folder that is given to it as the
 * root. Devices are found through the links under bus/hid/devices. The device's real folder path
 * serves as its instance id, the hardware id comes from the HID_ID line in uevent, and a missing
 * driver link sets the problem flag. Filter, service and device-state operations have no Linux
 * counterpart and report NotAvailable.
 */
#include "platform/setup/linux_machine.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace px::setup {
namespace {

// A vendor collection (page 0xFFA0, usage 1) with one feature report.
const QByteArray kVendor = QByteArray::fromHex("06a0ff0901a10175088506090196ff0fb1028507090195078102c0");

// A sysfs tree with HID devices under bus/hid/devices, each a link to its
// folder, as the kernel lays them out.
class FakeHidBus {
public:
    // The tree's root, which is passed to LinuxMachine as the place to look.
    QString root = px::testing::makeTempDir(QStringLiteral("sys"));

    // Returns the device's real folder, which is also the instance id that presentDevices reports
    // for it.
    QString add(const QString& name, const QByteArray& uevent, const QByteArray& descriptor, bool driverBound) {
        const QString folder = root + QStringLiteral("/devices/virtual/") + name;
        QDir().mkpath(folder);
        write(folder + QStringLiteral("/uevent"), uevent);
        // Only a null array skips the file, so passing QByteArray() leaves no report_descriptor.
        // An empty but non-null array would still create an empty one.
        if (!descriptor.isNull()) write(folder + QStringLiteral("/report_descriptor"), descriptor);
        if (driverBound) {
            QDir().mkpath(root + QStringLiteral("/bus/hid/drivers/hid-generic"));
            // The driver link points at the hid-generic driver folder; an unbound device simply
            // has no link.
            QFile::link(root + QStringLiteral("/bus/hid/drivers/hid-generic"), folder + QStringLiteral("/driver"));
        }
        QDir().mkpath(root + QStringLiteral("/bus/hid/devices"));
        // The link is named after the device, while presentDevices resolves it to the folder.
        QFile::link(folder, root + QStringLiteral("/bus/hid/devices/") + name);
        return folder;
    }

private:
    // A failing ASSERT_TRUE here only returns from this helper, so add goes on and the test
    // continues.
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST(LinuxMachine, ListsHidDevicesWithTheirIdsAndAProblemWhereNoDriverIsBound) {
    FakeHidBus bus;
    // HID_ID holds bus, vendor and product in hex. Vendor 00001209 and product 00000001 become
    // HID\VID_1209&PID_0001.
    const QString bound = bus.add(QStringLiteral("0005:1209:0001.0001"), "HID_ID=0005:00001209:00000001\n", kVendor, true);
    const QString unbound = bus.add(QStringLiteral("0005:1209:0002.0002"), "HID_ID=0005:00001209:00000002\n", kVendor, false);
    // Without a report descriptor the device is still listed, but it has no hardware ids.
    const QString unreadable = bus.add(QStringLiteral("0005:1209:0003.0003"), "HID_ID=0005:00001209:00000003\n", QByteArray(), true);
    LinuxMachine machine(bus.root);

    const auto devices = machine.presentDevices(QString::fromLatin1(kHidClassGuid));
    ASSERT_TRUE(devices);
    // The devices are listed in the order they were added, by folder path.
    ASSERT_EQ(*devices, (QStringList{bound, unbound, unreadable}));
    EXPECT_EQ(machine.deviceStrings(bound, DeviceProperty::HardwareId), QStringList{QStringLiteral("HID\\VID_1209&PID_0001")});
    EXPECT_EQ(machine.deviceStrings(unreadable, DeviceProperty::HardwareId), std::nullopt);
    EXPECT_EQ(machine.deviceStatus(bound)->status & kNodeHasProblem, 0u);
    EXPECT_NE(machine.deviceStatus(unbound)->status & kNodeHasProblem, 0u);
    // A path with no device behind it gives nullopt rather than a status.
    EXPECT_EQ(machine.deviceStatus(bus.root + QStringLiteral("/devices/virtual/gone")), std::nullopt);
    EXPECT_EQ(machine.presentDevices(QStringLiteral("{4D36E96B-E325-11CE-BFC1-08002BE10318}")), QStringList());
}

TEST(LinuxMachine, IsNotWindowsAndHasNoFilterListsServicesOrSystemFolder) {
    FakeHidBus bus;
    const QString device = bus.add(QStringLiteral("0005:1209:0001.0001"), "HID_ID=0005:00001209:00000001\n", kVendor, true);
    LinuxMachine machine(bus.root);
    EXPECT_FALSE(machine.takesDriverPackages());
    // Platform 0 tells callers that this is not Windows.
    EXPECT_EQ(machine.facts().platformId, 0u);
    EXPECT_EQ(machine.facts().processIsWow64, std::nullopt);
    EXPECT_EQ(machine.deviceStrings(device, DeviceProperty::LowerFilters), std::nullopt);
    EXPECT_EQ(machine.setDeviceStrings(device, DeviceProperty::LowerFilters, {QStringLiteral("x")}).status, Status::NotAvailable);
    EXPECT_EQ(machine.changeDeviceState(device, true).status, Status::NotAvailable);
    EXPECT_EQ(machine.openServiceManager().status, Status::NotAvailable);
    ServiceConfig s;
    s.name = QStringLiteral("x");
    EXPECT_EQ(machine.createService(s).status, Status::NotAvailable);
    EXPECT_EQ(machine.changeServiceConfig(s).status, Status::NotAvailable);
    EXPECT_EQ(machine.service(QStringLiteral("x")), std::nullopt);
    EXPECT_TRUE(machine.windowsFolder().isEmpty());
}

}  // namespace
}  // namespace px::setup
