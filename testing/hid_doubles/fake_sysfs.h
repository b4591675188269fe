/*
 * Builds a fake sysfs tree in a fresh sandbox folder, so that hidraw-reading code can be pointed
 * at root() instead of /sys. addUsb writes the USB device's and interface's attribute files and
 * then calls addHid. addHid writes the HID device folder, its hidraw node folder and the
 * class/hidraw link. removeNode follows that link back to remove what addHid made.
 */
#pragma once
// A sysfs tree of our own for tests of the code that reads hidraw nodes from
// sysfs, laid out as the kernel does for USB HID devices:
//   devices/.../<usb dev>/<usb dev>:1.<n>/<bus>:<vid>:<pid>.<k>/hidraw/hidrawN
//   class/hidraw/hidrawN -> ../../devices/.../hidraw/hidrawN

#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <vector>

namespace px::hid::testing {

// A vendor collection (page 0xFFA0, usage 1) and a three-button mouse.
inline const std::vector<std::uint8_t> kVendor = {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x85, 0x06, 0x09, 0x01,
                                                  0x96, 0xFF, 0x0F, 0xB1, 0x02, 0x85, 0x07, 0x09, 0x01, 0x95, 0x07, 0x81, 0x02, 0xC0};
inline const std::vector<std::uint8_t> kMouse = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29,
                                                 0x03, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x05, 0x81, 0x01, 0xC0};

// Takes `a` by value and appends to that copy, so concat(kVendor, kMouse) leaves both tables as
// they are.
inline std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class FakeSysfs {
public:
    // The tree lies under the sandbox root current at construction, so a tree made during a test
    // goes with that test's sandbox.
    FakeSysfs() : root_(px::testing::makeTempDir("sysfs")) {}

    QString root() const { return root_; }

    // The node goes, as when its device is unplugged.
    void removeNode(int node) {
        const QString link = root_ + QStringLiteral("/class/hidraw/hidraw%1").arg(node);
        const QString target = QFile::symLinkTarget(link);
        QFile::remove(link);
        // symLinkTarget gives the node folder's absolute path. Two levels up is the
        // <bus>:<vid>:<pid>.<k> folder, so its uevent and report descriptor go too, while the USB
        // device's files stay.
        QDir(QFileInfo(QFileInfo(target).path()).path()).removeRecursively();
    }

    void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // ASSERT_TRUE returns from this void helper on failure and fails the test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Adds hidrawN for interface `itf` of the USB device `usbName`.
    void addUsb(int node, const QString& usbName, unsigned vid, unsigned pid, unsigned rev, int interfaces, int itf,
                const std::vector<std::uint8_t>& descriptor) {
        const QString usb = root_ + "/devices/pci0000:00/0000:00:14.0/usb1/" + usbName;
        // Four zero-padded hex digits: vid 0x46d writes 046d.
        write(usb + "/idVendor", QByteArray::number(vid, 16).rightJustified(4, '0') + "\n");
        write(usb + "/bcdDevice", QByteArray::number(rev, 16).rightJustified(4, '0') + "\n");
        // Decimal, right-justified to two places: 2 interfaces writes a space and then 2.
        write(usb + "/bNumInterfaces", QByteArray::number(interfaces).rightJustified(2, ' ') + "\n");
        // For usbName 1-2 and itf 0, the interface folder is 1-2:1.0.
        const QString usbItf = usb + "/" + usbName + ":1." + QString::number(itf);
        write(usbItf + "/bInterfaceNumber", QByteArray::number(itf, 16).rightJustified(2, '0') + "\n");
        addHid(node, usbItf, 0x0003, vid, pid, descriptor);
    }

    void addHid(int node, const QString& parent, unsigned bus, unsigned vid, unsigned pid, const std::vector<std::uint8_t>& descriptor) {
        // toUpper applies only to this name. Bus 3, vid 0x1a2b, pid 0x5678 and node 0 give
        // 0003:1A2B:5678.0001, the instance being node + 1.
        const QString hid = parent + QStringLiteral("/%1:%2:%3.%4")
                                         .arg(bus, 4, 16, QLatin1Char('0'))
                                         .arg(vid, 4, 16, QLatin1Char('0'))
                                         .arg(pid, 4, 16, QLatin1Char('0'))
                                         .arg(node + 1, 4, 16, QLatin1Char('0'))
                                         .toUpper();
        // HID_ID pads vid and pid to eight digits, e.g. 0003:00001A2B:00005678.
        write(hid + "/uevent", QStringLiteral("DRIVER=hid-generic\nHID_ID=%1:%2:%3\nHID_NAME=Test\n")
                                   .arg(bus, 4, 16, QLatin1Char('0'))
                                   .arg(vid, 8, 16, QLatin1Char('0'))
                                   .arg(pid, 8, 16, QLatin1Char('0'))
                                   .toUpper()
                                   .toLatin1());
        write(hid + "/report_descriptor", QByteArray(reinterpret_cast<const char*>(descriptor.data()), static_cast<qsizetype>(descriptor.size())));
        const QString name = QStringLiteral("hidraw%1").arg(node);
        const QString nodeDir = hid + "/hidraw/" + name;
        write(nodeDir + "/uevent", "MAJOR=241\nMINOR=" + QByteArray::number(node) + "\nDEVNAME=" + name.toLatin1() + "\n");
        QDir().mkpath(root_ + "/class/hidraw");
        // A relative link from class/hidraw to the node folder. A node number already linked fails
        // the assertion.
        ASSERT_TRUE(QFile::link(QDir(root_ + "/class/hidraw").relativeFilePath(nodeDir), root_ + "/class/hidraw/" + name));
    }

private:
    QString root_;
};


}  // namespace px::hid::testing
