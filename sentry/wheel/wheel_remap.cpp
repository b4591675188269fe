/*
 * Reads a profile's two wheel function records, 0 for up and 1 for down, to decide whether a
 * direction must be hooked and what a swallowed notch becomes.
 */
#include "sentry/wheel/wheel_remap.h"

namespace px {

namespace {

ButtonFuncInfoView<const std::uint8_t> recordOf(MouseConfigInfoView<const std::uint8_t> config, WheelDirection d) {
    return config.vWheelButtonFuncInfo(static_cast<std::size_t>(d));
}

}  // namespace

bool WheelNeedsHook(MouseConfigInfoView<const std::uint8_t> config, WheelDirection direction) {
    const auto record = recordOf(config, direction);
    // A direction is natural only on plain kind with its own value as id: up {plain, 0} needs no
    // hook, up {plain, 1} does.
    return !(record.kind() == kPlainFunctionKind && record.functionId() == static_cast<std::uint16_t>(direction));
}

WheelReplacement ReplacementForNotch(MouseConfigInfoView<const std::uint8_t> config, WheelDirection direction) {
    using Kind = WheelReplacement::Kind;
    const auto record = recordOf(config, direction);
    // Any other kind yields Nothing, so the notch stays swallowed.
    if (record.kind() != kPlainFunctionKind) return {};
    switch (record.functionId()) {
    // Ids past 5 yield Nothing, yet WheelNeedsHook still hooks them, so those notches are dropped.
    case 0: return {Kind::Wheel, 120, 0};
    case 1: return {Kind::Wheel, -120, 0};
    case 2: return {Kind::Key, 0, 0xAF};
    case 3: return {Kind::Key, 0, 0xAE};
    case 4: return {Kind::Key, 0, 0xA6};
    case 5: return {Kind::Key, 0, 0xA7};
    default: return {};
    }
}

}  // namespace px
