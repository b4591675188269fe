#pragma once
// The remapping of the vertical wheel: which directions Sentry intercepts,
// and what one intercepted notch turns into. A direction is left alone only
// while its record holds a plain function (kind 1) that is its own natural
// one (0 for up, 1 for down); any other plain function replaces the notch,
// and a record of another kind swallows it.

#include "core/records/profile_records.h"

#include <cstdint>
#include <optional>

namespace px {

enum class WheelDirection : std::uint8_t { Up = 0, Down = 1 };

// The record kind of a plain function.
inline constexpr std::uint8_t kPlainFunctionKind = 1;

// True when notches of `direction` must be intercepted.
bool WheelNeedsHook(MouseConfigInfoView<const std::uint8_t> config, WheelDirection direction);

// What one intercepted notch becomes.
struct WheelReplacement {
    enum class Kind { Nothing, Wheel, Key };
    Kind kind = Kind::Nothing;
    int wheelDelta = 0;           // Wheel: +120 up, -120 down
    std::uint16_t virtualKey = 0;  // Key: VK_VOLUME_UP 0xAF, VK_VOLUME_DOWN 0xAE, VK_BROWSER_BACK 0xA6, VK_BROWSER_FORWARD 0xA7
    friend bool operator==(const WheelReplacement&, const WheelReplacement&) = default;
};

WheelReplacement ReplacementForNotch(MouseConfigInfoView<const std::uint8_t> config, WheelDirection direction);

}  // namespace px
