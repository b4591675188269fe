#pragma once
// What an input report of the mouse's vendor collection asks Sentry to do.
// Both reports carry exactly 7 data bytes after their id:
//   7: a 24-bit button mask, low byte first; a mask with exactly one bit j
//      set names key index j (21 and 22 switch to mode 0 and mode 1 later);
//   8: byte 0 the kind, byte 1 its value: 2 = the CPI level changed to the
//      value, 1 = the mode switched to the value (0 or 1).
// Anything else (another id, another length, no or several bits, unknown
// kinds and values) asks for nothing.

#include <cstdint>
#include <span>

namespace px {

inline constexpr std::size_t kInputReportDataBytes = 7;
inline constexpr std::uint32_t kModeSwitchTo0 = 21;
inline constexpr std::uint32_t kModeSwitchTo1 = 22;

struct InputReportAction {
    enum class Kind { None, KeyIndex, CpiLevel, ModeSwitch };
    Kind kind = Kind::None;
    // KeyIndex: 0 to 23; CpiLevel: the level 0 to 255; ModeSwitch: the
    // device-event number, kModeSwitchTo0 or kModeSwitchTo1.
    std::uint32_t value = 0;
    friend bool operator==(const InputReportAction&, const InputReportAction&) = default;
};

InputReportAction DecodeInputReport(std::uint8_t reportId, std::span<const std::uint8_t> data);

}  // namespace px
