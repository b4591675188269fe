#pragma once
// Hardware ids of HID interfaces and of the USB devices above them, spelled
// as the configuration files and driver packages of this system expect them
// (config.ini lists ids of this form):
//   HID\VID_1209&PID_0001&REV_0100&MI_00[&Col02]
//   HID\VID_1209&PID_0001&MI_00[&Col02]
//   HID\VID_1209&PID_0001                    (a device with one interface)
// Hex digits are upper case; "&ColNN" (decimal, from 01) is added to the
// first two when the interface has several top-level collections.

#include <QStringList>

#include <cstdint>
#include <optional>

namespace px::hid {

struct DeviceIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // USB only (bcdDevice, bInterfaceNumber, bNumInterfaces == 1); a device
    // on another bus has none of them and gets the VID/PID id alone.
    std::optional<std::uint16_t> revision;
    std::optional<std::uint8_t> interfaceNumber;
    bool singleInterface = false;
};

// Ids of top-level collection `collection` (from 0) of `collectionCount`.
QStringList hidHardwareIds(const DeviceIdentity& id, int collection, int collectionCount);

// Ids of the USB interface that carries the HID interface:
//   USB\VID_1209&PID_0001&REV_0100&MI_00, USB\VID_1209&PID_0001&MI_00
QStringList usbHardwareIds(const DeviceIdentity& id);

}  // namespace px::hid
