#include "core/services/key_code.h"

#include <gtest/gtest.h>

#include <set>

namespace px {
namespace {

struct LookupCase {
    int vk;
    int flag;
    unsigned usage;
    const char16_t* description;
};

// Both lookups share one row selection; each case checks usage and name of
// the same (code, flag) pair, in both spellings of the flag where it matters.
TEST(KeyCode, LookupSelectsTheRightRow) {
    const LookupCase cases[] = {
        {65, 224, 4, u"A"},
        {65, 0, 4, u"A"},
        {65, 225, 0, u"UNDEFINED_041"},  // the extended table's row 65 is a default row
        {65, 1, 0, u"UNDEFINED_041"},
        {13, 0, 40, u"ENTER"},           // main Enter
        {13, 1, 88, u"ENTER"},           // keypad Enter
        {16, 224, 0, u"SHIFT"},          // generic Shift has no usage
        {160, 224, 225, u"L SHIFT"},
        {161, 1, 229, u"R SHIFT"},       // extended-only key: read from the normal table
        {163, 225, 228, u"R CTRL"},
        {165, 1, 230, u"R ALT"},
        {91, 1, 227, u"L WIN"},
        {92, 225, 231, u"R WIN"},
        {44, 1, 70, u"PRINT SCREEN"},
        {44, 0, 70, u"PRINT SCREEN"},
        {111, 1, 84, u"Divide"},
        {144, 1, 83, u"NUM LOCK"},
        {37, 1, 80, u"LEFT ARROW"},      // arrow of the navigation cluster
        {37, 0, 92, u"LEFT ARROW"},      // keypad arrow (NumLock off)
        {38, 1, 82, u"UP ARROW"},
        {40, 0, 90, u"DOWN ARROW"},
        {45, 1, 73, u"INS"},
        {45, 0, 98, u"Keypad 0 Insert"},
        {46, 1, 76, u"DEL"},
        {46, 0, 99, u"Keypad DEL"},
        {33, 1, 75, u"PAGE UP"},
        {34, 0, 91, u"PAGE DOWN"},
        {36, 225, 74, u"HOME"},
        {35, 224, 89, u"END"},
        {255, 1, 76, u"DEL"},            // the power row repeats the extended Delete
        {255, 0, 0, u"UNDEFINED_0FF"},
        {173, 1, 226, u"VOLUME_MUTE"},   // same number as left Alt, other usage page
        {164, 0, 226, u"L ALT"},
        {166, 225, 548, u"BROWSER_BACK"},
        {179, 1, 205, u"MEDIA_PLAY_PAUSE"},
        {183, 1, 402, u"LAUNCH_APP2"},
        {192, 224, 53, u"~`"},
        {220, 224, 49, u"\\|"},
        {222, 224, 52, u"'\""},
        {226, 224, 0, u"\\|"},
        {223, 224, 0, u"None"},
        {225, 224, 0, u"AX"},
        {0, 224, 0, u""},
        {1, 224, 0, u"Mouse Left Click"},
        {5, 224, 0, u"Undefined"},
        {224, 224, 0, u"Undefined"},
        {200, 224, 0, u"UNDEFINED_0C8"},
        {184, 224, 0, u"UNDEFINED_0B8"},
        {299, 224, 0, u"UNDEFINED_12B"},
        // Any flag other than 224/225/0/1 reads the extended table.
        {13, 2, 88, u"ENTER"},
        {65, 2, 0, u"UNDEFINED_041"},
        {91, 2, 0, u"UNDEFINED_05B"},
        {37, -5, 80, u"LEFT ARROW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "vk " << c.vk << " flag " << c.flag);
        EXPECT_EQ(VKCodeToHIDCode(c.vk, c.flag), c.usage);
        EXPECT_EQ(GetKeyDescription(c.vk, c.flag), QString::fromUtf16(c.description));
    }
}

TEST(KeyCode, CodesOutsideTheTablesGiveNothing) {
    for (int vk : {-1, -300, 300, 301, 100000}) {
        for (int flag : {224, 225, 0, 1}) {
            SCOPED_TRACE(testing::Message() << "vk " << vk << " flag " << flag);
            EXPECT_EQ(VKCodeToHIDCode(vk, flag), 0u);
            EXPECT_TRUE(GetKeyDescription(vk, flag).isEmpty());
            EXPECT_EQ(SelectKeyboardInfoRow(vk, flag), nullptr);
        }
    }
}

// Checks the ranges written out row by row in the table against the rule
// they follow, so a slip in one row shows up.
TEST(KeyCode, RangesFollowTheirRule) {
    const auto& normal = NormalKeyboardInfoTable();
    for (int d = 0; d <= 9; ++d) {
        const auto& digit = normal[48 + d];
        EXPECT_EQ(digit.VKName, QStringLiteral("VK_%1").arg(d));
        EXPECT_EQ(digit.KeyDescription, QString::number(d));
        EXPECT_EQ(digit.HIDCode, d == 0 ? 39 : 29 + d);
        const auto& pad = normal[96 + d];
        EXPECT_EQ(pad.VKName, QStringLiteral("VK_NUMPAD%1").arg(d));
        EXPECT_EQ(pad.KeyDescription, QStringLiteral("NUMPAD %1").arg(d));
        EXPECT_EQ(pad.HIDCode, d == 0 ? 98 : 88 + d);
    }
    for (int k = 0; k < 26; ++k) {
        const auto& letter = normal[65 + k];
        const QString ch(QChar(u'A' + k));
        EXPECT_EQ(letter.VKName, QStringLiteral("VK_") + ch);
        EXPECT_EQ(letter.KeyDescription, ch);
        EXPECT_EQ(letter.HIDCode, 4 + k);
    }
    for (int f = 1; f <= 24; ++f) {
        const auto& key = normal[111 + f];
        EXPECT_EQ(key.VKName, QStringLiteral("VK_F%1").arg(f));
        EXPECT_EQ(key.KeyDescription, QStringLiteral("F%1").arg(f));
        EXPECT_EQ(key.HIDCode, f <= 12 ? 57 + f : 91 + f);
        EXPECT_EQ(key.Extended, kKeyNormal);
    }
}

TEST(KeyCode, ReservedAndDefaultRows) {
    std::set<int> reserved = {5, 6, 7, 10, 11, 14, 15, 94, 95, 224};
    for (int i = 21; i <= 26; ++i) reserved.insert(i);
    for (int i = 28; i <= 31; ++i) reserved.insert(i);
    for (int i = 58; i <= 64; ++i) reserved.insert(i);
    for (int i = 136; i <= 143; ++i) reserved.insert(i);
    for (int i = 146; i <= 159; ++i) reserved.insert(i);

    const auto& normal = NormalKeyboardInfoTable();
    const auto& extended = ExtendedKeyboardInfoTable();
    for (int vk : reserved) {
        SCOPED_TRACE(vk);
        EXPECT_EQ(normal[vk].VKName, QStringLiteral("VK_UNDEFINED_%1").arg(vk, 2, 16, QLatin1Char('0')).toUpper());
        EXPECT_EQ(normal[vk].KeyDescription, QStringLiteral("Undefined"));
        EXPECT_EQ(normal[vk].HIDCode, -1);
        EXPECT_EQ(normal[vk].Extended, kKeyNormal);
    }
    EXPECT_EQ(normal[0xE0].VKName, QStringLiteral("VK_UNDEFINED_E0"));

    // Rows nobody overlays keep the three-digit default name in both tables.
    for (int vk : {184, 185, 193, 218, 227, 255, 299}) {
        SCOPED_TRACE(vk);
        const QString hex = QStringLiteral("%1").arg(vk, 3, 16, QLatin1Char('0')).toUpper();
        EXPECT_EQ(normal[vk].VKName, QStringLiteral("VK_UNDEFINED_") + hex);
        EXPECT_EQ(normal[vk].KeyDescription, QStringLiteral("UNDEFINED_") + hex);
        EXPECT_EQ(normal[vk].Extended, kKeyNormal);
        EXPECT_EQ(normal[vk].HIDCode, -1);
    }
    EXPECT_EQ(normal[255].VKName, QStringLiteral("VK_UNDEFINED_0FF"));
    EXPECT_EQ(extended[65].VKName, QStringLiteral("VK_UNDEFINED_041"));
    EXPECT_EQ(extended[65].Extended, kKeyExtended);

    // Every row sits at the index of its own code, and only the power row
    // carries a scan code.
    for (int i = 0; i < kKeyTableRows; ++i) {
        EXPECT_EQ(normal[i].VKCode, i);
        EXPECT_EQ(extended[i].VKCode, i);
        EXPECT_EQ(normal[i].ScanCode, 0);
        EXPECT_EQ(extended[i].ScanCode, i == 255 ? 94 : 0);
        EXPECT_EQ(extended[i].Extended, kKeyExtended);
    }
    EXPECT_EQ(extended[255].VKName, QStringLiteral("VK_POWER"));
    EXPECT_EQ(extended[45].VKName, QStringLiteral("VK_INSERT"));
    EXPECT_EQ(normal[45].VKName, QStringLiteral("VK_NUMPAD0_INSERT"));
}

TEST(KeyCode, OnlyTheListedKeysAreExtendedInTheNormalTable) {
    const std::set<int> extendedKeys = {44, 91, 92, 93, 111, 144, 161, 163, 165, 166, 167, 168, 169, 170,
                                        171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183};
    const auto& normal = NormalKeyboardInfoTable();
    for (int i = 0; i < kKeyTableRows; ++i)
        EXPECT_EQ(normal[i].Extended, extendedKeys.count(i) ? kKeyExtended : kKeyNormal) << i;
}

TEST(KeyCode, ModifierFlags) {
    struct Case {
        std::uint8_t flags;
        const char* text;
        std::uint8_t hid;
    };
    const Case cases[] = {
        {0, "", 0},
        {kModifierAlt, "Alt+", 0x04},
        {kModifierCtrl, "Ctrl+", 0x01},
        {kModifierShift, "Shift+", 0x02},
        {kModifierWin, "WIN+", 0x08},
        {6, "Ctrl+Shift+", 0x03},
        {9, "Alt+WIN+", 0x0C},
        {15, "Alt+Ctrl+Shift+WIN+", 15},
        {0xF0, "", 0},  // bits above the four modifiers mean nothing
        {0xFF, "Alt+Ctrl+Shift+WIN+", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flags));
        EXPECT_EQ(ModifierFlagsToText(c.flags), QString::fromLatin1(c.text));
        EXPECT_EQ(ModifierFlagsToHIDModifier(c.flags), c.hid);
    }
}

}  // namespace
}  // namespace px
