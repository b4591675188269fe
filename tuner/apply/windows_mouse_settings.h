#pragma once
// The desktop's pointer, wheel and double-click settings as Tuner sets them:
// the single calls of the System Setting page (run by the deferred action
// 500 ms after the last change) and the block that Apply hands to its worker
// thread. Every call goes through the pointer-settings layer, which stores
// the value for the user and tells the display server and our programs.

#include "base/bytes.h"
#include "platform/input/pointer_settings.h"

#include <array>
#include <cstdint>

namespace px {

// PointerSettingsBlock: what Apply applies on the worker thread, three 32-bit
// values. The pages update single fields; a profile switch and the start-up
// fill it from the current profile.
template <class B>
class PointerSettingsBlockView : public bytes::ImageView<PointerSettingsBlockView, B, 12> {
    using Base = bytes::ImageView<PointerSettingsBlockView, B, 12>;

public:
    using Base::Base;

    // 1 to 20.
    std::int32_t pointerSpeed() const { return bytes::getI32<0>(this->b_); }
    void setPointerSpeed(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<0>(this->b_, v); }
    // Lines per wheel notch; 20 stands for one page.
    std::int32_t wheelScrollLines() const { return bytes::getI32<4>(this->b_); }
    void setWheelScrollLines(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<4>(this->b_, v); }
    // A row of kAccelerationTable, 0 to 3.
    std::int32_t accelerationLevel() const { return bytes::getI32<8>(this->b_); }
    void setAccelerationLevel(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<8>(this->b_, v); }
};
using TPointerSettingsBlock = bytes::ByteImage<PointerSettingsBlockView, 12>;

// One row per acceleration level: first threshold, second threshold,
// acceleration.
inline constexpr std::array<input::MouseAcceleration, 4> kAccelerationTable = {{
    {0, 0, 0},  // off
    {7, 0, 1},
    {4, 6, 2},
    {4, 0, 1},
}};

class TWindowsMouseSettings {
public:
    explicit TWindowsMouseSettings(input::PointerSettings& settings) : settings_(settings) {}

    // Each call reports whether the layer took the value; a value it refuses
    // is simply not applied.
    bool SetPointerSpeed(int speed);
    // Row 0 of the acceleration table for 0, row 1 for anything else.
    bool SetPointerAcceleration(int value);
    bool ApplyWheelScrollLines(int lines);
    bool ApplyDoubleClickTime(int milliseconds);

    // The worker thread's job on its copy of a PointerSettingsBlock: the
    // acceleration row of its level (a level outside 0 to 3 is left out),
    // then the pointer speed, then the wheel lines. A buffer shorter than the
    // block applies nothing.
    void ApplyWindowsMouseSettings(const void* Buffer, std::uint32_t BufferSize);

    input::PointerSettings& layer() { return settings_; }

private:
    input::PointerSettings& settings_;
};

}  // namespace px
