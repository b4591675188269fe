#pragma once
// Sentry's wheel remapping on the hook component: ApplyWheelHooks installs
// one hook object per direction that the current profile remaps (none at all
// when both keep their natural function), and PerformNotch runs the
// replacement of one swallowed notch as the profile says at that moment.

#include "core/services/key_trap.h"
#include "core/records/profile_records.h"
#include "sentry/wheel/synthetic_input.h"
#include "sentry/wheel/wheel_remap.h"

#include <chrono>
#include <functional>

namespace px {

class TWheelHooks {
public:
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    TWheelHooks(TKeyTrap& trap, SyntheticInput& input, Sleeper sleeper)
        : trap_(trap), input_(input), sleeper_(std::move(sleeper)) {}

    // Removes the hook and its objects, adds the objects the profile needs
    // and, when there is one, installs the hook again.
    void ApplyWheelHooks(MouseConfigInfoView<const std::uint8_t> config);
    // True when the last ApplyWheelHooks wanted the hook (whether or not the
    // hook library could install it).
    bool hookWanted() const { return hookWanted_; }

    // The replacement of one swallowed notch of `button` (WHEELUP or
    // WHEELDOWN; anything else does nothing). A key is pressed, held 50 ms
    // and released.
    void PerformNotch(TMouseButtons button, MouseConfigInfoView<const std::uint8_t> config, QPoint cursor);

private:
    TKeyTrap& trap_;
    SyntheticInput& input_;
    Sleeper sleeper_;
    bool hookWanted_ = false;
};

}  // namespace px
