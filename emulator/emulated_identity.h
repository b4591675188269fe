#pragma once
// Who the emulated mouse says it is: vendor and product ids, revision, and
// its USB interfaces with their report descriptors. The default is one
// interface holding only the vendor collection (usage page 0xFFA0, usage 1)
// with feature reports 2 to 6 and input reports 7 and 8. The other layouts
// add a standard mouse collection, in the same interface or in an interface
// of its own, as real mice carry one beside the vendor collection.

#include "platform/hid/hardware_ids.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace px::emulator {

inline constexpr std::uint16_t kVendorId = 0x1209;  // reserved for tests
inline constexpr std::uint16_t kProductId = 0x0001;
inline constexpr std::uint16_t kRevision = 0x0100;

enum class Layout {
    VendorOnly,      // interface 0: vendor collection
    MouseAndVendor,  // interface 0: mouse collection, then vendor collection
    TwoInterfaces,   // interface 0: mouse collection; interface 1: vendor collection
};

// "vendor", "mouse+vendor", "mouse,vendor"
std::optional<Layout> layoutFromName(const QString& name);

struct EmulatedInterface {
    std::uint8_t number = 0;
    std::vector<std::uint8_t> descriptor;
    bool hasVendorCollection = false;
};

struct EmulatedIdentity {
    std::uint16_t vendorId = kVendorId;
    std::uint16_t productId = kProductId;
    std::uint16_t revision = kRevision;
    std::vector<EmulatedInterface> interfaces;
};

EmulatedIdentity identityFor(Layout layout);

// The ids the HID layer derives the interface's hardware ids from.
hid::DeviceIdentity hidIdentity(const EmulatedIdentity& identity, const EmulatedInterface& itf);

// The report descriptor of the vendor collection alone.
std::vector<std::uint8_t> vendorCollectionDescriptor();
// A five-button wheel mouse collection with report id 1.
std::vector<std::uint8_t> mouseCollectionDescriptor();

}  // namespace px::emulator
