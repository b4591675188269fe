/*
 * Lists hidraw nodes from sysfs. enumerate() takes the hidraw* entries of <sys>/class/hidraw in
 * numeric order and hands each to describeNode(). describeNode() resolves the link, climbs to the
 * HID device folder and reads its identity and descriptor through describeHidDevice(). The
 * results, with the node's path under the dev root, then go to interfacesOf. A file that cannot be
 * read or parsed makes that node yield no entries, not an error.
 */
#include "platform/hid/sysfs_hid_tree.h"

#include "platform/hid/interface_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>

namespace px::hid {

namespace {

// The bus field of HID_ID; for example "0003:00001A2B:00003C4D" is USB.
constexpr unsigned kBusUsb = 0x0003;
// A report descriptor is at most 4 KiB (HID_MAX_DESCRIPTOR_SIZE).
constexpr qint64 kMaxDescriptor = 4096;

// Gives an empty array when the file cannot be opened, and at most `limit` bytes otherwise.
QByteArray readSmallFile(const QString& path, qint64 limit = 4096) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(limit);
}

// uevent holds KEY=value lines. Matching with the '=' keeps a key from matching a longer one that
// starts with it. The first match wins, and a missing key gives an empty string.
QString ueventValue(const QString& dir, const QString& key) {
    const QList<QByteArray> lines = readSmallFile(dir + QStringLiteral("/uevent")).split('\n');
    const QByteArray prefix = key.toLatin1() + '=';
    for (const QByteArray& line : lines)
        if (line.startsWith(prefix)) return QString::fromLatin1(line.mid(prefix.size()));
    return {};
}

// trimmed() drops the newline after the value. The base is chosen per attribute: 16 for
// bInterfaceNumber and bcdDevice, 10 for bNumInterfaces.
std::optional<unsigned> numberAttribute(const QString& path, int base) {
    bool ok = false;
    const unsigned v = QString::fromLatin1(readSmallFile(path, 64)).trimmed().toUInt(&ok, base);
    if (!ok) return std::nullopt;
    return v;
}

// "hidraw10" gives 10, so it sorts after hidraw2, unlike string order. A name without a number
// gives -1 and sorts first.
int nodeNumber(const QString& name) {
    bool ok = false;
    const int n = name.mid(QStringLiteral("hidraw").size()).toInt(&ok);
    return ok ? n : -1;
}

}  // namespace

// For example, "/tmp/r//" gives "/tmp/r", and "/" gives "", the same as unset.
QString deviceRoot() {
    const char* value = std::getenv(kDeviceRootVariable);
    if (!value || *value != '/') return {};
    QString root = QString::fromLocal8Bit(value);
    while (root.endsWith(QLatin1Char('/'))) root.chop(1);
    return root;
}

SysfsHidTree::SysfsHidTree(QString sysRoot, QString devRoot) : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

std::vector<HidInterfaceInfo> SysfsHidTree::enumerate() const {
    QDir classDir(sysRoot_ + QStringLiteral("/class/hidraw"));
    QStringList names = classDir.entryList({QStringLiteral("hidraw*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return nodeNumber(a) < nodeNumber(b); });
    std::vector<HidInterfaceInfo> out;
    for (const QString& name : names) {
        const auto infos = describeNode(classDir.filePath(name));
        out.insert(out.end(), infos.begin(), infos.end());
    }
    return out;
}

std::optional<SysfsHidTree::HidDevice> SysfsHidTree::describeHidDevice(const QString& hidDir) {
    // For example, "0003:00001A2B:00003C4D" gives bus 3, vendor 0x1A2B and product 0x3C4D;
    // anything but three hex fields is refused.
    const QStringList hidId = ueventValue(hidDir, QStringLiteral("HID_ID")).split(QLatin1Char(':'));
    if (hidId.size() != 3) return std::nullopt;
    bool okBus = false, okVendor = false, okProduct = false;
    const unsigned bus = hidId[0].toUInt(&okBus, 16);
    const unsigned vendor = hidId[1].toUInt(&okVendor, 16);
    const unsigned product = hidId[2].toUInt(&okProduct, 16);
    if (!okBus || !okVendor || !okProduct) return std::nullopt;

    QFile descriptorFile(hidDir + QStringLiteral("/report_descriptor"));
    if (!descriptorFile.open(QIODevice::ReadOnly)) return std::nullopt;
    // The read is bounded by the kernel's descriptor limit.
    const QByteArray descriptor = descriptorFile.read(kMaxDescriptor);
    auto parsed = parseReportDescriptor(
        std::span(reinterpret_cast<const std::uint8_t*>(descriptor.constData()), static_cast<std::size_t>(descriptor.size())));
    if (!parsed) return std::nullopt;

    DeviceIdentity identity;
    identity.vendorId = static_cast<std::uint16_t>(vendor);
    identity.productId = static_cast<std::uint16_t>(product);
    // Other buses keep the identity's defaults for interface number, revision and singleInterface.
    if (bus == kBusUsb) {
        // <usb device>/<usb interface>/<hid device>
        const QString usbInterface = QFileInfo(hidDir).path();
        const QString usbDevice = QFileInfo(usbInterface).path();
        const auto number = numberAttribute(usbInterface + QStringLiteral("/bInterfaceNumber"), 16);
        const auto revision = numberAttribute(usbDevice + QStringLiteral("/bcdDevice"), 16);
        const auto interfaces = numberAttribute(usbDevice + QStringLiteral("/bNumInterfaces"), 10);
        // The USB fields are set only if both the number and the revision read and fit.
        // singleInterface is true only when bNumInterfaces reads exactly 1.
        if (number && revision && *number <= 0xFF && *revision <= 0xFFFF) {
            identity.interfaceNumber = static_cast<std::uint8_t>(*number);
            identity.revision = static_cast<std::uint16_t>(*revision);
            identity.singleInterface = interfaces && *interfaces == 1;
        }
    }
    return HidDevice{identity, std::move(*parsed)};
}

std::vector<HidInterfaceInfo> SysfsHidTree::describeNode(const QString& nodeDir) const {
    // Resolves the class link to the device folder; the result is empty when the path does not
    // exist.
    const QString node = QFileInfo(nodeDir).canonicalFilePath();
    if (node.isEmpty()) return {};
    // <hid device>/hidraw/hidrawN
    const QString hidDir = QFileInfo(QFileInfo(node).path()).path();
    const auto device = describeHidDevice(hidDir);
    if (!device) return {};
    QString devName = ueventValue(node, QStringLiteral("DEVNAME"));
    // DEVNAME is relative to /dev. A value containing ".." could lead out of devRoot_, so the
    // node's own name is used instead.
    if (devName.isEmpty() || devName.contains(QStringLiteral(".."))) devName = QFileInfo(node).fileName();
    return interfacesOf(device->identity, device->descriptor, devRoot_ + QLatin1Char('/') + devName);
}

}  // namespace px::hid
