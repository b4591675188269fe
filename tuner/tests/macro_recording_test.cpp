/*
 * Checks ConvertRecording, which turns captured key and pause hook entries into a macro's action
 * list, and MacroActionRows with rowOfAction, which map a macro's actions to displayed rows and
 * back. Each recording case starts from an existing macro with filled slots and a loop count. That
 * way the test can see which fields the conversion rewrites and which it leaves. The local key and
 * pause helpers build raw hook entries, while keyDown, keyUp, delayOf and action from
 * macro_test_records.h describe the expected actions.
 */
#include "tuner/macro/macro_recording.h"

#include "tuner/tests/macro_test_records.h"

#include <gtest/gtest.h>

using namespace px;
using namespace px::testing;

namespace {

// Builds one key hook entry. In the cases below, state 1 ends up as keyDown and state 0 as keyUp,
// and extended carries into the action's second value.
TMACROKEYHOOK key(std::uint16_t vk, std::uint16_t state, std::uint16_t extended = 0) {
    TMACROKEYHOOK e;
    e.nKeyType = kMacroEntryKey;
    e.nKeyState = state;
    e.nKeyValue = vk;
    e.nKeyValueExtended = extended;
    return e;
}

// A pause holds its milliseconds in nKeyValue. Only nKeyType is set; the other fields keep their
// default values.
TMACROKEYHOOK pause(std::uint16_t ms) {
    TMACROKEYHOOK e;
    e.nKeyType = kMacroEntryDelay;
    e.nKeyValue = ms;
    return e;
}

}  // namespace

