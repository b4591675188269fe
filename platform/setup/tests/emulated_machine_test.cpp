/*
 * Checks how EmulatedMachine keeps the device and service state of a Windows machine in a folder,
 * with the HID devices it reports supplied by a loopback backend. Plugging or unplugging an
 * interface on the backend makes its device present or absent. Filter lists, services and facts
 * written through one instance are read back by a second instance over the same folder, as a later
 * process would. A store that is not valid JSON turns reads and writes into failures and stays
 * untouched on disk. The free function withFilter is tested at the end.
 */
#include "platform/setup/emulated_machine.h"

#include "platform/hid/loopback_backend.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace px::setup {
namespace {

// Hardware ids from most to least specific; the fixture derives the mouse's instance id from this
// list alone, so no plugged device is needed to know it.
const QStringList kMouseIds = {QStringLiteral("HID\\VID_1209&PID_0001&REV_0100&MI_00"), QStringLiteral("HID\\VID_1209&PID_0001&MI_00"),
                               QStringLiteral("HID\\VID_1209&PID_0001")};
// The class that presentDevices is asked for; a different class must give an empty list.
const QString kHid = QString::fromLatin1(kHidClassGuid);

// The interface the loopback backend reports; its path is the key that unplug takes later.
hid::HidInterfaceInfo mouseInterface() {
    hid::HidInterfaceInfo info;
    info.path = QStringLiteral("loop:mouse");
    info.hardwareIds = kMouseIds;
    // A usage page in the vendor-defined range 0xFF00 to 0xFFFF that the HID standard sets aside.
    info.usagePage = 0xFFA0;
    info.usage = 1;
    return info;
}

// The members are built in declaration order, so folder_ and hid_ must stay above machine_, which
// takes both of them.
class EmulatedMachineTest : public ::testing::Test {
protected:
    QString folder_ = px::testing::makeTempDir(QStringLiteral("machine"));
    hid::LoopbackBackend hid_;
    EmulatedMachine machine_{folder_, &hid_};
    const QString mouse_ = EmulatedMachine::mouseInstanceId(kMouseIds);

