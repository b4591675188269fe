#pragma once
// The test side of the stand-in kernel (kernel_standin.cpp): a device root
// of the test's sandbox with the sysfs tree the kernel lays out for the
// mouse's USB interfaces and their hidraw nodes, the nodes themselves under
// <root>/dev, served by the mouse emulator of `emulatorFolder`, and the
// filter driver's control device. Plugging writes the tree and unplugging
// removes it, in the kernel's and udev's order: the device goes before its
// node, and the class link that udev announces comes last on arrival and
// goes first on removal.
//
// The processes that use it need the stand-in library preloaded (the test
// suite's environment does that for itself and its children) and
// PX740_DEVICE_ROOT set to root(); no PX740_EMULATION: the programs take
// their real backends.

#include "emulator/emulated_identity.h"
#include "emulator/server/emulator_server.h"
#include "platform/hid/sysfs_hid_tree.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace px::testing {

class StandInKernel {
public:
    static constexpr const char* kUsbDevice = "devices/pci0000:00/0000:00:14.0/usb1/1-4";
    static constexpr int kFirstMouseNode = 3;

    explicit StandInKernel(QString emulatorFolder, emulator::Layout layout = emulator::Layout::VendorOnly)
        : emulatorFolder_(std::move(emulatorFolder)), identity_(emulator::identityFor(layout)), root_(makeTempDir(QStringLiteral("kernel"))) {
        QDir().mkpath(root_ + QStringLiteral("/dev"));
        QDir().mkpath(root_ + QStringLiteral("/sys/class/hidraw"));
        QDir().mkpath(root_ + QStringLiteral("/sys/bus/hid/devices"));
    }

    const QString& root() const { return root_; }
    QString devRoot() const { return root_ + QStringLiteral("/dev"); }
    hid::SysfsHidTree tree() const { return hid::SysfsHidTree(root_ + QStringLiteral("/sys"), devRoot()); }
    const emulator::EmulatedIdentity& identity() const { return identity_; }

    // The node of the mouse's interface `number` while it is plugged.
    QString mouseNode(std::uint8_t number) const {
        for (std::size_t i = 0; i < identity_.interfaces.size(); ++i)
            if (identity_.interfaces[i].number == number) return devRoot() + QStringLiteral("/hidraw%1").arg(kFirstMouseNode + static_cast<int>(i));
        return {};
    }

