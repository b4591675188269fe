/*
 * Maps one interface and its parsed report descriptor to listing entries, one per top-level
 * collection. It also forms the collection paths that the backends' open() splits again, and
 * shapes raw input reports for one collection.
 */
#include "platform/hid/interface_list.h"

#include <algorithm>

namespace px::hid {

namespace {
const QString kColSuffix = QStringLiteral("#col");
}

QString collectionPath(const QString& basePath, int index, int count) {
    if (count <= 1) return basePath;
    // Example: index 1 of 3 on base /dev/hidraw2 gives /dev/hidraw2#col02, numbered from 1 and
    // zero-padded to two digits.
    return basePath + kColSuffix + QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

CollectionAddress splitCollectionPath(const QString& path) {
    const qsizetype at = path.lastIndexOf(kColSuffix);
    if (at < 0) return {path, 0};
    bool ok = false;
    const int n = path.mid(at + kColSuffix.size()).toInt(&ok);
    // A suffix that is not a number of at least 1 leaves the whole path as the base, with index 0.
    if (!ok || n < 1) return {path, 0};
    return {path.left(at), n - 1};
}

std::size_t shapeInputReport(const TopLevelCollection& collection, std::span<const std::uint8_t> raw,
                             std::span<std::uint8_t> out) {
    if (raw.empty() || out.empty()) return 0;
    if (collection.usesReportIds) {
        // A report whose id belongs to another collection on the node gives 0, which tells the
        // reader to skip it.
        if (!collection.inputReportIds.contains(raw[0])) return 0;
        const std::size_t n = std::min(raw.size(), out.size());
        std::copy_n(raw.begin(), n, out.begin());
        return n;
    }
    // Without report ids, byte 0 gets the id 0 and the report follows. Example: a 4-byte raw
    // report into an 8-byte buffer returns 5.
    out[0] = 0;
    const std::size_t n = std::min(raw.size(), out.size() - 1);
    std::copy_n(raw.begin(), n, out.begin() + 1);
    return n + 1;
}

std::vector<HidInterfaceInfo> interfacesOf(const DeviceIdentity& identity, const ParsedDescriptor& descriptor,
                                           const QString& basePath) {
    std::vector<HidInterfaceInfo> out;
    const int count = static_cast<int>(descriptor.collections.size());
    for (int i = 0; i < count; ++i) {
        const TopLevelCollection& c = descriptor.collections[static_cast<std::size_t>(i)];
        HidInterfaceInfo info;
        info.path = collectionPath(basePath, i, count);
        info.hardwareIds = hidHardwareIds(identity, i, count);
        info.vendorId = identity.vendorId;
        info.productId = identity.productId;
        info.usagePage = c.usagePage;
        info.usage = c.usage;
        info.inputReportLength = c.inputReportLength;
        info.outputReportLength = c.outputReportLength;
        info.featureReportLength = c.featureReportLength;
        out.push_back(std::move(info));
    }
    return out;
}

}  // namespace px::hid
