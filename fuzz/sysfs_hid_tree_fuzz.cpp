// What sysfs says about a hidraw node, as a kernel, a driver or a test tree
// may put it: the input is the node's attribute files, one after the other,
// separated by "\n@@\n" (see kFiles). Whatever they hold, the listing takes
// only what it can parse and names device nodes inside the device folder.
#include "platform/hid/sysfs_hid_tree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

const QString kUsb = QStringLiteral("/devices/pci0000:00/usb1/1-1");
const QString kItf = kUsb + QStringLiteral("/1-1:1.0");
const QString kHid = kItf + QStringLiteral("/0003:1209:0001.0001");
const QString kNode = kHid + QStringLiteral("/hidraw/hidraw0");
const QString kFiles[] = {kUsb + QStringLiteral("/bcdDevice"),          kUsb + QStringLiteral("/bNumInterfaces"),
                          kItf + QStringLiteral("/bInterfaceNumber"),   kHid + QStringLiteral("/uevent"),
                          kHid + QStringLiteral("/report_descriptor"),  kNode + QStringLiteral("/uevent")};

struct Tree {
    Tree() {
        QDir().mkpath(dir.path() + kNode);
        QDir().mkpath(dir.path() + QStringLiteral("/class/hidraw"));
        if (!QFile::link(dir.path() + kNode, dir.path() + QStringLiteral("/class/hidraw/hidraw0"))) std::abort();
    }
    QTemporaryDir dir;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Tree tree;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<QByteArray> parts;
    for (qsizetype from = 0;;) {
        const qsizetype at = input.indexOf("\n@@\n", from);
        parts << input.mid(from, at < 0 ? -1 : at - from);
        if (at < 0) break;
        from = at + 4;
    }
    qsizetype i = 0;
    for (const QString& name : kFiles) {
        const QString path = tree.dir.path() + name;
        if (i >= parts.size()) {
            QFile::remove(path);  // a missing attribute
            ++i;
            continue;
        }
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(parts[i++]);
    }

    const QString devRoot = QStringLiteral("/fuzz-dev");
    const px::hid::SysfsHidTree sysfs(tree.dir.path(), devRoot);
    for (const auto& info : sysfs.enumerate()) {
        if (!info.path.startsWith(devRoot + QLatin1Char('/')) || info.path.contains(QStringLiteral(".."))) std::abort();
        if (info.hardwareIds.isEmpty()) std::abort();
    }
    return 0;
}
