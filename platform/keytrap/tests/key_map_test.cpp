#include "platform/keytrap/key_map.h"

#include "core/services/key_code.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <optional>

namespace px::keytrap {
namespace {

struct MapCase {
    unsigned evdev;
    bool numLock;
    std::optional<VirtualKey> key;  // {vk, extended, scan}
};

TEST(KeyMap, TrickyKeys) {
    const MapCase cases[] = {
        {KEY_LEFTSHIFT, false, VirtualKey{0xA0, false, 0x2A}},
        {KEY_RIGHTSHIFT, false, VirtualKey{0xA1, false, 0x36}},  // no extended prefix on a PC keyboard
        {KEY_LEFTCTRL, false, VirtualKey{0xA2, false, 0x1D}},
        {KEY_RIGHTCTRL, false, VirtualKey{0xA3, true, 0x1D}},
        {KEY_LEFTALT, false, VirtualKey{0xA4, false, 0x38}},
        {KEY_RIGHTALT, false, VirtualKey{0xA5, true, 0x38}},
        {KEY_LEFTMETA, false, VirtualKey{0x5B, true, 0x5B}},
        {KEY_RIGHTMETA, false, VirtualKey{0x5C, true, 0x5C}},
        {KEY_COMPOSE, false, VirtualKey{0x5D, true, 0x5D}},
        {KEY_ENTER, false, VirtualKey{0x0D, false, 0x1C}},
        {KEY_KPENTER, false, VirtualKey{0x0D, true, 0x1C}},
        {KEY_HOME, false, VirtualKey{0x24, true, 0x47}},
        {KEY_END, true, VirtualKey{0x23, true, 0x4F}},
        {KEY_PAGEUP, false, VirtualKey{0x21, true, 0x49}},
        {KEY_PAGEDOWN, false, VirtualKey{0x22, true, 0x51}},
        {KEY_INSERT, false, VirtualKey{0x2D, true, 0x52}},
        {KEY_DELETE, false, VirtualKey{0x2E, true, 0x53}},
        {KEY_LEFT, false, VirtualKey{0x25, true, 0x4B}},
        {KEY_UP, false, VirtualKey{0x26, true, 0x48}},
        {KEY_RIGHT, false, VirtualKey{0x27, true, 0x4D}},
        {KEY_DOWN, false, VirtualKey{0x28, true, 0x50}},
        // The keypad follows NumLock; with it off its keys are the
        // navigation keys without the extended flag.
        {KEY_KP1, true, VirtualKey{0x61, false, 0x4F}},
        {KEY_KP1, false, VirtualKey{0x23, false, 0x4F}},
        {KEY_KP8, false, VirtualKey{0x26, false, 0x48}},
        {KEY_KP5, true, VirtualKey{0x65, false, 0x4C}},
        {KEY_KP5, false, VirtualKey{0x0C, false, 0x4C}},
        {KEY_KP0, false, VirtualKey{0x2D, false, 0x52}},
        {KEY_KPDOT, true, VirtualKey{0x6E, false, 0x53}},
        {KEY_KPDOT, false, VirtualKey{0x2E, false, 0x53}},
        {KEY_KPSLASH, false, VirtualKey{0x6F, true, 0x35}},
        {KEY_KPASTERISK, false, VirtualKey{0x6A, false, 0x37}},
        {KEY_KPMINUS, true, VirtualKey{0x6D, false, 0x4A}},
        {KEY_KPPLUS, false, VirtualKey{0x6B, false, 0x4E}},
        {KEY_NUMLOCK, false, VirtualKey{0x90, true, 0x45}},
        {KEY_SYSRQ, false, VirtualKey{0x2C, true, 0x37}},
        {KEY_PAUSE, false, VirtualKey{0x13, false, 0x45}},
        {KEY_SCROLLLOCK, false, VirtualKey{0x91, false, 0x46}},
        {KEY_MUTE, false, VirtualKey{0xAD, true, 0x20}},
        {KEY_VOLUMEDOWN, false, VirtualKey{0xAE, true, 0x2E}},
        {KEY_VOLUMEUP, false, VirtualKey{0xAF, true, 0x30}},
        {KEY_PLAYPAUSE, false, VirtualKey{0xB3, true, 0x22}},
        {KEY_NEXTSONG, false, VirtualKey{0xB0, true, 0x19}},
        {KEY_PREVIOUSSONG, false, VirtualKey{0xB1, true, 0x10}},
        {KEY_STOPCD, false, VirtualKey{0xB2, true, 0x24}},
        {KEY_MAIL, false, VirtualKey{0xB4, true, 0x6C}},
        {KEY_BACK, false, VirtualKey{0xA6, true, 0x6A}},
        {KEY_HOMEPAGE, false, VirtualKey{0xAC, true, 0x32}},
        {KEY_F12, false, VirtualKey{0x7B, false, 0x58}},
        {KEY_F13, false, VirtualKey{0x7C, false, 0x64}},
        {KEY_F23, false, VirtualKey{0x86, false, 0x6E}},
        {KEY_F24, false, VirtualKey{0x87, false, 0x76}},
        {KEY_102ND, false, VirtualKey{0xE2, false, 0x56}},
        {KEY_GRAVE, false, VirtualKey{0xC0, false, 0x29}},
        // Keys without a code.
        {KEY_RESERVED, false, std::nullopt},
        {KEY_HELP, false, std::nullopt},
        {KEY_FN, false, std::nullopt},
        {400, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "input code " << c.evdev << " numlock " << c.numLock);
        EXPECT_EQ(virtualKeyForEvdev(c.evdev, c.numLock), c.key);
        // X keycodes are the same keys, offset by 8.
        EXPECT_EQ(virtualKeyForX11Keycode(c.evdev + kX11KeycodeOffset, c.numLock), c.key);
    }
    EXPECT_EQ(virtualKeyForX11Keycode(7, false), std::nullopt);
    EXPECT_TRUE(keycodeDependsOnNumLock(KEY_KP7 + kX11KeycodeOffset));
    EXPECT_FALSE(keycodeDependsOnNumLock(KEY_KPENTER + kX11KeycodeOffset));
    EXPECT_FALSE(keycodeDependsOnNumLock(KEY_HOME + kX11KeycodeOffset));
    EXPECT_FALSE(keycodeDependsOnNumLock(3));
}

// A recorded key must reach the mouse as the key at the same place: the HID
// usage of a position is fixed by the HID usage table.
struct PositionCase {
    unsigned evdev;
    unsigned usage;
};

void expectUsages(const PositionCase* begin, const PositionCase* end, bool numLock) {
    for (const auto* c = begin; c != end; ++c) {
        SCOPED_TRACE(::testing::Message() << "input code " << c->evdev << " numlock " << numLock);
        const auto key = virtualKeyForEvdev(c->evdev, numLock);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(VKCodeToHIDCode(key->vkCode, key->extended ? 1 : 0), c->usage);
    }
}

TEST(KeyMap, EveryKeyOfTheUsLayoutMapsToTheUsageOfItsPosition) {
    const PositionCase mainBlock[] = {
        {KEY_ESC, 0x29}, {KEY_GRAVE, 0x35}, {KEY_1, 0x1E}, {KEY_2, 0x1F}, {KEY_3, 0x20}, {KEY_4, 0x21},
        {KEY_5, 0x22}, {KEY_6, 0x23}, {KEY_7, 0x24}, {KEY_8, 0x25}, {KEY_9, 0x26}, {KEY_0, 0x27},
        {KEY_MINUS, 0x2D}, {KEY_EQUAL, 0x2E}, {KEY_BACKSPACE, 0x2A}, {KEY_TAB, 0x2B}, {KEY_Q, 0x14},
        {KEY_W, 0x1A}, {KEY_E, 0x08}, {KEY_R, 0x15}, {KEY_T, 0x17}, {KEY_Y, 0x1C}, {KEY_U, 0x18},
        {KEY_I, 0x0C}, {KEY_O, 0x12}, {KEY_P, 0x13}, {KEY_LEFTBRACE, 0x2F}, {KEY_RIGHTBRACE, 0x30},
        {KEY_BACKSLASH, 0x31}, {KEY_CAPSLOCK, 0x39}, {KEY_A, 0x04}, {KEY_S, 0x16}, {KEY_D, 0x07},
        {KEY_F, 0x09}, {KEY_G, 0x0A}, {KEY_H, 0x0B}, {KEY_J, 0x0D}, {KEY_K, 0x0E}, {KEY_L, 0x0F},
        {KEY_SEMICOLON, 0x33}, {KEY_APOSTROPHE, 0x34}, {KEY_ENTER, 0x28}, {KEY_LEFTSHIFT, 0xE1},
        {KEY_Z, 0x1D}, {KEY_X, 0x1B}, {KEY_C, 0x06}, {KEY_V, 0x19}, {KEY_B, 0x05}, {KEY_N, 0x11},
        {KEY_M, 0x10}, {KEY_COMMA, 0x36}, {KEY_DOT, 0x37}, {KEY_SLASH, 0x38}, {KEY_RIGHTSHIFT, 0xE5},
        {KEY_LEFTCTRL, 0xE0}, {KEY_LEFTMETA, 0xE3}, {KEY_LEFTALT, 0xE2}, {KEY_SPACE, 0x2C},
        {KEY_RIGHTALT, 0xE6}, {KEY_RIGHTMETA, 0xE7}, {KEY_COMPOSE, 0x65}, {KEY_RIGHTCTRL, 0xE4},
        {KEY_F1, 0x3A}, {KEY_F2, 0x3B}, {KEY_F3, 0x3C}, {KEY_F4, 0x3D}, {KEY_F5, 0x3E}, {KEY_F6, 0x3F},
        {KEY_F7, 0x40}, {KEY_F8, 0x41}, {KEY_F9, 0x42}, {KEY_F10, 0x43}, {KEY_F11, 0x44}, {KEY_F12, 0x45},
        {KEY_SYSRQ, 0x46}, {KEY_SCROLLLOCK, 0x47}, {KEY_PAUSE, 0x48},
        {KEY_INSERT, 0x49}, {KEY_HOME, 0x4A}, {KEY_PAGEUP, 0x4B}, {KEY_DELETE, 0x4C}, {KEY_END, 0x4D},
        {KEY_PAGEDOWN, 0x4E}, {KEY_RIGHT, 0x4F}, {KEY_LEFT, 0x50}, {KEY_DOWN, 0x51}, {KEY_UP, 0x52},
        {KEY_F13, 0x68}, {KEY_F18, 0x6D}, {KEY_F24, 0x73},
    };
    expectUsages(std::begin(mainBlock), std::end(mainBlock), false);

    const PositionCase keypad[] = {
        {KEY_NUMLOCK, 0x53}, {KEY_KPSLASH, 0x54}, {KEY_KPASTERISK, 0x55}, {KEY_KPMINUS, 0x56},
        {KEY_KPPLUS, 0x57}, {KEY_KPENTER, 0x58}, {KEY_KP1, 0x59}, {KEY_KP2, 0x5A}, {KEY_KP3, 0x5B},
        {KEY_KP4, 0x5C}, {KEY_KP5, 0x5D}, {KEY_KP6, 0x5E}, {KEY_KP7, 0x5F}, {KEY_KP8, 0x60},
        {KEY_KP9, 0x61}, {KEY_KP0, 0x62}, {KEY_KPDOT, 0x63},
    };
    expectUsages(std::begin(keypad), std::end(keypad), true);
    // With NumLock off the keypad keys still land on their own positions,
    // except 5, which the key tables name Clear (usage 0x9C).
    const PositionCase keypadOff[] = {
        {KEY_KP1, 0x59}, {KEY_KP2, 0x5A}, {KEY_KP3, 0x5B}, {KEY_KP4, 0x5C}, {KEY_KP6, 0x5E},
        {KEY_KP7, 0x5F}, {KEY_KP8, 0x60}, {KEY_KP9, 0x61}, {KEY_KP0, 0x62}, {KEY_KPDOT, 0x63},
    };
    expectUsages(std::begin(keypadOff), std::end(keypadOff), false);
}

TEST(KeyMap, SyntheticKeysFindTheirKey) {
    // Every key with a code is found again from that code.
    for (unsigned code = 0; code < 248; ++code) {
        for (bool numLock : {true, false}) {
            const auto key = virtualKeyForEvdev(code, numLock);
            if (!key) continue;
            SCOPED_TRACE(::testing::Message() << "input code " << code << " numlock " << numLock);
            const auto found = evdevForVirtualKey(key->vkCode, key->extended);
            ASSERT_TRUE(found.has_value());
            // The key found produces the same code (with NumLock on for the
            // keypad digits, off for the keypad's navigation keys).
            const bool digits = key->vkCode >= 0x60 && key->vkCode <= 0x6E;
            EXPECT_EQ(virtualKeyForEvdev(*found, digits || numLock)->vkCode, key->vkCode);
            EXPECT_EQ(virtualKeyForEvdev(*found, digits || numLock)->extended, key->extended);
        }
    }
    struct Case {
        std::uint32_t vk;
        bool extended;
        std::optional<unsigned> evdev;
    };
    const Case cases[] = {
        {0x10, false, KEY_LEFTSHIFT}, {0x11, false, KEY_LEFTCTRL}, {0x12, false, KEY_LEFTALT},
        {0x0D, false, KEY_ENTER}, {0x0D, true, KEY_KPENTER},
        {0x23, true, KEY_END}, {0x23, false, KEY_KP1},          // a non-extended End is the keypad's
        {0xAF, false, KEY_VOLUMEUP},                             // the other flag when only one exists
        {0xA3, false, KEY_RIGHTCTRL},
        {0x07, false, std::nullopt}, {0x00, false, std::nullopt}, {0x1FF, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "vk " << c.vk << " extended " << c.extended);
        EXPECT_EQ(evdevForVirtualKey(c.vk, c.extended), c.evdev);
        if (c.evdev) {
            EXPECT_EQ(x11KeycodeForVirtualKey(c.vk, c.extended), *c.evdev + kX11KeycodeOffset);
        }
    }
}

}  // namespace
}  // namespace px::keytrap
