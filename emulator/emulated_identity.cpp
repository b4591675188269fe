#include "emulator/emulated_identity.h"

#include "emulator/device_model.h"

namespace px::emulator {

std::optional<Layout> layoutFromName(const QString& name) {
    if (name == QStringLiteral("vendor")) return Layout::VendorOnly;
    if (name == QStringLiteral("mouse+vendor")) return Layout::MouseAndVendor;
    if (name == QStringLiteral("mouse,vendor")) return Layout::TwoInterfaces;
    return std::nullopt;
}

std::vector<std::uint8_t> vendorCollectionDescriptor() {
    std::vector<std::uint8_t> d = {
        0x06, 0xA0, 0xFF,  // Usage Page (0xFFA0)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
    };
    // Feature reports 2 to 6: the command reports, each as long as its table entry.
    for (std::uint8_t id = 2; id <= 6; ++id) {
        const auto count = static_cast<std::uint16_t>(featureReportLength(id) - 1);
        d.insert(d.end(), {0x85, id, 0x09, 0x01, 0x96, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
                           0xB1, 0x02});  // Report ID, Usage, Report Count (16-bit), Feature (Data,Var,Abs)
    }
    // Input reports 7 (buttons) and 8 (events), seven bytes each.
    for (std::uint8_t id : {kButtonReportId, kEventReportId})
        d.insert(d.end(), {0x85, id, 0x09, 0x01, 0x95, static_cast<std::uint8_t>(kInputReportLength - 1), 0x81, 0x02});
    d.push_back(0xC0);  // End Collection
    return d;
}

std::vector<std::uint8_t> mouseCollectionDescriptor() {
    return {
        0x05, 0x01,  // Usage Page (Generic Desktop)
        0x09, 0x02,  // Usage (Mouse)
        0xA1, 0x01,  // Collection (Application)
        0x85, 0x01,  //   Report ID (1)
        0x09, 0x01,  //   Usage (Pointer)
        0xA1, 0x00,  //   Collection (Physical)
        0x05, 0x09,  //     Usage Page (Button)
        0x19, 0x01,  //     Usage Minimum (1)
        0x29, 0x05,  //     Usage Maximum (5)
        0x15, 0x00,  //     Logical Minimum (0)
        0x25, 0x01,  //     Logical Maximum (1)
        0x95, 0x05,  //     Report Count (5)
        0x75, 0x01,  //     Report Size (1)
        0x81, 0x02,  //     Input (Data,Var,Abs)
        0x95, 0x01,  //     Report Count (1)
        0x75, 0x03,  //     Report Size (3)
        0x81, 0x01,  //     Input (Const)
        0x05, 0x01,  //     Usage Page (Generic Desktop)
        0x09, 0x30,  //     Usage (X)
        0x09, 0x31,  //     Usage (Y)
        0x16, 0x01, 0x80,  // Logical Minimum (-32767)
        0x26, 0xFF, 0x7F,  // Logical Maximum (32767)
        0x75, 0x10,  //     Report Size (16)
        0x95, 0x02,  //     Report Count (2)
        0x81, 0x06,  //     Input (Data,Var,Rel)
        0x09, 0x38,  //     Usage (Wheel)
        0x15, 0x81,  //     Logical Minimum (-127)
        0x25, 0x7F,  //     Logical Maximum (127)
        0x75, 0x08,  //     Report Size (8)
        0x95, 0x01,  //     Report Count (1)
        0x81, 0x06,  //     Input (Data,Var,Rel)
        0xC0,        //   End Collection
        0xC0,        // End Collection
    };
}

EmulatedIdentity identityFor(Layout layout) {
    EmulatedIdentity id;
    const auto vendor = vendorCollectionDescriptor();
    const auto mouse = mouseCollectionDescriptor();
    switch (layout) {
    case Layout::VendorOnly: id.interfaces.push_back({0, vendor, true}); break;
    case Layout::MouseAndVendor: {
        std::vector<std::uint8_t> both = mouse;
        both.insert(both.end(), vendor.begin(), vendor.end());
        id.interfaces.push_back({0, both, true});
        break;
    }
    case Layout::TwoInterfaces:
        id.interfaces.push_back({0, mouse, false});
        id.interfaces.push_back({1, vendor, true});
        break;
    }
    return id;
}

}  // namespace px::emulator

namespace px::emulator {

hid::DeviceIdentity hidIdentity(const EmulatedIdentity& identity, const EmulatedInterface& itf) {
    hid::DeviceIdentity id;
    id.vendorId = identity.vendorId;
    id.productId = identity.productId;
    id.revision = identity.revision;
    id.interfaceNumber = itf.number;
    id.singleInterface = identity.interfaces.size() == 1;
    return id;
}

}  // namespace px::emulator
