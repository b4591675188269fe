/*
 * Turns the profile's wheel decisions into hook-library state and synthetic input. ApplyWheelHooks
 * rebuilds the trap's mouse hook objects from WheelNeedsHook, and PerformNotch reads the profile
 * again through ReplacementForNotch to replay one swallowed notch with the input and sleeper given
 * to the constructor.
 */
#include "sentry/wheel/wheel_hooks.h"

namespace px {

namespace {

TMouseHookDetail wheelHook(TMouseButtons button) {
    return {button, mouseStateBit(TMouseButtonStates::MOUSEWHEEL), TMouseButtons::BUTTON_NONE, TMouseStatesToHook::HOOK_DOWN};
}

}  // namespace

void TWheelHooks::ApplyWheelHooks(MouseConfigInfoView<const std::uint8_t> config) {
    // Stopping first and removing every object means nothing from an earlier profile survives, and
    // a profile that needs no hook leaves it off.
    trap_.StopHookMouse();
    trap_.RemoveAllMouseHookObject();
    hookWanted_ = false;
    if (WheelNeedsHook(config, WheelDirection::Up)) {
        trap_.AddMouseHookObject(wheelHook(TMouseButtons::WHEELUP));
        hookWanted_ = true;
    }
    if (WheelNeedsHook(config, WheelDirection::Down)) {
        trap_.AddMouseHookObject(wheelHook(TMouseButtons::WHEELDOWN));
        hookWanted_ = true;
    }
    // The result of StartHookMouse is not checked, so hookWanted_ reports the wish rather than
    // success.
    if (hookWanted_) trap_.StartHookMouse();
}

void TWheelHooks::PerformNotch(TMouseButtons button, MouseConfigInfoView<const std::uint8_t> config, QPoint cursor) {
    // WHEELUP gives 0 and the button one past it gives 1; both are cast straight to
    // WheelDirection, and every other button returns early.
    const int index = static_cast<int>(button) - static_cast<int>(TMouseButtons::WHEELUP);
    if (index != 0 && index != 1) return;
    const WheelReplacement r = ReplacementForNotch(config, static_cast<WheelDirection>(index));
    switch (r.kind) {
    case WheelReplacement::Kind::Nothing: return;
    case WheelReplacement::Kind::Wheel: input_.wheel(r.wheelDelta, cursor); return;
    case WheelReplacement::Kind::Key:
        // Press, a 50 ms hold through the injected sleeper, then release.
        input_.key(r.virtualKey, false);
        sleeper_(std::chrono::milliseconds(50));
        input_.key(r.virtualKey, true);
        return;
    }
}

}  // namespace px
