#include "platform/keytrap/key_map.h"

#include <linux/input-event-codes.h>

#include <array>

namespace px::keytrap {
namespace {

// Virtual-key codes used below that are not plain letters or digits.
enum Vk : std::uint16_t {
    kVkBack = 0x08, kVkTab = 0x09, kVkClear = 0x0C, kVkReturn = 0x0D, kVkShift = 0x10, kVkControl = 0x11,
    kVkMenu = 0x12, kVkPause = 0x13, kVkCapital = 0x14, kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21,
    kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27,
    kVkDown = 0x28, kVkSnapshot = 0x2C, kVkInsert = 0x2D, kVkDelete = 0x2E, kVkLWin = 0x5B, kVkRWin = 0x5C,
    kVkApps = 0x5D, kVkNumpad0 = 0x60, kVkMultiply = 0x6A, kVkAdd = 0x6B, kVkSubtract = 0x6D,
    kVkDecimal = 0x6E, kVkDivide = 0x6F, kVkF1 = 0x70, kVkF11 = 0x7A, kVkF12 = 0x7B, kVkF13 = 0x7C,
    kVkNumLock = 0x90, kVkScroll = 0x91, kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLControl = 0xA2,
    kVkRControl = 0xA3, kVkLMenu = 0xA4, kVkRMenu = 0xA5, kVkBrowserBack = 0xA6, kVkBrowserForward = 0xA7,
    kVkBrowserRefresh = 0xA8, kVkBrowserStop = 0xA9, kVkBrowserSearch = 0xAA, kVkBrowserFavorites = 0xAB,
    kVkBrowserHome = 0xAC, kVkVolumeMute = 0xAD, kVkVolumeDown = 0xAE, kVkVolumeUp = 0xAF,
    kVkMediaNextTrack = 0xB0, kVkMediaPrevTrack = 0xB1, kVkMediaStop = 0xB2, kVkMediaPlayPause = 0xB3,
    kVkLaunchMail = 0xB4, kVkLaunchMediaSelect = 0xB5, kVkLaunchApp1 = 0xB6, kVkLaunchApp2 = 0xB7,
    kVkOem1 = 0xBA, kVkOemPlus = 0xBB, kVkOemComma = 0xBC, kVkOemMinus = 0xBD, kVkOemPeriod = 0xBE,
    kVkOem2 = 0xBF, kVkOem3 = 0xC0, kVkOem4 = 0xDB, kVkOem5 = 0xDC, kVkOem6 = 0xDD, kVkOem7 = 0xDE,
    kVkOem102 = 0xE2,
};

struct KeyEntry {
    std::uint16_t evdev;
    std::uint16_t vk;       // the code (with NumLock on, for keypad keys)
    bool extended;
    std::uint16_t scan;
    std::uint16_t vkNumLockOff;  // keypad keys: the code with NumLock off; 0 otherwise
};

// One row per key that has a virtual-key code. Scan codes are those of the
// PC keyboard; the kernel's codes of the main block equal them.
constexpr KeyEntry kKeys[] = {
    {KEY_ESC, kVkEscape, false, 0x01, 0},
    {KEY_1, '1', false, 0x02, 0}, {KEY_2, '2', false, 0x03, 0}, {KEY_3, '3', false, 0x04, 0},
    {KEY_4, '4', false, 0x05, 0}, {KEY_5, '5', false, 0x06, 0}, {KEY_6, '6', false, 0x07, 0},
    {KEY_7, '7', false, 0x08, 0}, {KEY_8, '8', false, 0x09, 0}, {KEY_9, '9', false, 0x0A, 0},
    {KEY_0, '0', false, 0x0B, 0},
    {KEY_MINUS, kVkOemMinus, false, 0x0C, 0}, {KEY_EQUAL, kVkOemPlus, false, 0x0D, 0},
    {KEY_BACKSPACE, kVkBack, false, 0x0E, 0}, {KEY_TAB, kVkTab, false, 0x0F, 0},
    {KEY_Q, 'Q', false, 0x10, 0}, {KEY_W, 'W', false, 0x11, 0}, {KEY_E, 'E', false, 0x12, 0},
    {KEY_R, 'R', false, 0x13, 0}, {KEY_T, 'T', false, 0x14, 0}, {KEY_Y, 'Y', false, 0x15, 0},
    {KEY_U, 'U', false, 0x16, 0}, {KEY_I, 'I', false, 0x17, 0}, {KEY_O, 'O', false, 0x18, 0},
    {KEY_P, 'P', false, 0x19, 0},
    {KEY_LEFTBRACE, kVkOem4, false, 0x1A, 0}, {KEY_RIGHTBRACE, kVkOem6, false, 0x1B, 0},
    {KEY_ENTER, kVkReturn, false, 0x1C, 0}, {KEY_LEFTCTRL, kVkLControl, false, 0x1D, 0},
    {KEY_A, 'A', false, 0x1E, 0}, {KEY_S, 'S', false, 0x1F, 0}, {KEY_D, 'D', false, 0x20, 0},
    {KEY_F, 'F', false, 0x21, 0}, {KEY_G, 'G', false, 0x22, 0}, {KEY_H, 'H', false, 0x23, 0},
    {KEY_J, 'J', false, 0x24, 0}, {KEY_K, 'K', false, 0x25, 0}, {KEY_L, 'L', false, 0x26, 0},
    {KEY_SEMICOLON, kVkOem1, false, 0x27, 0}, {KEY_APOSTROPHE, kVkOem7, false, 0x28, 0},
    {KEY_GRAVE, kVkOem3, false, 0x29, 0}, {KEY_LEFTSHIFT, kVkLShift, false, 0x2A, 0},
    {KEY_BACKSLASH, kVkOem5, false, 0x2B, 0},
    {KEY_Z, 'Z', false, 0x2C, 0}, {KEY_X, 'X', false, 0x2D, 0}, {KEY_C, 'C', false, 0x2E, 0},
    {KEY_V, 'V', false, 0x2F, 0}, {KEY_B, 'B', false, 0x30, 0}, {KEY_N, 'N', false, 0x31, 0},
    {KEY_M, 'M', false, 0x32, 0},
    {KEY_COMMA, kVkOemComma, false, 0x33, 0}, {KEY_DOT, kVkOemPeriod, false, 0x34, 0},
    {KEY_SLASH, kVkOem2, false, 0x35, 0},
    // Right Shift has no extended prefix on a PC keyboard.
    {KEY_RIGHTSHIFT, kVkRShift, false, 0x36, 0},
    {KEY_KPASTERISK, kVkMultiply, false, 0x37, 0}, {KEY_LEFTALT, kVkLMenu, false, 0x38, 0},
    {KEY_SPACE, kVkSpace, false, 0x39, 0}, {KEY_CAPSLOCK, kVkCapital, false, 0x3A, 0},
    {KEY_F1, kVkF1 + 0, false, 0x3B, 0}, {KEY_F2, kVkF1 + 1, false, 0x3C, 0},
    {KEY_F3, kVkF1 + 2, false, 0x3D, 0}, {KEY_F4, kVkF1 + 3, false, 0x3E, 0},
    {KEY_F5, kVkF1 + 4, false, 0x3F, 0}, {KEY_F6, kVkF1 + 5, false, 0x40, 0},
    {KEY_F7, kVkF1 + 6, false, 0x41, 0}, {KEY_F8, kVkF1 + 7, false, 0x42, 0},
    {KEY_F9, kVkF1 + 8, false, 0x43, 0}, {KEY_F10, kVkF1 + 9, false, 0x44, 0},
    {KEY_NUMLOCK, kVkNumLock, true, 0x45, 0}, {KEY_SCROLLLOCK, kVkScroll, false, 0x46, 0},
    // The keypad: digits with NumLock on, the navigation keys (not extended)
    // with NumLock off.
    {KEY_KP7, kVkNumpad0 + 7, false, 0x47, kVkHome}, {KEY_KP8, kVkNumpad0 + 8, false, 0x48, kVkUp},
    {KEY_KP9, kVkNumpad0 + 9, false, 0x49, kVkPrior}, {KEY_KPMINUS, kVkSubtract, false, 0x4A, 0},
    {KEY_KP4, kVkNumpad0 + 4, false, 0x4B, kVkLeft}, {KEY_KP5, kVkNumpad0 + 5, false, 0x4C, kVkClear},
    {KEY_KP6, kVkNumpad0 + 6, false, 0x4D, kVkRight}, {KEY_KPPLUS, kVkAdd, false, 0x4E, 0},
    {KEY_KP1, kVkNumpad0 + 1, false, 0x4F, kVkEnd}, {KEY_KP2, kVkNumpad0 + 2, false, 0x50, kVkDown},
    {KEY_KP3, kVkNumpad0 + 3, false, 0x51, kVkNext}, {KEY_KP0, kVkNumpad0 + 0, false, 0x52, kVkInsert},
    {KEY_KPDOT, kVkDecimal, false, 0x53, kVkDelete},
    {KEY_102ND, kVkOem102, false, 0x56, 0},
    {KEY_F11, kVkF11, false, 0x57, 0}, {KEY_F12, kVkF12, false, 0x58, 0},
    {KEY_KPENTER, kVkReturn, true, 0x1C, 0}, {KEY_RIGHTCTRL, kVkRControl, true, 0x1D, 0},
    {KEY_KPSLASH, kVkDivide, true, 0x35, 0}, {KEY_SYSRQ, kVkSnapshot, true, 0x37, 0},
    {KEY_RIGHTALT, kVkRMenu, true, 0x38, 0},
    // The navigation cluster.
    {KEY_HOME, kVkHome, true, 0x47, 0}, {KEY_UP, kVkUp, true, 0x48, 0},
    {KEY_PAGEUP, kVkPrior, true, 0x49, 0}, {KEY_LEFT, kVkLeft, true, 0x4B, 0},
    {KEY_RIGHT, kVkRight, true, 0x4D, 0}, {KEY_END, kVkEnd, true, 0x4F, 0},
    {KEY_DOWN, kVkDown, true, 0x50, 0}, {KEY_PAGEDOWN, kVkNext, true, 0x51, 0},
    {KEY_INSERT, kVkInsert, true, 0x52, 0}, {KEY_DELETE, kVkDelete, true, 0x53, 0},
    // Pause has no extended prefix (its scan sequence has its own prefix).
    {KEY_PAUSE, kVkPause, false, 0x45, 0},
    {KEY_LEFTMETA, kVkLWin, true, 0x5B, 0}, {KEY_RIGHTMETA, kVkRWin, true, 0x5C, 0},
    {KEY_COMPOSE, kVkApps, true, 0x5D, 0},
    // Media and browser keys.
    {KEY_MUTE, kVkVolumeMute, true, 0x20, 0}, {KEY_VOLUMEDOWN, kVkVolumeDown, true, 0x2E, 0},
    {KEY_VOLUMEUP, kVkVolumeUp, true, 0x30, 0},
    {KEY_NEXTSONG, kVkMediaNextTrack, true, 0x19, 0}, {KEY_PREVIOUSSONG, kVkMediaPrevTrack, true, 0x10, 0},
    {KEY_STOPCD, kVkMediaStop, true, 0x24, 0}, {KEY_PLAYPAUSE, kVkMediaPlayPause, true, 0x22, 0},
    {KEY_PLAYCD, kVkMediaPlayPause, true, 0x22, 0}, {KEY_PAUSECD, kVkMediaPlayPause, true, 0x22, 0},
    {KEY_MAIL, kVkLaunchMail, true, 0x6C, 0}, {KEY_EMAIL, kVkLaunchMail, true, 0x6C, 0},
    {KEY_MEDIA, kVkLaunchMediaSelect, true, 0x6D, 0}, {KEY_COMPUTER, kVkLaunchApp1, true, 0x6B, 0},
    {KEY_CALC, kVkLaunchApp2, true, 0x21, 0},
    {KEY_BACK, kVkBrowserBack, true, 0x6A, 0}, {KEY_FORWARD, kVkBrowserForward, true, 0x69, 0},
    {KEY_REFRESH, kVkBrowserRefresh, true, 0x67, 0}, {KEY_STOP, kVkBrowserStop, true, 0x68, 0},
    {KEY_SEARCH, kVkBrowserSearch, true, 0x65, 0}, {KEY_BOOKMARKS, kVkBrowserFavorites, true, 0x66, 0},
    {KEY_HOMEPAGE, kVkBrowserHome, true, 0x32, 0},
    {KEY_F13, kVkF13 + 0, false, 0x64, 0}, {KEY_F14, kVkF13 + 1, false, 0x65, 0},
    {KEY_F15, kVkF13 + 2, false, 0x66, 0}, {KEY_F16, kVkF13 + 3, false, 0x67, 0},
    {KEY_F17, kVkF13 + 4, false, 0x68, 0}, {KEY_F18, kVkF13 + 5, false, 0x69, 0},
    {KEY_F19, kVkF13 + 6, false, 0x6A, 0}, {KEY_F20, kVkF13 + 7, false, 0x6B, 0},
    {KEY_F21, kVkF13 + 8, false, 0x6C, 0}, {KEY_F22, kVkF13 + 9, false, 0x6D, 0},
    {KEY_F23, kVkF13 + 10, false, 0x6E, 0}, {KEY_F24, kVkF13 + 11, false, 0x76, 0},
};

// X keycodes run to 255, so input event codes above 247 never arrive.
constexpr unsigned kMaxEvdev = 255 - kX11KeycodeOffset;

const std::array<const KeyEntry*, kMaxEvdev + 1>& byEvdev() {
    static const auto table = [] {
        std::array<const KeyEntry*, kMaxEvdev + 1> t{};
        for (const auto& e : kKeys)
            if (e.evdev <= kMaxEvdev && t[e.evdev] == nullptr) t[e.evdev] = &e;
        return t;
    }();
    return table;
}

std::optional<unsigned> findEvdev(std::uint32_t vk, bool extended) {
    if (vk == 0) return std::nullopt;
    for (const auto& e : kKeys) {
        if (e.vk == vk && e.extended == extended) return e.evdev;
        // The NumLock-off meaning of a keypad key is never extended.
        if (e.vkNumLockOff != 0 && e.vkNumLockOff == vk && !extended) return e.evdev;
    }
    return std::nullopt;
}

}  // namespace

std::optional<VirtualKey> virtualKeyForEvdev(unsigned evdevCode, bool numLock) {
    if (evdevCode > kMaxEvdev) return std::nullopt;
    const KeyEntry* e = byEvdev()[evdevCode];
    if (e == nullptr) return std::nullopt;
    const std::uint16_t vk = (e->vkNumLockOff != 0 && !numLock) ? e->vkNumLockOff : e->vk;
    return VirtualKey{vk, e->extended, e->scan};
}

std::optional<VirtualKey> virtualKeyForX11Keycode(unsigned keycode, bool numLock) {
    if (keycode < kX11KeycodeOffset) return std::nullopt;
    return virtualKeyForEvdev(keycode - kX11KeycodeOffset, numLock);
}

bool keycodeDependsOnNumLock(unsigned keycode) {
    if (keycode < kX11KeycodeOffset || keycode - kX11KeycodeOffset > kMaxEvdev) return false;
    const KeyEntry* e = byEvdev()[keycode - kX11KeycodeOffset];
    return e != nullptr && e->vkNumLockOff != 0;
}

std::optional<unsigned> evdevForVirtualKey(std::uint32_t vkCode, bool extended) {
    switch (vkCode) {  // generic modifier codes press the left-hand key
        case kVkShift: vkCode = kVkLShift; break;
        case kVkControl: vkCode = kVkLControl; break;
        case kVkMenu: vkCode = kVkLMenu; break;
        default: break;
    }
    if (auto code = findEvdev(vkCode, extended)) return code;
    return findEvdev(vkCode, !extended);
}

std::optional<unsigned> x11KeycodeForVirtualKey(std::uint32_t vkCode, bool extended) {
    auto code = evdevForVirtualKey(vkCode, extended);
    if (!code) return std::nullopt;
    return *code + kX11KeycodeOffset;
}

}  // namespace px::keytrap
