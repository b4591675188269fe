#pragma once
// The assignment table of the button menus: row n (the function id stored in
// a button record) gives the device function type that the button map
// carries and the menu item that chooses it. The defaults, the button menus
// and the captions all read it, so it lives with the records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace px {

struct ButtonFunctionRow {
    std::int32_t functionType;  // FunctionType of core/records/profile_records.h
    std::int32_t itemId;        // menu item id (top-level n, or p * 100 + k)
};

inline constexpr std::size_t kButtonFunctionRows = 34;

// Well-known rows.
namespace ButtonFunction {
inline constexpr std::uint16_t kClick = 0;
inline constexpr std::uint16_t kRightClick = 1;
inline constexpr std::uint16_t kMiddleButton = 2;
inline constexpr std::uint16_t kForward = 3;
inline constexpr std::uint16_t kBackward = 4;
inline constexpr std::uint16_t kSingleKey = 5;
inline constexpr std::uint16_t kComboKey = 6;
inline constexpr std::uint16_t kFirstBasic = 7;      // 7..14: items 801..808
inline constexpr std::uint16_t kFirstAdvanced = 15;  // 15..20: items 901..906
inline constexpr std::uint16_t kFirstMedia = 21;     // 21..27: items 1001..1007
inline constexpr std::uint16_t kMacro = 28;
inline constexpr std::uint16_t kDpiSwitch = 29;
inline constexpr std::uint16_t kDpiUp = 30;
inline constexpr std::uint16_t kDpiDown = 31;
inline constexpr std::uint16_t kFireKey = 32;
inline constexpr std::uint16_t kDisable = 33;
}  // namespace ButtonFunction

// Forward is function type 5 and Backward 4, the reverse of their menu order.
inline constexpr std::array<ButtonFunctionRow, kButtonFunctionRows> ButtonFunctionTable = {{
    {1, 1},      {2, 2},      {3, 3},      {5, 4},      {4, 5},      {16, 6},     {15, 7},
    {15, 801},   {15, 802},   {15, 803},   {15, 804},   {15, 805},   {15, 806},   {15, 807},
    {15, 808},   {15, 901},   {15, 902},   {15, 903},   {15, 904},   {15, 905},   {15, 906},
    {14, 1001},  {14, 1002},  {14, 1003},  {14, 1004},  {14, 1005},  {14, 1006},  {14, 1007},
    {17, 11},    {8, 12},     {9, 13},     {10, 14},    {18, 15},    {14, 16},
}};

// The row of a function id, or nothing for an id outside the table (a
// function id read from a stored profile is not trusted to be a row).
std::optional<ButtonFunctionRow> ButtonFunctionRowOf(std::int64_t functionId);

// The first row whose item id is `itemId`, or `itemId` itself when no row has
// it (the menus' rule for items without a row of their own).
std::int32_t FunctionIndexOfMenuId(std::int32_t itemId);

// The item id of row `functionId`; -1 outside 0..33.
std::int32_t MenuIdOfFunctionIndex(std::int64_t functionId);

}  // namespace px
