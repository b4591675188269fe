#include "base/bytes.h"

#include <gtest/gtest.h>

#include <array>

using namespace px::bytes;

TEST(Bytes, LittleEndianFieldsRoundTrip) {
    std::array<std::uint8_t, 16> raw{};
    std::span<std::uint8_t, 16> b(raw);
    setU16<1>(b, 0xBEEF);
    setI32<4>(b, -2);
    setU8<15>(b, 0x7F);
    EXPECT_EQ(raw[1], 0xEF);
    EXPECT_EQ(raw[2], 0xBE);
    EXPECT_EQ(getU16<1>(b), 0xBEEF);
    EXPECT_EQ(getI32<4>(b), -2);
    EXPECT_EQ(getU32<4>(b), 0xFFFFFFFEu);
    EXPECT_EQ(getI8<15>(std::span<const std::uint8_t, 16>(raw)), 0x7F);
}

TEST(Bytes, WideTextStaysInsideItsArray) {
    std::array<std::uint8_t, 12> raw;
    raw.fill(0x41);  // 'AA' in every character, no terminator anywhere
    std::span<std::uint8_t, 12> b(raw);
    EXPECT_FALSE((wideTerminated<2, 4>(b)));
    EXPECT_EQ((getWide<2, 4>(b)).size(), 4u);  // reads exactly its four characters

    ASSERT_TRUE((setWide<2, 4>(b, u"hi")));
    EXPECT_EQ((getWide<2, 4>(b)), u"hi");
    // The byte pairs after the terminator keep their old values.
    EXPECT_EQ(raw[8], 0x41);
    EXPECT_EQ(raw[11], 0x41);
    // A text that leaves no room for its terminator is refused untouched.
    EXPECT_FALSE((setWide<2, 4>(b, u"four")));
    EXPECT_EQ((getWide<2, 4>(b)), u"hi");
}

TEST(Bytes, ElementIndexIsChecked) {
    std::array<std::uint8_t, 12> raw{};
    std::span<std::uint8_t, 12> b(raw);
    auto second = element<2, 3, 3>(b, 1);
    second[0] = 9;
    EXPECT_EQ(raw[5], 9);
    EXPECT_THROW((element<2, 3, 3>(b, 3)), std::out_of_range);
}
