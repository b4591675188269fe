/*
 * Builds fake sysfs trees and checks how SysfsHidTree lists them. It gives one entry per top-level
 * collection of each hidraw node, with its path, hardware ids, usage and report lengths, in
 * numeric node order. Nodes whose descriptor or identity cannot be read are left out. The device
 * root variable moves both the sys and the dev trees of the default listing.
 */
#include "platform/hid/sysfs_hid_tree.h"

#include "testing/hid_doubles/fake_sysfs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <vector>

using namespace px::hid;
using px::hid::testing::FakeSysfs;
using px::hid::testing::concat;
using px::hid::testing::kMouse;
using px::hid::testing::kVendor;

TEST(SysfsHidTree, ListsEveryCollectionWithIdsAndLengths) {
    FakeSysfs fs;
    // Node 10's descriptor holds two collections, so it is listed as two entries, #col01 and
    // #col02.
    fs.addUsb(10, "1-2", 0x04d9, 0xa0cd, 0x0a2b, 2, 1, concat(kMouse, kVendor));  // composite: mouse + vendor in MI_01
    fs.addUsb(2, "1-1", 0x1209, 0x0001, 0x0100, 1, 0, kVendor);                   // the emulated identity
    fs.addHid(3, fs.root() + "/devices/virtual/bt", 0x0005, 0x046d, 0xb012, kMouse);  // Bluetooth

    // "/dev" is the prefix used to build each entry's node path.
    const auto list = SysfsHidTree(fs.root(), "/dev").enumerate();
    ASSERT_EQ(list.size(), 4u);

    // Node order: hidraw2, hidraw3, hidraw10 (numerically, not by name).
    EXPECT_EQ(list[0].path, "/dev/hidraw2");
    EXPECT_EQ(list[0].hardwareIds,
              (QStringList{"HID\\VID_1209&PID_0001&REV_0100&MI_00", "HID\\VID_1209&PID_0001&MI_00", "HID\\VID_1209&PID_0001"}));
    EXPECT_EQ(list[0].usagePage, 0xFFA0);
    EXPECT_EQ(list[0].usage, 1);
    EXPECT_EQ(list[0].featureReportLength, 4096);
    EXPECT_EQ(list[0].inputReportLength, 8);
    EXPECT_EQ(list[0].vendorId, 0x1209);

    EXPECT_EQ(list[1].path, "/dev/hidraw3");
    // A node not on USB gets only the bare VID&PID id, with no REV or MI parts.
    EXPECT_EQ(list[1].hardwareIds, QStringList{"HID\\VID_046D&PID_B012"});

    // Several collections in one node: the path gains #colNN and each id gains &ColNN, with the
    // number starting at 01.
    EXPECT_EQ(list[2].path, "/dev/hidraw10#col01");
    EXPECT_EQ(list[2].hardwareIds, (QStringList{"HID\\VID_04D9&PID_A0CD&REV_0A2B&MI_01&Col01", "HID\\VID_04D9&PID_A0CD&MI_01&Col01"}));
    EXPECT_EQ(list[2].usagePage, 0x0001);
    EXPECT_EQ(list[2].usage, 2);
    EXPECT_EQ(list[3].path, "/dev/hidraw10#col02");
    EXPECT_EQ(list[3].hardwareIds, (QStringList{"HID\\VID_04D9&PID_A0CD&REV_0A2B&MI_01&Col02", "HID\\VID_04D9&PID_A0CD&MI_01&Col02"}));
    EXPECT_EQ(list[3].usagePage, 0xFFA0);
    EXPECT_EQ(list[3].featureReportLength, 4096);
}

TEST(SysfsHidTree, NodesThatCannotBeDescribedAreLeftOut) {
    FakeSysfs fs;
    // This descriptor opens a collection and never closes it, so it cannot be parsed and node 0 is
    // left out.
    fs.addUsb(0, "1-1", 0x1209, 0x0001, 0x0100, 1, 0, {0xA1, 0x01});  // collection never closed
    fs.addUsb(1, "1-3", 0x1209, 0x0002, 0x0100, 1, 0, kVendor);
    // A node whose device folder lost its HID_ID.
    fs.addUsb(4, "1-4", 0x1209, 0x0003, 0x0100, 1, 0, kVendor);
    // Follows the hidraw4 class link to the node's folder, goes up two levels, and overwrites that
    // folder's uevent with one that has no HID_ID.
    fs.write(QFileInfo(QFileInfo(QFile::symLinkTarget(fs.root() + "/class/hidraw/hidraw4")).path()).path() + "/uevent", "DRIVER=x\n");

    const auto list = SysfsHidTree(fs.root(), "/dev").enumerate();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, "/dev/hidraw1");
}

TEST(SysfsHidTree, MissingTreeListsNothing) {
    // A fresh temporary folder has no class tree, so the listing is empty.
    EXPECT_TRUE(SysfsHidTree(px::testing::makeTempDir("empty"), "/dev").enumerate().empty());
}

TEST(SysfsHidTree, TheDeviceRootVariableMovesBothTreesOfTheDefaultListing) {
    FakeSysfs fs;
    fs.addUsb(2, "1-1", 0x1209, 0x0001, 0x0100, 1, 0, kVendor);
    const QString root = px::testing::makeTempDir("root");
    // The fake sysfs is linked as root + "/sys", where the variable's value should lead the
    // default listing.
    ASSERT_TRUE(QFile::link(fs.root(), root + "/sys"));

    struct Case {
        QByteArray value;  // null: unset
        QString expectedRoot;
    };
    // An unset, empty or relative value leaves deviceRoot empty. An absolute value is taken with
    // its trailing slashes removed.
    const std::vector<Case> cases = {
        {QByteArray(), QString()},
        {"", QString()},
        {"relative/folder", QString()},  // only a whole path moves the trees
        {root.toLocal8Bit(), root},
        {root.toLocal8Bit() + "//", root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.isNull() ? "unset" : c.value.constData());
        if (c.value.isNull()) unsetenv(kDeviceRootVariable);
        else setenv(kDeviceRootVariable, c.value.constData(), 1);
        EXPECT_EQ(deviceRoot(), c.expectedRoot);
        // An empty root would list the real system's nodes, so the listing is checked only for a
        // moved root.
        if (c.expectedRoot.isEmpty()) continue;
        const auto list = SysfsHidTree().enumerate();
        ASSERT_EQ(list.size(), 1u);
        // The node path moves too, from /dev/hidraw2 to root + "/dev/hidraw2".
        EXPECT_EQ(list[0].path, root + "/dev/hidraw2");
    }
    // Unset again so later tests in the same process see the default trees.
    unsetenv(kDeviceRootVariable);
}