    // This process's real backends and the stand-in library look here.
    void useInThisProcess() const { setenv(hid::kDeviceRootVariable, QFile::encodeName(root_).constData(), 1); }
    // What a program started by the test needs on top of the sandbox's.
    QProcessEnvironment programEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PX740_EMULATION"));
        env.insert(QString::fromLatin1(hid::kDeviceRootVariable), root_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // The mouse's USB device with one interface per emulated interface,
    // each a HID device with its hidraw node.
    void addMouse() {
        ++instance_;
        const QString usb = sys(QString::fromLatin1(kUsbDevice));
        write(usb + "/idVendor", hex(identity_.vendorId, 4) + "\n");
        write(usb + "/idProduct", hex(identity_.productId, 4) + "\n");
        write(usb + "/bcdDevice", hex(identity_.revision, 4) + "\n");
        write(usb + "/bNumInterfaces", QByteArray::number(static_cast<int>(identity_.interfaces.size())).rightJustified(2, ' ') + "\n");
        write(usb + "/product", "Gaming Mouse\n");
        std::vector<std::pair<QString, QString>> links;  // node name, node folder
        for (std::size_t i = 0; i < identity_.interfaces.size(); ++i) {
            const emulator::EmulatedInterface& itf = identity_.interfaces[i];
            const QString usbItf = usb + QStringLiteral("/1-4:1.%1").arg(itf.number);
            write(usbItf + "/bInterfaceNumber", hex(itf.number, 2) + "\n");
            write(usbItf + "/bInterfaceClass", "03\n");
            write(usbItf + "/bInterfaceSubClass", "00\n");
            write(usbItf + "/bInterfaceProtocol", "00\n");
            const int node = kFirstMouseNode + static_cast<int>(i);
            const QString hidName = hidDeviceName(0x0003, identity_.vendorId, identity_.productId, instance_ * 16 + node);
            const QString hidDir = usbItf + QLatin1Char('/') + hidName;
            writeHidDevice(hidDir, 0x0003, identity_.vendorId, identity_.productId, itf.descriptor,
                           QStringLiteral("usb-0000:00:14.0-4/input%1").arg(itf.number));
            link(QStringLiteral("../../../") + QDir(sys(QString())).relativeFilePath(hidDir), sys(QStringLiteral("bus/hid/devices/") + hidName));
            const QString name = QStringLiteral("hidraw%1").arg(node);
            const QString nodeDir = writeNodeFolder(hidDir, node);
            write(devRoot() + QLatin1Char('/') + name, QStringLiteral("hidraw\n%1\n%2\n").arg(itf.number).arg(emulatorFolder_).toLocal8Bit());
            links.emplace_back(name, nodeDir);
        }
        for (const auto& [name, nodeDir] : links) announce(name, nodeDir);
    }

    void removeMouse() {
        for (std::size_t i = 0; i < identity_.interfaces.size(); ++i) {
            const QString name = QStringLiteral("hidraw%1").arg(kFirstMouseNode + static_cast<int>(i));
            QFile::remove(sys(QStringLiteral("class/hidraw/") + name));
            QFile::remove(devRoot() + QLatin1Char('/') + name);
        }
        for (const QString& link : QDir(sys(QStringLiteral("bus/hid/devices"))).entryList(QDir::System | QDir::NoDotAndDotDot))
            if (QFile::symLinkTarget(sys(QStringLiteral("bus/hid/devices/") + link)).contains(QString::fromLatin1(kUsbDevice)))
                QFile::remove(sys(QStringLiteral("bus/hid/devices/") + link));
        QDir(sys(QString::fromLatin1(kUsbDevice))).removeRecursively();
    }

    // Unplugging: the emulated mouse goes (its open handles with it), then
    // its nodes; plugging in the other order.
    void unplug() {
        control(QStringLiteral("unplug"));
        removeMouse();
    }
    void plug() {
        control(QStringLiteral("plug"));
        addMouse();
    }

    // Someone else's keyboard on another port: listed, but its node is
    // root's (the mouse's ids are what picks the mouse out).
    void addKeyboard() {
        const QString usb = sys(QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1/1-2"));
        write(usb + "/idVendor", "046d\n");
        write(usb + "/idProduct", "c31c\n");
        write(usb + "/bcdDevice", "6400\n");
        write(usb + "/bNumInterfaces", " 2\n");
        const QString usbItf = usb + QStringLiteral("/1-2:1.0");
        write(usbItf + "/bInterfaceNumber", "00\n");
        write(usbItf + "/bInterfaceClass", "03\n");
        const QString hidDir = usbItf + QLatin1Char('/') + hidDeviceName(0x0003, 0x046d, 0xc31c, 1);
        writeHidDevice(hidDir, 0x0003, 0x046d, 0xc31c, keyboardDescriptor(), QStringLiteral("usb-0000:00:14.0-2/input0"));
        const QString nodeDir = writeNodeFolder(hidDir, 0);
        write(devRoot() + QStringLiteral("/hidraw0"), "denied\n");
        announce(QStringLiteral("hidraw0"), nodeDir);
    }

    // The filter driver's control device, with the buffer size of each
    // request code it takes.
    void addDriverNode(const QString& name, const std::map<std::uint32_t, std::size_t>& bufferSizes) {
        QByteArray text = "driver\n" + QFile::encodeName(emulatorFolder_) + "\n";
        for (const auto& [code, size] : bufferSizes) text += "0x" + QByteArray::number(code, 16) + " " + QByteArray::number(static_cast<qulonglong>(size)) + "\n";
        write(devRoot() + QLatin1Char('/') + name, text);
    }

    QString control(const QString& command) const { return emulator::sendControlCommand(emulatorFolder_, command); }

    static std::vector<std::uint8_t> keyboardDescriptor() {
        return {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08,
                0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00,
                0x29, 0x65, 0x81, 0x00, 0xC0};
    }

private:
    QString sys(const QString& relative) const { return root_ + QStringLiteral("/sys/") + relative; }
    static QByteArray hex(unsigned v, int width) { return QByteArray::number(v, 16).rightJustified(width, '0'); }

    static QString hidDeviceName(unsigned bus, unsigned vendor, unsigned product, int instance) {
        return QStringLiteral("%1:%2:%3.%4")
            .arg(bus, 4, 16, QLatin1Char('0'))
            .arg(vendor, 4, 16, QLatin1Char('0'))
            .arg(product, 4, 16, QLatin1Char('0'))
            .arg(instance, 4, 16, QLatin1Char('0'))
            .toUpper();
    }

    void writeHidDevice(const QString& hidDir, unsigned bus, unsigned vendor, unsigned product, const std::vector<std::uint8_t>& descriptor,
                        const QString& phys) {
        const QString id = QStringLiteral("%1:%2:%3").arg(bus, 4, 16, QLatin1Char('0')).arg(vendor, 8, 16, QLatin1Char('0')).arg(product, 8, 16, QLatin1Char('0')).toUpper();
        write(hidDir + "/uevent", QStringLiteral("DRIVER=hid-generic\nHID_ID=%1\nHID_NAME=Gaming Mouse\nHID_PHYS=%2\nHID_UNIQ=\nMODALIAS=hid:b%3g0001v%4p%5\n")
                                      .arg(id, phys)
                                      .arg(bus, 4, 16, QLatin1Char('0'))
                                      .arg(vendor, 8, 16, QLatin1Char('0'))
                                      .arg(product, 8, 16, QLatin1Char('0'))
                                      .toLatin1());
        write(hidDir + "/report_descriptor", QByteArray(reinterpret_cast<const char*>(descriptor.data()), static_cast<qsizetype>(descriptor.size())));
    }

    QString writeNodeFolder(const QString& hidDir, int node) {
        const QString name = QStringLiteral("hidraw%1").arg(node);
        const QString nodeDir = hidDir + QStringLiteral("/hidraw/") + name;
        write(nodeDir + "/uevent", "MAJOR=242\nMINOR=" + QByteArray::number(node) + "\nDEVNAME=" + name.toLatin1() + "\n");
        write(nodeDir + "/dev", "242:" + QByteArray::number(node) + "\n");
        return nodeDir;
    }

    // The class link: what udev's monitor reports.
    void announce(const QString& name, const QString& nodeDir) {
        link(QStringLiteral("../../") + QDir(sys(QString())).relativeFilePath(nodeDir), sys(QStringLiteral("class/hidraw/") + name));
    }

    static void link(const QString& target, const QString& at) {
        QFile::remove(at);
        if (!QFile::link(target, at)) ADD_FAILURE_AT(__FILE__, __LINE__) << "cannot link " << at.toStdString();
    }

    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) ADD_FAILURE_AT(__FILE__, __LINE__) << "cannot write " << path.toStdString();
    }

    QString emulatorFolder_;
    emulator::EmulatedIdentity identity_;
    QString root_;
    int instance_ = 0;
};

}  // namespace px::testing
