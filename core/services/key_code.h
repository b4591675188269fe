#pragma once
// Key code tables: translate a Windows virtual-key code plus its extended
// flag into the USB HID usage the mouse sends for that key and into the key
// name shown to the user (captions, hints, macro lists). The names are also
// the keys of the language table, so they must stay exactly as they are.
//
// A key is identified by its virtual-key code and an extended flag. Saved key
// assignments store the flag as 224 (normal) / 225 (extended); the keyboard
// hook hands it over as 0 / 1. Every lookup accepts both spellings.
//
// The two tables are built once, on first use, and never change afterwards;
// building them is safe from any thread.

#include <QString>

#include <array>
#include <cstdint>

namespace px {

// Number of rows of each table: virtual-key codes 0..299.
inline constexpr int kKeyTableRows = 300;

// Extended flag as stored in the table rows and in saved key assignments.
inline constexpr int kKeyNormal = 224;
inline constexpr int kKeyExtended = 225;

// Modifier flags as stored in key-combination records.
inline constexpr std::uint8_t kModifierAlt = 1;
inline constexpr std::uint8_t kModifierCtrl = 2;
inline constexpr std::uint8_t kModifierShift = 4;
inline constexpr std::uint8_t kModifierWin = 8;

// One key.
struct TKeyboardInfoTable {
    QString VKName;          // symbolic name, e.g. "VK_RETURN"
    int VKCode = 0;          // virtual-key code; equals the row's index
    int ScanCode = 0;        // 0 in every row but the extended table's 255
    int Extended = kKeyNormal;  // 224 normal key, 225 extended key
    int HIDCode = -1;        // HID usage sent for the key; -1 = none
    QString KeyDescription;  // text shown to the user (a language key)
};

using TKeyboardInfoTables = std::array<TKeyboardInfoTable, kKeyTableRows>;

// The normal table (rows default to Extended 224) and the extended table
// (rows default to Extended 225), built on first use.
const TKeyboardInfoTables& NormalKeyboardInfoTable();
const TKeyboardInfoTables& ExtendedKeyboardInfoTable();

// The row both lookups read for (vkCode, extended), or nullptr when the code
// lies outside 0..299. The flag 224/0 reads the normal table; 225/1 reads the
// normal table's row when that row is itself an extended key and the extended
// table's row otherwise; any other flag reads the extended table.
const TKeyboardInfoTable* SelectKeyboardInfoRow(int vkCode, int extended);

// HID usage of a key; 0 when it has none or the code is out of range.
unsigned VKCodeToHIDCode(int vkCode, int extended);

// Name of a key; empty when the code is out of range.
QString GetKeyDescription(int vkCode, int extended);

// The modifier texts joined, always in the order "Alt+", "Ctrl+", "Shift+",
// "WIN+" (e.g. "Ctrl+Shift+" for 6).
QString ModifierFlagsToText(std::uint8_t flags);

// The left-hand modifier bits of the HID keyboard modifier byte:
// Ctrl 0x01, Shift 0x02, Alt 0x04, Win 0x08.
std::uint8_t ModifierFlagsToHIDModifier(std::uint8_t flags);

}  // namespace px
