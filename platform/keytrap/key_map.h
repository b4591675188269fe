#pragma once
// Physical keys to virtual-key codes. The recorders and the key tables speak
// Windows virtual-key codes with an extended flag, so the hook library names
// every key by the code it has on a US layout, whatever layout the desktop
// uses: the recorded key is the key's position, which is also what the mouse
// sends (a HID usage is a position too).

#include <cstdint>
#include <optional>

namespace px::keytrap {

// An X keycode is the kernel's input event code plus 8.
inline constexpr unsigned kX11KeycodeOffset = 8;

struct VirtualKey {
    std::uint16_t vkCode = 0;
    bool extended = false;     // the key's scan code carries the extended prefix
    std::uint16_t scanCode = 0;  // scan code without that prefix

    friend bool operator==(const VirtualKey&, const VirtualKey&) = default;
};

// The virtual key of an input event code. Keypad keys depend on NumLock
// (digits and the decimal point when on, the navigation keys when off).
// Keys without a virtual-key code give nothing and are not delivered.
std::optional<VirtualKey> virtualKeyForEvdev(unsigned evdevCode, bool numLock);
std::optional<VirtualKey> virtualKeyForX11Keycode(unsigned keycode, bool numLock);

// True for the keys whose code depends on NumLock.
bool keycodeDependsOnNumLock(unsigned keycode);

// The input event code of the key that produces (vkCode, extended), for
// synthetic key presses. Keypad digits are found with NumLock on; the
// generic Shift, Ctrl and Alt codes press the left-hand key. A code with the
// other extended flag is taken when there is none with the one asked for.
std::optional<unsigned> evdevForVirtualKey(std::uint32_t vkCode, bool extended);
std::optional<unsigned> x11KeycodeForVirtualKey(std::uint32_t vkCode, bool extended);

}  // namespace px::keytrap