    void plugMouse() { hid_.plug(mouseInterface(), nullptr); }
};

// Filters set while the mouse is plugged survive unplugging and plugging it again, but cannot be
// written while it is absent.
TEST_F(EmulatedMachineTest, TheMouseIsADeviceWhilePluggedAndKeepsItsFiltersAcrossUnplugging) {
    EXPECT_EQ(machine_.presentDevices(kHid), QStringList());
    plugMouse();
    ASSERT_EQ(machine_.presentDevices(kHid), QStringList{mouse_});
    EXPECT_EQ(machine_.deviceStrings(mouse_, DeviceProperty::HardwareId), kMouseIds);
    // A property that was never set reads as nullopt, not as an empty list.
    EXPECT_EQ(machine_.deviceStrings(mouse_, DeviceProperty::LowerFilters), std::nullopt);
    ASSERT_TRUE(machine_.setDeviceStrings(mouse_, DeviceProperty::LowerFilters, {QStringLiteral("kbdclass"), QStringLiteral("filt")}).ok());

    hid_.unplug(QStringLiteral("loop:mouse"));
    EXPECT_EQ(machine_.presentDevices(kHid), QStringList());
    // Writing to an absent device fails with NotFound even when the list is empty.
    EXPECT_EQ(machine_.setDeviceStrings(mouse_, DeviceProperty::LowerFilters, {}).status, Status::NotFound);

    plugMouse();
    // A later process sees the same machine.
    EmulatedMachine later(folder_, &hid_);
    EXPECT_EQ(later.deviceStrings(mouse_, DeviceProperty::LowerFilters), (QStringList{QStringLiteral("kbdclass"), QStringLiteral("filt")}));
    EXPECT_EQ(later.presentDevices(QStringLiteral("{4D36E96F-E325-11CE-BFC1-08002BE10318}")), QStringList());
}

// Devices stored with putDevice count as present unless present is false. The stored devices come
// first, in the order they were put, followed by the plugged mouse.
TEST_F(EmulatedMachineTest, AddedDevicesArePresentUnlessMarkedAbsent) {
    EmulatedDevice keyboard;
    keyboard.instanceId = QStringLiteral("HID\\VID_046D&PID_C31C\\1");
    keyboard.hardwareIds = QStringList{QStringLiteral("HID\\VID_046D&PID_C31C")};
    EmulatedDevice gone;
    gone.instanceId = QStringLiteral("HID\\GONE\\1");
    gone.present = false;
    EmulatedDevice bare;
    bare.instanceId = QStringLiteral("HID\\BARE\\1");  // no hardware ids at all
    for (const auto& d : {keyboard, gone, bare}) ASSERT_TRUE(machine_.putDevice(d).ok());
    plugMouse();
    EXPECT_EQ(machine_.presentDevices(kHid), (QStringList{keyboard.instanceId, bare.instanceId, mouse_}));
    // A device with no hardware ids gives nullopt, and so does one marked absent.
    EXPECT_EQ(machine_.deviceStrings(bare.instanceId, DeviceProperty::HardwareId), std::nullopt);
    EXPECT_EQ(machine_.deviceStrings(gone.instanceId, DeviceProperty::HardwareId), std::nullopt);
}

// Each step fixes one reason for kProblemFailedAdd. First no service has the filter's name, then
// the service's image file is missing. Once the file exists, the device starts.
TEST_F(EmulatedMachineTest, StartingADeviceChecksThatItsFiltersHaveAServiceAndADriverFile) {
    plugMouse();
    ASSERT_TRUE(machine_.setDeviceStrings(mouse_, DeviceProperty::LowerFilters, {QStringLiteral("velmar00001")}).ok());
    ASSERT_TRUE(machine_.changeDeviceState(mouse_, false).ok());
    EXPECT_EQ(machine_.deviceStatus(mouse_)->problem, kProblemDisabled);
    ASSERT_TRUE(machine_.changeDeviceState(mouse_, true).ok());
    EXPECT_EQ(machine_.deviceStatus(mouse_)->problem, kProblemFailedAdd) << "no such service";

    // The service's image path points here, and the file is only written further down.
    const QString driver = machine_.windowsFolder() + QStringLiteral("/System32/Drivers/velmar00001.sys");
    ServiceConfig service;
    service.name = QStringLiteral("velmar00001");
    service.imagePath = driver;
    ASSERT_TRUE(machine_.createService(service).ok());
    ASSERT_TRUE(machine_.changeDeviceState(mouse_, true).ok());
    EXPECT_EQ(machine_.deviceStatus(mouse_)->problem, kProblemFailedAdd) << "no driver file";

    // Only the file's presence matters, not what it contains.
    QFile file(driver);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("driver");
    file.close();
    ASSERT_TRUE(machine_.changeDeviceState(mouse_, true).ok());
    EXPECT_EQ(machine_.deviceStatus(mouse_)->status, kNodeStarted);
}

// A lookup matches names regardless of case. A change under a name that differs only in case
// updates the stored entry but keeps the spelling it was created with, and the store holds one
// entry.
TEST_F(EmulatedMachineTest, ServicesAreNamedWithoutRegardToCase) {
    ServiceConfig s;
    s.name = QStringLiteral("Velmar00001");
    s.displayName = QStringLiteral("Velmar00001_Display");
    ASSERT_TRUE(machine_.createService(s).ok());
    ServiceConfig again = s;
    again.name = QStringLiteral("VELMAR00001");
    EXPECT_EQ(machine_.createService(again).status, Status::Exists);

    again.displayName = QStringLiteral("changed");
    again.startType = 2;
    ASSERT_TRUE(machine_.changeServiceConfig(again).ok());
    const auto stored = machine_.service(QStringLiteral("velmar00001"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, QStringLiteral("Velmar00001"));
    EXPECT_EQ(stored->displayName, QStringLiteral("changed"));
    EXPECT_EQ(stored->startType, 2u);
    EXPECT_EQ(machine_.services()->size(), 1u);

    ServiceConfig other;
    other.name = QStringLiteral("other");
    EXPECT_EQ(machine_.changeServiceConfig(other).status, Status::NotFound);
}

// Both store files are overwritten after the mouse is plugged. A failed read gives nullopt, which
// is distinct from an empty list. The damaged bytes are then checked to be unchanged on disk.
TEST_F(EmulatedMachineTest, ADamagedStoreIsAFailureAndIsLeftAsItIs) {
    plugMouse();
    QDir().mkpath(folder_ + QStringLiteral("/machine"));
    for (const char* name : {"devices.json", "services.json"}) {
        QFile f(folder_ + QStringLiteral("/machine/") + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    EXPECT_EQ(machine_.presentDevices(kHid), std::nullopt);
    EXPECT_EQ(machine_.setDeviceStrings(mouse_, DeviceProperty::LowerFilters, {QStringLiteral("x")}).status, Status::NotFound);
    EXPECT_FALSE(machine_.openServiceManager().ok());
    ServiceConfig s;
    s.name = QStringLiteral("x");
    EXPECT_EQ(machine_.createService(s).status, Status::Failed);
    QFile f(folder_ + QStringLiteral("/machine/devices.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{ not json"));
}

// The defaults are platform 2 and version 6.1, with workstation and amd64 set. Optional fields
// left unset in setFacts read back as nullopt, not as these defaults.
TEST_F(EmulatedMachineTest, FactsDefaultToSixtyFourBitWindowsSevenAndCanBeSet) {
    const MachineFacts defaults = machine_.facts();
    EXPECT_EQ(defaults.platformId, 2u);
    EXPECT_EQ(defaults.majorVersion, 6u);
    EXPECT_EQ(defaults.minorVersion, 1u);
    EXPECT_EQ(defaults.productType, std::optional<std::uint8_t>(kProductWorkstation));
    EXPECT_EQ(defaults.nativeArchitecture, std::optional<std::uint16_t>(kArchitectureAmd64));

    MachineFacts server;
    server.platformId = 2;
    server.majorVersion = 5;
    server.minorVersion = 2;
    server.servicePack = QStringLiteral("Service Pack 2");
    server.serverR2 = 1;
    ASSERT_TRUE(machine_.setFacts(server).ok());
    const MachineFacts read = EmulatedMachine(folder_, &hid_).facts();
    EXPECT_EQ(read.minorVersion, 2u);
    EXPECT_EQ(read.servicePack, server.servicePack);
    EXPECT_EQ(read.serverR2, 1);
    EXPECT_EQ(read.productType, std::nullopt);
    EXPECT_EQ(read.nativeArchitecture, std::nullopt);
    EXPECT_EQ(read.processIsWow64, std::nullopt);
}

// The name is appended after the existing entries unless it is already there in any case. For
// example, {"VELMAR00001","x"} stays as it is.
TEST(WithFilter, KeepsTheEntriesAndAddsTheNameOnce) {
    const QString v = QStringLiteral("velmar00001");
    EXPECT_EQ(withFilter({}, v), QStringList{v});
    EXPECT_EQ(withFilter({QStringLiteral("kbdclass")}, v), (QStringList{QStringLiteral("kbdclass"), v}));
    EXPECT_EQ(withFilter({QStringLiteral("VELMAR00001"), QStringLiteral("x")}, v), (QStringList{QStringLiteral("VELMAR00001"), QStringLiteral("x")}));
}

}  // namespace
}  // namespace px::setup
