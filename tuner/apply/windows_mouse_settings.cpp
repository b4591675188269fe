/*
 * Passes Tuner's mouse values to input::PointerSettings. The setters forward one value each.
 * ApplyWindowsMouseSettings reads a raw buffer through the block's byte layout.
 */
#include "tuner/apply/windows_mouse_settings.h"

#include <span>

namespace px {

bool TWindowsMouseSettings::SetPointerSpeed(int speed) { return settings_.setPointerSpeed(speed); }

bool TWindowsMouseSettings::SetPointerAcceleration(int value) {
    // Only 0 picks row 0; 2 or -1 both pick row 1, so rows 2 and 3 come only from a block's level.
    return settings_.setAcceleration(kAccelerationTable[value == 0 ? 0 : 1]);
}

bool TWindowsMouseSettings::ApplyWheelScrollLines(int lines) { return settings_.setWheelScrollLines(lines); }

bool TWindowsMouseSettings::ApplyDoubleClickTime(int milliseconds) { return settings_.setDoubleClickTime(milliseconds); }

void TWindowsMouseSettings::ApplyWindowsMouseSettings(const void* Buffer, std::uint32_t BufferSize) {
    // A longer buffer is accepted; only its first kSize (12) bytes are read.
    if (Buffer == nullptr || BufferSize < TPointerSettingsBlock::kSize) return;
    const auto* first = static_cast<const std::uint8_t*>(Buffer);
    const PointerSettingsBlockView<const std::uint8_t> block(std::span<const std::uint8_t, TPointerSettingsBlock::kSize>(first, TPointerSettingsBlock::kSize));
    const std::int32_t level = block.accelerationLevel();
    // A negative level fails the first test, so the cast to size_t only sees 0 to 3.
    if (level >= 0 && level < static_cast<std::int32_t>(kAccelerationTable.size()))
        settings_.setAcceleration(kAccelerationTable[static_cast<std::size_t>(level)]);
    settings_.setPointerSpeed(block.pointerSpeed());
    settings_.setWheelScrollLines(block.wheelScrollLines());
}

}  // namespace px
