#include "platform/hid/report_descriptor.h"

#include <gtest/gtest.h>

#include <vector>

using px::hid::parseReportDescriptor;

namespace {

// A wired gaming mouse as such mice describe themselves: one interface with
// a mouse (report 1), a keyboard for the key functions (report 2), consumer
// and system controls (reports 3 and 4) and a vendor collection with a
// feature report of 64 bytes and an input report of 16 (reports 5 and 6).
const std::vector<std::uint8_t> kGamingMouse = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x01, 0xA1, 0x00,  // mouse, pointer
    0x05, 0x09, 0x19, 0x01, 0x29, 0x08, 0x15, 0x00, 0x25, 0x01, 0x95, 0x08, 0x75, 0x01, 0x81, 0x02,  // 8 buttons
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x16, 0x01, 0x80, 0x26, 0xFF, 0x7F, 0x75, 0x10, 0x95, 0x02, 0x81, 0x06,  // X, Y 16-bit
    0x09, 0x38, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x01, 0x81, 0x06,  // wheel
    0x05, 0x0C, 0x0A, 0x38, 0x02, 0x95, 0x01, 0x81, 0x06,                    // AC pan
    0xC0, 0xC0,
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x02,  // keyboard
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02,  // modifiers
    0x95, 0x05, 0x75, 0x08, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x19, 0x00, 0x2A, 0xFF, 0x00, 0x81, 0x00,  // 5 keys
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x95, 0x05, 0x75, 0x01, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01,  // LEDs out
    0xC0,
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x19, 0x00, 0x2A, 0x3C, 0x02, 0x15, 0x00, 0x26, 0x3C, 0x02,
    0x95, 0x01, 0x75, 0x10, 0x81, 0x00, 0xC0,  // consumer control
    0x05, 0x01, 0x09, 0x80, 0xA1, 0x01, 0x85, 0x04, 0x19, 0x81, 0x29, 0x83, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01,
    0x95, 0x03, 0x81, 0x02, 0x95, 0x05, 0x81, 0x01, 0xC0,  // system control
    0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x05, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
    0x95, 0x3F, 0xB1, 0x02, 0x85, 0x06, 0x09, 0x02, 0x95, 0x0F, 0x81, 0x02, 0xC0,  // vendor
};

}  // namespace

TEST(ReportDescriptor, RealMouseWithSeveralCollectionsParses) {
    QString error;
    const auto parsed = parseReportDescriptor(kGamingMouse, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    ASSERT_EQ(parsed->collections.size(), 5u);

    struct Expected {
        std::uint16_t page, usage, input, output, feature;
        std::set<std::uint8_t> inputIds;
    };
    const Expected expected[] = {
        {0x0001, 0x02, 8, 0, 0, {1}},   // 1 + (8 buttons + 2x16 + 8 + 8) / 8
        {0x0001, 0x06, 7, 2, 0, {2}},   // 1 + (8 + 40) / 8; LEDs 1 + 1
        {0x000C, 0x01, 3, 0, 0, {3}},
        {0x0001, 0x80, 2, 0, 0, {4}},
        {0xFFA0, 0x01, 16, 0, 64, {6}},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& c = parsed->collections[i];
        EXPECT_EQ(c.usagePage, expected[i].page);
        EXPECT_EQ(c.usage, expected[i].usage);
        EXPECT_EQ(c.inputReportLength, expected[i].input);
        EXPECT_EQ(c.outputReportLength, expected[i].output);
        EXPECT_EQ(c.featureReportLength, expected[i].feature);
        EXPECT_EQ(c.inputReportIds, expected[i].inputIds);
        EXPECT_TRUE(c.usesReportIds);
    }
}

TEST(ReportDescriptor, LongestReportOfEachKindGivesTheLength) {
    // Vendor page 0xFFA0 usage 1 with feature reports of 15 and 4095 bytes
    // and two input reports of 7 bytes.
    const std::vector<std::uint8_t> d = {
        0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08,
        0x85, 0x02, 0x09, 0x01, 0x95, 0x0F, 0xB1, 0x02,
        0x85, 0x06, 0x09, 0x01, 0x96, 0xFF, 0x0F, 0xB1, 0x02,
        0x85, 0x07, 0x09, 0x01, 0x95, 0x07, 0x81, 0x02,
        0x85, 0x08, 0x09, 0x01, 0x95, 0x07, 0x81, 0x02,
        0xC0};
    const auto parsed = parseReportDescriptor(d);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->collections.size(), 1u);
    const auto& c = parsed->collections[0];
    EXPECT_EQ(c.usagePage, 0xFFA0);
    EXPECT_EQ(c.usage, 1);
    EXPECT_EQ(c.featureReportLength, 4096);
    EXPECT_EQ(c.inputReportLength, 8);
    EXPECT_EQ(c.inputReportIds, (std::set<std::uint8_t>{7, 8}));
}

