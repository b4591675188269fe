/*
 * Checks the helpers that turn a device identity into hardware id strings, the helpers that build
 * and split per-collection node paths, and the helper that reshapes a raw input report for one
 * top-level collection. Each test calls a helper on its own with fixed inputs, so no state is
 * shared between tests.
 */
#include "platform/hid/hardware_ids.h"
#include "platform/hid/interface_list.h"

#include <gtest/gtest.h>

using namespace px::hid;

// Ids run from most specific to least. REV and MI appear only when the identity has them, and the
// bare VID&PID form appears only in rows whose fifth field is true. With more than one collection,
// the zero-based index is printed one-based in two digits, so index 11 of 12 gives Col12. Hex is
// printed in upper case, so 0xabcd gives ABCD.
TEST(HardwareIds, FormsByInterfaceAndCollections) {
    const struct {
        const char* what;
        DeviceIdentity id;
        int collection, count;
        QStringList expected;
    } cases[] = {
        {"one interface, one collection", {0x1209, 0x0001, 0x0100, 0, true}, 0, 1,
         {"HID\\VID_1209&PID_0001&REV_0100&MI_00", "HID\\VID_1209&PID_0001&MI_00", "HID\\VID_1209&PID_0001"}},
        {"second interface of a composite device", {0x04D9, 0xA0CD, 0x0A2B, 1, false}, 0, 1,
         {"HID\\VID_04D9&PID_A0CD&REV_0A2B&MI_01", "HID\\VID_04D9&PID_A0CD&MI_01"}},
        {"second of twelve collections", {0xabcd, 0xef01, 0x0001, 2, false}, 1, 12,
         {"HID\\VID_ABCD&PID_EF01&REV_0001&MI_02&Col02", "HID\\VID_ABCD&PID_EF01&MI_02&Col02"}},
        {"twelfth collection, one interface", {0x1209, 0x0001, 0x0100, 0, true}, 11, 12,
         {"HID\\VID_1209&PID_0001&REV_0100&MI_00&Col12", "HID\\VID_1209&PID_0001&MI_00&Col12", "HID\\VID_1209&PID_0001"}},
        {"not on USB", {0x046D, 0xB012, std::nullopt, std::nullopt, false}, 0, 1, {"HID\\VID_046D&PID_B012"}},
        {"not on USB, several collections", {0x046D, 0xB012, std::nullopt, std::nullopt, false}, 1, 2, {"HID\\VID_046D&PID_B012&Col02"}},
    };
    // Streaming the row's description names the failing row in the output.
    for (const auto& c : cases) EXPECT_EQ(hidHardwareIds(c.id, c.collection, c.count), c.expected) << c.what;
}

TEST(HardwareIds, UsbInterfaceIds) {
    EXPECT_EQ(usbHardwareIds({0x1209, 0x0001, 0x0100, 0, true}),
              (QStringList{"USB\\VID_1209&PID_0001&REV_0100&MI_00", "USB\\VID_1209&PID_0001&MI_00"}));
    // Without a revision and an interface number, no USB id is formed at all.
    EXPECT_TRUE(usbHardwareIds({0x1209, 0x0001, std::nullopt, std::nullopt, false}).isEmpty());
}

TEST(CollectionPaths, RoundTrip) {
    EXPECT_EQ(collectionPath("/dev/hidraw3", 0, 1), "/dev/hidraw3");
    // Index 1 of 2 gets the suffix "#col02", which splitCollectionPath turns back into index 1.
    EXPECT_EQ(collectionPath("/dev/hidraw3", 1, 2), "/dev/hidraw3#col02");
    const auto a = splitCollectionPath("/dev/hidraw3#col02");
    EXPECT_EQ(a.basePath, "/dev/hidraw3");
    EXPECT_EQ(a.index, 1);
    const auto b = splitCollectionPath("/dev/hidraw3");
    EXPECT_EQ(b.basePath, "/dev/hidraw3");
    EXPECT_EQ(b.index, 0);
    // A suffix whose number part is not digits is not split, so the whole string stays the base
    // path.
    EXPECT_EQ(splitCollectionPath("/dev/x#colzz").basePath, "/dev/x#colzz");
}

TEST(InputReportShape, FiltersByCollectionAndAddsTheIdByte) {
    TopLevelCollection vendor;
    vendor.usesReportIds = true;
    vendor.inputReportIds = {7, 8};
    std::uint8_t out[8] = {};
    const std::uint8_t ours[] = {8, 2, 5, 0, 0, 0, 0, 0};
    const std::uint8_t theirs[] = {1, 0, 0, 0};
    // Report id 8 is one of this collection's input ids, so the report is copied as it stands and
    // all 8 bytes count.
    EXPECT_EQ(shapeInputReport(vendor, ours, out), 8u);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[2], 5);
    // Report id 1 belongs to another collection, so the result is 0 bytes and nothing is
    // delivered.
    EXPECT_EQ(shapeInputReport(vendor, theirs, out), 0u);

    TopLevelCollection noIds;
    const std::uint8_t raw[] = {0x01, 0x05, 0xFB};
    // For a collection without report ids, a zero id byte is put in front, so 3 raw bytes become
    // 4.
    EXPECT_EQ(shapeInputReport(noIds, raw, out), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{0, 0x01, 0x05, 0xFB}));
    // A report longer than the buffer is cut to it.
    std::uint8_t small[2] = {};
    // The returned length is the buffer's size, 2, not the report's 8.
    EXPECT_EQ(shapeInputReport(vendor, ours, small), 2u);
}
