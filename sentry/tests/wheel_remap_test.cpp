// Which wheel directions Sentry intercepts and what a swallowed notch turns
// into, on the hook component (without its library: the objects and the
// decision to hook are what the profile decides).
#include "sentry/wheel/wheel_hooks.h"

#include "core/store/default_profiles.h"
#include "sentry/tests/sentry_rig.h"

#include <gtest/gtest.h>

using namespace px;

namespace {

// The kind and function id of one wheel direction's record, as profileWith writes them into a
// profile.
struct WheelRecord {
    std::uint8_t kind;
    std::uint16_t functionId;
};

// Starts from the default game profile so every other field keeps its default, then overwrites
// only the kind and function id of wheel record 0 for up and record 1 for down.
std::unique_ptr<TMOUSEPROFILEINFO> profileWith(WheelRecord up, WheelRecord down) {
    auto profile = std::make_unique<TMOUSEPROFILEINFO>();
    defaults::writeDefaultGameProfile(profile->view());
    auto config = profile->view().configInfo();
    config.vWheelButtonFuncInfo(0).setKind(up.kind);
    config.vWheelButtonFuncInfo(0).setFunctionId(up.functionId);
    config.vWheelButtonFuncInfo(1).setKind(down.kind);
    config.vWheelButtonFuncInfo(1).setFunctionId(down.functionId);
    return profile;
}

// Checks that each hook object has the one fixed shape the wheel hooks install and returns the
// buttons in the trap's order, so an expected list of up then down also checks that order.
std::vector<TMouseButtons> hookedButtons(const TKeyTrap& trap) {
    std::vector<TMouseButtons> out;
    for (const auto& o : trap.mouseHookObjects()) {
        EXPECT_EQ(o.MouseStateSet, 1024);
        EXPECT_EQ(o.ModifiedFunction, TMouseButtons::BUTTON_NONE);
        EXPECT_EQ(o.MouseStateToHook, TMouseStatesToHook::HOOK_DOWN);
        out.push_back(o.MouseButton);
    }
    return out;
}

}  // namespace

// The default records keep each direction on its own function, so neither direction needs a hook.
TEST(WheelRemap, TheDefaultProfileKeepsBothDirectionsNatural) {
    TMOUSEPROFILEINFO profile;
    defaults::writeDefaultGameProfile(profile.view());
    EXPECT_FALSE(WheelNeedsHook(profile.view().configInfo(), WheelDirection::Up));
    EXPECT_FALSE(WheelNeedsHook(profile.view().configInfo(), WheelDirection::Down));
}

// A direction stays unhooked only when its record has kind 1 and a function id equal to its own
// index, 0 for up and 1 for down; so swapping the directions hooks both, and any other kind or an
// unknown id hooks that direction.
TEST(WheelRemap, HookObjectsFollowTheProfile) {
    using B = TMouseButtons;
    struct Case {
        const char* what;
        WheelRecord up, down;
        std::vector<B> hooked;
    } cases[] = {
        {"defaults install no hook", {1, 0}, {1, 1}, {}},
        {"up remapped to volume up", {1, 2}, {1, 1}, {B::WHEELUP}},
        {"down remapped to browser back", {1, 0}, {1, 4}, {B::WHEELDOWN}},
        {"directions swapped", {1, 1}, {1, 0}, {B::WHEELUP, B::WHEELDOWN}},
        {"kind not 1 is hooked to be swallowed", {1, 0}, {0, 1}, {B::WHEELDOWN}},
        {"kind 4 on up", {4, 0}, {1, 1}, {B::WHEELUP}},
        {"an unknown function id", {1, 9}, {1, 1}, {B::WHEELUP}},
    };
    for (const auto& c : cases) {
        TKeyTrap trap;
        px::testing::RecordingInput input;
        TWheelHooks hooks(trap, input, [](std::chrono::milliseconds) {});
        // Objects of an earlier profile never stay behind.
        trap.AddMouseHookObject({B::LCLICK, 1, B::BUTTON_NONE, TMouseStatesToHook::HOOK_DOWN});
        const auto profile = profileWith(c.up, c.down);
        hooks.ApplyWheelHooks(profile->view().configInfo());
        EXPECT_EQ(hookedButtons(trap), c.hooked) << c.what;
        // The hook is wanted exactly when at least one direction got an object.
        EXPECT_EQ(hooks.hookWanted(), !c.hooked.empty()) << c.what;
    }
}

// Both directions get the same record, so the cases test the mapping from function id to input and
// not which record a button reads.
TEST(WheelRemap, ASwallowedNotchBecomesWhatTheProfileSaysNow) {
    using B = TMouseButtons;
    // Function ids 0 and 1 give a wheel turn of +120 or -120 with no pause, ids 2 to 5 a key press
    // and release around a 50 ms pause, and id 6, kind 0 or a non-wheel button give nothing at
    // all.
    struct Case {
        const char* what;
        WheelRecord record;
        B button;
        QStringList events;
        std::vector<int> pauses;
    } cases[] = {
        {"wheel up", {1, 0}, B::WHEELDOWN, {"wheel 120"}, {}},
        {"wheel down", {1, 1}, B::WHEELUP, {"wheel -120"}, {}},
        {"volume up", {1, 2}, B::WHEELUP, {"key af down", "key af up"}, {50}},
        {"volume down", {1, 3}, B::WHEELDOWN, {"key ae down", "key ae up"}, {50}},
        {"browser back", {1, 4}, B::WHEELUP, {"key a6 down", "key a6 up"}, {50}},
        {"browser forward", {1, 5}, B::WHEELDOWN, {"key a7 down", "key a7 up"}, {50}},
        {"an unknown function does nothing", {1, 6}, B::WHEELUP, {}, {}},
        {"kind 0 stays swallowed", {0, 2}, B::WHEELDOWN, {}, {}},
        {"not a wheel button", {1, 2}, B::LCLICK, {}, {}},
    };
    for (const auto& c : cases) {
        TKeyTrap trap;
        px::testing::RecordingInput input;
        std::vector<int> pauses;
        // The sleeper only records the pause, so the 50 ms hold is checked without waiting.
        TWheelHooks hooks(trap, input, [&](std::chrono::milliseconds ms) { pauses.push_back(static_cast<int>(ms.count())); });
        const auto profile = profileWith(c.record, c.record);
        // The pointer on a monitor left of and above the primary one.
        hooks.PerformNotch(c.button, profile->view().configInfo(), QPoint(-800, -20));
        // The negative pointer position does not change the expected input, which is only the
        // delta or the key.
        EXPECT_EQ(input.events, c.events) << c.what;
        EXPECT_EQ(pauses, c.pauses) << c.what;
    }
}
