#include "platform/devnotify/hidraw_hotplug.h"

#include "testing/hid_doubles/fake_sysfs.h"

#include <gtest/gtest.h>

using px::devnotify::HidrawHotplug;
using px::hid::SysfsHidTree;
using px::hid::testing::FakeSysfs;
using px::hid::testing::concat;
using px::hid::testing::kMouse;
using px::hid::testing::kVendor;

TEST(HidrawHotplug, RemovalNamesWhatArrivedOrWasPresent) {
    FakeSysfs fs;
    fs.addUsb(0, "1-1", 0x1209, 0x0001, 0x0100, 1, 0, kVendor);
    HidrawHotplug hotplug(SysfsHidTree(fs.root(), "/dev"));
    hotplug.learnPresent();

    // A composite device arrives: one entry per collection.
    fs.addUsb(5, "1-2", 0x04d9, 0xa0cd, 0x0a2b, 2, 1, concat(kMouse, kVendor));
    const auto arrived = hotplug.added(fs.root() + "/class/hidraw/hidraw5");
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[1].path, "/dev/hidraw5#col02");
    EXPECT_EQ(arrived[1].hardwareIds.first(), "HID\\VID_04D9&PID_A0CD&REV_0A2B&MI_01&Col02");

    // Both leave; sysfs no longer knows them, the ids come from memory.
    fs.removeNode(5);
    fs.removeNode(0);
    const auto gone = hotplug.removed("/dev/hidraw5");
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(gone[0].hardwareIds, arrived[0].hardwareIds);
    const auto present = hotplug.removed("/dev/hidraw0");
    ASSERT_EQ(present.size(), 1u);
    EXPECT_EQ(present[0].hardwareIds.last(), "HID\\VID_1209&PID_0001");

    // Each removal is told once; unknown nodes and non-HID arrivals are no news.
    EXPECT_TRUE(hotplug.removed("/dev/hidraw5").empty());
    EXPECT_TRUE(hotplug.removed("/dev/hidraw9").empty());
    EXPECT_TRUE(hotplug.added(fs.root() + "/class/hidraw/hidraw9").empty());
}
