// scripts/find-mouse.sh tells the user which hardware ids to put into
// config.ini. It runs before anything is built, so it is a script of its own;
// these tests hold it to this layer's rules: for every tree, the entries it
// prints are the ones SysfsHidTree lists, ids and paths alike.
#include "platform/hid/sysfs_hid_tree.h"
#include "testing/hid_doubles/fake_sysfs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace px::hid;
using px::hid::testing::concat;
using px::hid::testing::FakeSysfs;
using px::hid::testing::kMouse;
using px::hid::testing::kVendor;

namespace {

// A device root with the fake tree as its sysfs.
struct DeviceRoot {
    DeviceRoot() : root(px::testing::makeTempDir("root")) {
        EXPECT_TRUE(QFile::link(sysfs.root(), root + "/sys"));
        QDir().mkpath(root + "/dev");
    }
    QString run(const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PX740_DEVICE_ROOT", root);
        p.setProcessEnvironment(env);
        p.start("bash", QStringList{QStringLiteral(PX_SOURCE_DIR "/scripts/find-mouse.sh")} + args);
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // What this layer lists, in the script's --ids form.
    QString listed() const {
        const auto hex = [](unsigned v) { return QString::number(v, 16).rightJustified(4, '0').toUpper(); };
        QString out;
        for (const HidInterfaceInfo& i : SysfsHidTree(sysfs.root(), root + "/dev").enumerate())
            out += i.path + '\t' + hex(i.usagePage) + '\t' + hex(i.usage) + '\t' + i.hardwareIds.join('\t') + '\n';
        return out;
    }
    QString writeConfig(const QByteArray& text) const {
        const QString path = root + "/config.ini";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    FakeSysfs sysfs;
    QString root;
};

}  // namespace

TEST(FindMouseScript, PrintsTheEntriesTheProgramsList) {
    DeviceRoot r;
    // The mouse: the pointer on interface 0, the vendor collection on 1.
    r.sysfs.addUsb(3, "1-4", 0x1A2B, 0x3C4D, 0x0100, 2, 0, kMouse);
    r.sysfs.addUsb(4, "1-4", 0x1A2B, 0x3C4D, 0x0100, 2, 1, kVendor);
    // One interface with both collections; and a device with one interface.
    r.sysfs.addUsb(10, "1-5", 0x1209, 0x0001, 0x0203, 1, 0, concat(kMouse, kVendor));
    r.sysfs.addUsb(2, "1-6", 0x046D, 0xC31C, 0x6400, 1, 0, kVendor);
    // Not on USB: the vendor and product alone.
    r.sysfs.addHid(11, r.sysfs.root() + "/devices/virtual/misc/uhid", 0x0005, 0x00AA, 0x00BB, kVendor);
    // Descriptors the layer's reader refuses: not listed.
    const std::vector<std::vector<std::uint8_t>> refused = {
        {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01},                    // a collection never closed
        {0x06, 0xA0, 0xFF, 0x09},                                      // an item cut off
        {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x00, 0xC0},  // report id 0
        {0xB4, 0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0},        // a pop without a push
        {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x97, 0x00, 0x00, 0x01, 0x00, 0xB1, 0x02, 0xC0},  // 64 KiB report
    };
    for (std::size_t i = 0; i < refused.size(); ++i)
        r.sysfs.addUsb(20 + static_cast<int>(i), QStringLiteral("2-%1").arg(i), 0x1111, 0x2222, 1, 1, 0, refused[i]);
    // Accepted although unusual: a long item, a four-byte usage naming its
    // page, a push and pop around a report id.
    r.sysfs.addUsb(30, "3-1", 0x3333, 0x4444, 0x0001, 1, 0,
                   {0xFE, 0x01, 0x00, 0x55, 0x0B, 0x01, 0x00, 0xA0, 0xFF, 0xA1, 0x01, 0xA4, 0x85, 0x03, 0x75, 0x08, 0x95, 0x02,
                    0x81, 0x02, 0xB4, 0xC0});

    const QString listed = r.listed();
    ASSERT_EQ(listed.count('\n'), 2 + 2 + 1 + 1 + 1);
    EXPECT_EQ(r.run({"--ids"}), listed);
}

TEST(FindMouseScript, ShowsTheInterfaceThatCarriesTheMouseAndWhatConfigIniLists) {
    DeviceRoot r;
    r.sysfs.addUsb(3, "1-4", 0x1A2B, 0x3C4D, 0x0100, 2, 0, kMouse);
    r.sysfs.addUsb(4, "1-4", 0x1A2B, 0x3C4D, 0x0100, 2, 1, kVendor);
    QFile node(r.root + "/dev/hidraw4");
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();

    // The README's old example: interface 0, which is not the mouse's here.
    const QString wrong = r.writeConfig("[IncludeHIDDeviceList]\r\nid1=HID\\VID_1A2B&PID_3C4D&MI_00\r\n");
    const QString out = r.run({wrong});
    const qsizetype vendorAt = out.indexOf(r.root + "/dev/hidraw4");
    ASSERT_GE(vendorAt, 0) << out.toStdString();
    const QString vendor = out.mid(vendorAt);
    EXPECT_TRUE(vendor.contains("usage page 0xFFA0, usage 0x0001  <- the mouse's collection")) << out.toStdString();
    EXPECT_TRUE(vendor.contains("    HID\\VID_1A2B&PID_3C4D&REV_0100&MI_01\n    HID\\VID_1A2B&PID_3C4D&MI_01\n    listed in config.ini: no"))
        << out.toStdString();
    EXPECT_TRUE(vendor.contains("you may open it: yes")) << "root may open anything";
    EXPECT_FALSE(out.left(vendorAt).contains("the mouse's collection")) << "the pointer interface is not the mouse's";
    EXPECT_TRUE(out.left(vendorAt).contains("listed in config.ini: HID\\VID_1A2B&PID_3C4D&MI_00"));
    EXPECT_TRUE(out.left(vendorAt).contains("you may open it: no (" + r.root + "/dev/hidraw3 does not exist)"));
    EXPECT_TRUE(out.endsWith("The mouse's collection is on " + r.root + "/dev/hidraw4. In config.ini, under [IncludeHIDDeviceList]:\n"
                             "    id1=HID\\VID_1A2B&PID_3C4D&MI_01\n"))
        << out.toStdString();

    // Listed as the script says, in another case and in quotes, as the
    // programs read config.ini; the first section of the name counts.
    const QString right =
        r.writeConfig("\xEF\xBB\xBF[includehiddevicelist]\nID1 = \"hid\\vid_1a2b&pid_3c4d&mi_01\"\n[IncludeHIDDeviceList]\nid2=HID\\VID_1A2B&PID_3C4D&MI_00\n");
    const QString fixed = r.run({right});
    EXPECT_TRUE(fixed.mid(fixed.indexOf(r.root + "/dev/hidraw4")).contains("listed in config.ini: hid\\vid_1a2b&pid_3c4d&mi_01"))
        << fixed.toStdString();
    EXPECT_TRUE(fixed.left(fixed.indexOf(r.root + "/dev/hidraw4")).contains("listed in config.ini: no")) << fixed.toStdString();
}

TEST(FindMouseScript, SaysSoWhenNoNodeCarriesTheMouse) {
    DeviceRoot r;
    EXPECT_TRUE(r.run({}).contains("No hidraw node at all"));
    r.sysfs.addUsb(0, "1-2", 0x046D, 0xC31C, 0x6400, 1, 0, kMouse);
    EXPECT_TRUE(r.run({}).contains("No node carries the mouse's collection (usage page 0xFFA0, usage 1)."));
}