TEST(MacroRecording, EntriesBecomeActionsWithTheirDelays) {
    struct Case {
        const char* what;
        TMacroKeyList entries;
        MacroRecordingOptions options;
        std::vector<TMACROKEY> actions;
        std::uint16_t autoDelay;
    };
    const MacroRecordingOptions recorded{};  // delays recorded as they came
    MacroRecordingOptions fixed50;
    fixed50.customDelay = true;
    fixed50.customDelayMs = 50;
    MacroRecordingOptions noDelays;
    noDelays.autoDelay = false;
    // Each case pairs its entries and options with the expected actions and nAutoAddDelay. The
    // flag is 1 whenever delays are kept, whether recorded or replaced by customDelayMs, and 0
    // only with noDelays. Examples: pause(3) comes out as delayOf(10), while pause(12000) passes
    // unchanged.
    const Case cases[] = {
        {"A down, a pause, A up", {key('A', 1), pause(180), key('A', 0)}, recorded, {keyDown('A'), delayOf(180), keyUp('A')}, 1},
        {"the default delay instead of the pause", {key('A', 1), pause(180), key('A', 0)}, fixed50,
         {keyDown('A'), delayOf(50), keyUp('A')}, 1},
        {"3 ms is stored as 10", {key('A', 1), pause(3), key('A', 0)}, recorded, {keyDown('A'), delayOf(10), keyUp('A')}, 1},
        {"a pause of 12 seconds stays", {key('A', 1), pause(12000), key('A', 0)}, recorded,
         {keyDown('A'), delayOf(12000), keyUp('A')}, 1},
        {"without delays", {key('A', 1), pause(180), key('A', 0)}, noDelays, {keyDown('A'), keyUp('A')}, 0},
        {"a repeated press is one press", {key('A', 1), key('A', 1), key('A', 1), key('A', 0)}, noDelays,
         {keyDown('A'), keyUp('A')}, 0},
        {"the extended key is its own key", {key(0x25, 1, 1), key(0x25, 1, 0)}, noDelays, {keyDown(0x25, 1), keyDown(0x25, 0)}, 0},
        {"Ctrl+A", {key(0xA2, 1), pause(40), key('A', 1), pause(60), key('A', 0), pause(30), key(0xA2, 0)}, recorded,
         {keyDown(0xA2), delayOf(40), keyDown('A'), delayOf(60), keyUp('A'), delayOf(30), keyUp(0xA2)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nine Z presses and a loop count of 5 make a stale macro. The conversion must clear the
        // loop count and overwrite only the slots it produces. No case yields more than 7 actions,
        // so slot 8 must still hold keyDown('Z') afterwards.
        TMACROKEYINFO current = macroOf("m", std::vector<TMACROKEY>(9, keyDown('Z')));
        current.view().setNLoopCount(5);
        const TMACROKEYINFO r = ConvertRecording(current, c.entries, c.options);
        EXPECT_EQ(actionsOf(r.view()), c.actions);
        EXPECT_EQ(r.view().nAutoAddDelay(), c.autoDelay);
        EXPECT_EQ(r.view().nLoopCount(), 0);  // the loop button is released
        EXPECT_EQ(r.view().szMacroName(), "m");
        // Slots past the new count keep what they held.
        EXPECT_EQ(TMACROKEY::fromBytes(r.view().macroList(8).bytes()), keyDown('Z'));
    }
}

TEST(MacroRecording, TheLoopCountComesFromThePressedLoopButton) {
    struct Case {
        bool loop;
        int value;
        std::uint16_t stored;
    };
    // loopValue is stored only when loop is set. With loop false, a value of 3 still gives 0, and
    // a pressed loop with value 0 stores 0.
    for (const Case c : {Case{true, 3, 3}, Case{true, 0, 0}, Case{false, 3, 0}}) {
        SCOPED_TRACE(c.value);
        MacroRecordingOptions options;
        options.loop = c.loop;
        options.loopValue = c.value;
        EXPECT_EQ(ConvertRecording(macroOf("m"), {}, options).view().nLoopCount(), c.stored);
    }
}

TEST(MacroRecording, ARecordingKeepsAtMost127Actions) {
    TMacroKeyList entries;
    // 300 key and pause pairs give 600 entries, far more than the cap. The assertion only checks
    // the count, not which actions survive.
    for (int i = 0; i < 300; ++i) {
        entries.push_back(key(static_cast<std::uint16_t>('A' + i % 20), static_cast<std::uint16_t>(i % 2)));
        entries.push_back(pause(20));
    }
    const TMACROKEYINFO r = ConvertRecording(macroOf("m"), entries, MacroRecordingOptions{});
    EXPECT_EQ(r.view().macroListCount(), 127);
}

TEST(MacroRows, EachShownActionGetsARowThatKnowsItsAction) {
    // Seven actions, but with nAutoAddDelay 1 only five rows. The media key at index 3 and the
    // keyboard action with state 3 at index 5 get none, so the last two rows point at actions 4
    // and 6.
    TMACROKEYINFO m = macroOf("m", {keyDown('A'), delayOf(120), keyUp('A'), action(MacroActionType::kMediaKey, 1, 0xE9),
                                    action(MacroActionType::kMouseButton, 1, 1), action(MacroActionType::kKeyboardKey, 3, 'B'),
                                    keyUp('B')});
    m.view().setNAutoAddDelay(1);
    std::vector<MacroActionRow> rows = MacroActionRows(m.view());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].kind, MacroRowKind::KeyDown);
    EXPECT_EQ(rows[0].text, " A");
    EXPECT_EQ(rows[1].kind, MacroRowKind::Delay);
    EXPECT_EQ(rows[1].text, "120");
    EXPECT_EQ(rows[2].kind, MacroRowKind::KeyUp);
    EXPECT_EQ(rows[3].kind, MacroRowKind::Mouse);
    EXPECT_EQ(rows[3].action, 4);  // the media key before it has no row
    EXPECT_EQ(rows[4].action, 6);

    // Without recorded delays the delay gets no row either.
    m.view().setNAutoAddDelay(0);
    // With the delay hidden, the rows belong to actions 0, 2, 4 and 6, so the second row points at
    // action 2.
    rows = MacroActionRows(m.view());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].action, 2);
    EXPECT_EQ(rowOfAction(rows, 1), 1);  // a hidden action: the row after it
    EXPECT_EQ(rowOfAction(rows, 6), 3);
    // An action past the end maps to the last row, and an empty row list gives -1 for any action.
    EXPECT_EQ(rowOfAction(rows, 99), 3);
    EXPECT_EQ(rowOfAction({}, 0), -1);
}