TEST(ReportDescriptor, WithoutReportIdsTheLengthStillCountsTheIdByte) {
    // A boot mouse: 3 buttons, 5 padding bits, X, Y, no report ids.
    const std::vector<std::uint8_t> d = {
        0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03,
        0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x01,
        0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06,
        0xC0, 0xC0};
    const auto parsed = parseReportDescriptor(d);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->collections.size(), 1u);
    EXPECT_FALSE(parsed->collections[0].usesReportIds);
    EXPECT_TRUE(parsed->collections[0].inputReportIds.empty());
    EXPECT_EQ(parsed->collections[0].inputReportLength, 4);
}

TEST(ReportDescriptor, ExtendedUsageAndPushPop) {
    const std::vector<std::uint8_t> d = {
        0x05, 0x01,                    // page 1 ...
        0x0B, 0x01, 0x00, 0xA0, 0xFF,  // ... but a four-byte usage names page 0xFFA0, usage 1
        0xA1, 0x01,
        0x85, 0x02, 0x75, 0x08, 0x95, 0x03,
        0xA4,              // push: size 8, count 3
        0x95, 0x20,        // count 32 for one field
        0xB1, 0x02,        // feature: 32 bytes
        0xB4,              // pop: count 3 again
        0x81, 0x02,        // input: 3 bytes
        0xC0};
    const auto parsed = parseReportDescriptor(d);
    ASSERT_TRUE(parsed);
    const auto& c = parsed->collections.at(0);
    EXPECT_EQ(c.usagePage, 0xFFA0);
    EXPECT_EQ(c.usage, 1);
    EXPECT_EQ(c.featureReportLength, 33);
    EXPECT_EQ(c.inputReportLength, 4);
}

TEST(ReportDescriptor, MalformedDescriptorsAreRefused) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"item cut off", {0x06, 0xA0}},
        {"long item cut off", {0xFE, 0x10, 0x00, 0x01}},
        {"end without collection", {0x09, 0x01, 0xC0}},
        {"collection not closed", {0x09, 0x01, 0xA1, 0x01, 0x81, 0x02}},
        {"report id 0", {0x09, 0x01, 0xA1, 0x01, 0x85, 0x00, 0xC0}},
        {"pop without push", {0xB4}},
        {"report beyond 64 KiB", {0x09, 0x01, 0xA1, 0x01, 0x77, 0xFF, 0xFF, 0x00, 0x00, 0x97, 0xFF, 0xFF, 0x00, 0x00, 0x81, 0x02, 0xC0}},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(parseReportDescriptor(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // Nesting without bound is refused too, not followed down the stack.
    std::vector<std::uint8_t> deep;
    for (int i = 0; i < 100; ++i) deep.insert(deep.end(), {0xA1, 0x00});
    EXPECT_FALSE(parseReportDescriptor(deep));
}

TEST(ReportDescriptor, EveryTruncationOfARealDescriptorIsRefusedOrComplete) {
    // A node may hand over fewer bytes than the device has (a short read of
    // sysfs, a broken device). Cut anywhere, the descriptor is either refused
    // or ends between top-level collections, and then every collection it
    // lists is exactly one of the whole descriptor's.
    const auto whole = parseReportDescriptor(kGamingMouse);
    ASSERT_TRUE(whole);
    std::size_t refused = 0, complete = 0;
    for (std::size_t n = 0; n < kGamingMouse.size(); ++n) {
        SCOPED_TRACE(n);
        // A copy of exactly n bytes, so a read past the cut is caught by the sanitizers.
        const std::vector<std::uint8_t> cut(kGamingMouse.begin(), kGamingMouse.begin() + static_cast<std::ptrdiff_t>(n));
        QString error;
        const auto parsed = parseReportDescriptor(cut, &error);
        if (!parsed) {
            EXPECT_FALSE(error.isEmpty());
            ++refused;
            continue;
        }
        ++complete;
        ASSERT_LE(parsed->collections.size(), whole->collections.size());
        for (std::size_t i = 0; i < parsed->collections.size(); ++i) {
            const auto& got = parsed->collections[i];
            const auto& want = whole->collections[i];
            EXPECT_EQ(got.usagePage, want.usagePage);
            EXPECT_EQ(got.usage, want.usage);
            EXPECT_EQ(got.inputReportLength, want.inputReportLength);
            EXPECT_EQ(got.outputReportLength, want.outputReportLength);
            EXPECT_EQ(got.featureReportLength, want.featureReportLength);
        }
    }
    // Cut inside the vendor collection: refused, not a vendor collection without its reports.
    EXPECT_FALSE(parseReportDescriptor(std::span(kGamingMouse).first(kGamingMouse.size() - 1)));
    EXPECT_GT(refused, complete);
}

TEST(ReportDescriptor, EmptyDescriptorHasNoCollections) {
    const auto parsed = parseReportDescriptor({});
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->collections.empty());
}
