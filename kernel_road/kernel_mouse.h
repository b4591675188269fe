#pragma once
// The emulated mouse as a USB device of the guest kernel (kernel_road/boot.sh
// boots it and runs a test program there): the emulator serves the mouse
// through FunctionFS on dummy_hcd, and the kernel, usbhid, hidraw and the
// real udevd do the rest. The programs and backends use the real /sys and
// /dev, with no PX740_EMULATION and no PX740_DEVICE_ROOT.

#include "emulator/process/emulator_process.h"
#include "platform/hid/sysfs_hid_tree.h"
#include "testing/event_loop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <cstdlib>

namespace px::testing {

// True in the guest boot.sh starts.
inline bool onTheKernelRoad() { return qgetenv("PX_KERNEL_ROAD") == "1"; }

class KernelMouse {
public:
    KernelMouse() {
        unsetenv("PX740_EMULATION");
        unsetenv(hid::kDeviceRootVariable);
    }
    // Ended by SIGTERM, so the emulator takes its gadget away.
    ~KernelMouse() {
        if (emulator.terminate() != 0) ADD_FAILURE() << "the emulator did not end well";
    }
    KernelMouse(const KernelMouse&) = delete;
    KernelMouse& operator=(const KernelMouse&) = delete;

    // Starts the emulator's USB front and waits until the kernel made the
    // mouse's two nodes and udev has handled them.
    bool start(bool plugged = true) {
        if (!onTheKernelRoad()) {
            ADD_FAILURE() << "this test runs in the guest kernel: ctest runs it through kernel_road/boot.sh";
            return false;
        }
        QStringList options{QStringLiteral("--usb")};
        if (vendorInterface != 0) options << QStringLiteral("--vendor-interface") << QString::number(vendorInterface);
        if (!plugged) options << QStringLiteral("--unplugged");
        if (!emulator.start(options)) {
            ADD_FAILURE() << "the emulator's USB front did not start: " << emulator.process().readAllStandardError().toStdString();
            return false;
        }
        return !plugged || waitForNodes(2);
    }

    // The mouse's hidraw nodes, in interface order.
    static QStringList nodes() {
        QStringList out;
        for (const auto& info : hid::SysfsHidTree().enumerate()) {
            if (info.vendorId != 0x1209 || info.productId != 0x0001) continue;
            const QString base = info.path.section(QLatin1Char('#'), 0, 0);
            if (!out.contains(base)) out << base;
        }
        return out;
    }
    // The node of the vendor collection (on interface vendorInterface).
    static QString vendorNode() {
        for (const auto& info : hid::SysfsHidTree().enumerate())
            if (info.vendorId == 0x1209 && info.usagePage == 0xFFA0) return info.path.section(QLatin1Char('#'), 0, 0);
        return {};
    }

    // udev has handled a node once its database entry is written.
    static bool handledByUdev(const QString& node) {
        QFile dev(QStringLiteral("/sys/class/hidraw/") + QFileInfo(node).fileName() + QStringLiteral("/dev"));
        if (!dev.open(QIODevice::ReadOnly)) return false;
        const QString number = QString::fromLatin1(dev.readAll().trimmed());
        return QFile::exists(QStringLiteral("/run/udev/data/c") + number) && QFile::exists(node);
    }

    static bool waitForNodes(int count, int deadlineMs = 60000) {
        const bool ok = processEventsUntil(
            [&] {
                const QStringList n = nodes();
                if (n.size() != count) return false;
                for (const QString& node : n)
                    if (!handledByUdev(node)) return false;
                return true;
            },
            deadlineMs);
        if (!ok) ADD_FAILURE() << "the mouse's nodes: " << nodes().join(QLatin1Char(' ')).toStdString() << ", not " << count;
        return ok;
    }

    void unplug() {
        EXPECT_EQ(control(QStringLiteral("unplug")), QStringLiteral("ok"));
        waitForNodes(0);
    }
    void plug() {
        EXPECT_EQ(control(QStringLiteral("plug")), QStringLiteral("ok"));
        waitForNodes(2);
    }

    QString control(const QString& command) const { return emulator.control(command); }

    // For programs the test starts: the real backends.
    static QProcessEnvironment programEnvironment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PX740_EMULATION"));
        env.remove(QString::fromLatin1(hid::kDeviceRootVariable));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // The interface of the vendor collection, set before start(): 0, or 1
    // with the pointer on interface 0 as on many real mice.
    int vendorInterface = 0;
    px::testing::EmulatorProcess emulator;
};

}  // namespace px::testing
