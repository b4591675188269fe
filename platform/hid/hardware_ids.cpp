/*
 * Builds the hardware-ID strings of an HID collection and of its USB interface from a device
 * identity, most specific first, with hex fields in upper case.
 */
#include "platform/hid/hardware_ids.h"

namespace px::hid {

namespace {

QString hex(unsigned value, int digits) { return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper(); }

QString vidPid(const DeviceIdentity& id) {
    return QStringLiteral("VID_") + hex(id.vendorId, 4) + QStringLiteral("&PID_") + hex(id.productId, 4);
}

}  // namespace

QStringList hidHardwareIds(const DeviceIdentity& id, int collection, int collectionCount) {
    // The collection suffix appears only with more than one collection and counts from 1:
    // collection 0 of 2 gives "&Col01".
    const QString col = collectionCount > 1 ? QStringLiteral("&Col%1").arg(collection + 1, 2, 10, QLatin1Char('0')) : QString();
    const QString base = QStringLiteral("HID\\") + vidPid(id);
    // Without both revision and interface number only the plain id is given.
    if (!id.revision || !id.interfaceNumber) return {base + col};
    const QString mi = QStringLiteral("&MI_") + hex(*id.interfaceNumber, 2);
    QStringList ids{base + QStringLiteral("&REV_") + hex(*id.revision, 4) + mi + col, base + mi + col};
    // Only a single-interface device also gets the bare vendor and product id.
    if (id.singleInterface) ids << base;
    return ids;
}

QStringList usbHardwareIds(const DeviceIdentity& id) {
    if (!id.revision || !id.interfaceNumber) return {};
    const QString base = QStringLiteral("USB\\") + vidPid(id);
    const QString mi = QStringLiteral("&MI_") + hex(*id.interfaceNumber, 2);
    return {base + QStringLiteral("&REV_") + hex(*id.revision, 4) + mi, base + mi};
}

}  // namespace px::hid
