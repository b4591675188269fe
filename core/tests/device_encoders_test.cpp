/*
 * Unit tests for the encoders that turn a stored mouse profile into the byte records the device
 * receives: the button map, the macro blocks, the CPI table and rate unit, the LED record and the
 * report-rate code. Each test fills an empty profile through its view accessors, runs one encoder
 * and compares the output byte for byte. Encoders return a RecordRepairs whose notes list each
 * value they had to clamp, drop or disable, so tests check both the bytes and the note count.
 * ToDeviceView must run before encoding when a test wants the layout the upload sends. A few tests
 * cover the key-table getters and the INI config loader.
 */
#include "core/device/device_encoders.h"

#include "core/records/button_function_table.h"
#include "core/store/default_profiles.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <vector>

using namespace px;

namespace {

using Bytes = std::vector<int>;

// A value-initialised profile: button count 0, no macros, every record zero, so each test sets
// only the fields it checks.
std::unique_ptr<TMOUSEPROFILEINFO> emptyProfile() { return std::make_unique<TMOUSEPROFILEINFO>(); }

// Sets only kind and function type of record i and leaves every per-type parameter at whatever it
// already held.
void setButton(TMOUSEPROFILEINFO& p, std::size_t i, std::uint8_t kind, std::int32_t type) {
    const auto b = p.view().configInfo().buttonFuncInfo(i);
    b.setKind(kind);
    b.setFunctionType(type);
}

// Puts macro number `number` at position `position` of the profile's list
// with `actions` key presses of A (and the list count covering it).
void addMacro(TMOUSEPROFILEINFO& p, std::size_t position, std::uint16_t number, int actions, std::uint16_t loops) {
    // The macro list and macro infos are views into the profile's own storage, so the setters
    // below write straight into p.
    const auto list = p.view().macroKeyInfoList();
    const auto m = list.macroInfos(position);
    m.setNMacroIndex(number);
    m.setMacroListCount(actions);
    m.setNLoopCount(loops);
    // The j < 128 cap limits writes to the record's action array; macroListCount keeps the
    // requested value, even negative or over 128, so encoders see the oversized or negative count.
    for (int j = 0; j < actions && j < 128; ++j) {
        m.macroList(static_cast<std::size_t>(j)).setNKeyType(MacroActionType::kKeyboardKey);
        m.macroList(static_cast<std::size_t>(j)).setNKeyState(1);
        m.macroList(static_cast<std::size_t>(j)).setValue1(65);
    }
    // Raises the list count only when needed, so adding macros out of order never shrinks it.
    if (list.nMacroInfoCount() <= position) list.setNMacroInfoCount(static_cast<std::uint16_t>(position + 1));
}

// A macro button refers to its macro by number, not by list position; the encoders must search the
// list for that number.
void setMacroButton(TMOUSEPROFILEINFO& p, std::size_t i, std::uint16_t number) {
    setButton(p, i, ButtonKind::kMacro, FunctionType::kMacro);
    p.view().configInfo().buttonFuncInfo(i).macro().setNMacroIndex(number);
}

// Byte 0 of the map is the button count and entry i takes the four bytes from 1 + 4*i, e.g. button
// 2 (i = 1) is bytes 5..8.
Bytes entryOf(const DeviceButtonMap& map, std::size_t i) {
    return {map[1 + 4 * i], map[2 + 4 * i], map[3 + 4 * i], map[4 + 4 * i]};
}

// Entry j of macro block k as three bytes: action code, then two parameter bytes.
Bytes blockEntry(const TDEVICEMACROBLOCKS& blocks, std::size_t k, std::size_t j) {
    const auto e = blocks.view().entry(k, j);
    return {e[0], e[1], e[2]};
}

// The default game profile's buttons as the upload prepares them: records 3
// and 4 exchanged, eight buttons, the eighth with its fixed function.
std::unique_ptr<TMOUSEPROFILEINFO> uploadedDefaultButtons() {
    // Builds the default game profile's seven button records by hand, with function types 4 and 5
    // stored in records 4 and 3, so the swap in ToDeviceView puts them back in type order.
    auto p = emptyProfile();
    const auto c = p->view().configInfo();
    c.setButtonCount(7);
    const struct {
        std::uint16_t functionId;
        std::uint8_t kind;
        std::int32_t type;
    } rows[] = {{0, 1, 1}, {1, 1, 2}, {2, 1, 3}, {4, 1, 4}, {3, 1, 5}, {30, 0, 9}, {31, 0, 10}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto b = c.buttonFuncInfo(i);
        b.setButtonIndex(static_cast<std::uint16_t>(i));
        b.setFunctionId(rows[i].functionId);
        b.setKind(rows[i].kind);
        b.setFunctionType(rows[i].type);
        // The item id comes from the function table by function id, as a real profile record would
        // hold it.
        b.setItemId(ButtonFunctionTable[rows[i].functionId].itemId);
    }
    // Swaps records 3 and 4, raises the count to 8 and gives record 7 its fixed function; the
    // result is the input for the golden map test.
    ToDeviceView(*p);
    return p;
}

}  // namespace

// The golden bytes: count 8, then entries with codes 1, 2, 3, 5, 4, 9, 10, 13, each followed by
// three zero parameter bytes.
TEST(DeviceEncoders, DefaultButtonMap) {
    const auto p = uploadedDefaultButtons();
    DeviceButtonMap map;
    // Filling with 0xEE first shows the encoder writes every byte, including the zero tail past
    // the eighth entry.
    map.fill(0xEE);
    EXPECT_TRUE(EncodeButtonMap(*p, map).clean());
    DeviceButtonMap expected{};
    const std::uint8_t golden[] = {8, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0,
                                   9, 0, 0, 0, 10, 0, 0, 0, 13, 0, 0, 0};
    std::copy(std::begin(golden), std::end(golden), expected.begin());
    EXPECT_EQ(map, expected);
}

// One button per function type, checking which parameters each type sends and which it ignores.
TEST(DeviceEncoders, ParametersByFunctionType) {
    auto p = emptyProfile();
    const auto c = p->view().configInfo();
    c.setButtonCount(9);
    // 0: a plain click keeps stale key parameters of an earlier assignment.
    setButton(*p, 0, ButtonKind::kPlain, FunctionType::kLeftClick);
    // A left click sends {1,0,0,0}: the stale key value 65 in the shared parameter area is not
    // copied.
    c.buttonFuncInfo(0).singleKey().setNKeyValue1(65);
    // 1: Disable.
    setButton(*p, 1, ButtonKind::kHidCode, FunctionType::kHidCode);
    // 2: a media key.
    setButton(*p, 2, ButtonKind::kHidCode, FunctionType::kHidCode);
    // A HID-code button with value 0 encodes as Disable {14,0,0,0}; value 205 goes to byte 3 as
    // {14,0,205,0}.
    c.buttonFuncInfo(2).hidCode().setNKeyValue1(205);
    // 3: Ctrl+Shift+A and a normal Enter.
    setButton(*p, 3, ButtonKind::kKeyCombination, FunctionType::kKeyCombination);
    // Ctrl|Shift becomes modifier byte 3, key 65 becomes usage 4, and the extended second key 13
    // comes out as 88.
    c.buttonFuncInfo(3).comboKey().setNModifier(ComboModifier::kCtrl | ComboModifier::kShift);
    c.buttonFuncInfo(3).comboKey().setNKeyValue1(65);
    c.buttonFuncInfo(3).comboKey().setNKeyValue2(13);
    c.buttonFuncInfo(3).comboKey().setNKey2Extended(225);
    // 4: a single extended left arrow.
    setButton(*p, 4, ButtonKind::kSingleKey, FunctionType::kSingleKey);
    // The extended left arrow, key 37 with extended flag 1, is sent as {16,0,80,0}.
    c.buttonFuncInfo(4).singleKey().setNKeyValue1(37);
    c.buttonFuncInfo(4).singleKey().setNKey1Extended(1);
    // 5: fire key, 3 clicks, delay 0x1234.
    setButton(*p, 5, ButtonKind::kFireKey, FunctionType::kFireKey);
    c.buttonFuncInfo(5).fireKey().setNLoopCount(3);
    // Fire key: loop count in byte 2, then the 16-bit delay little-endian, so 0x1234 is sent as
    // 0x34, 0x12.
    c.buttonFuncInfo(5).fireKey().setDelyValue(0x1234);
    // 6: wheel up with its parameter; 7: raw parameters; 8: sensitivity up.
    setButton(*p, 6, ButtonKind::kPlain, FunctionType::kWheelUp);
    c.buttonFuncInfo(6).setWheelParameter(0x55);
    setButton(*p, 7, ButtonKind::kPlain, FunctionType::kRawParameters);
    c.buttonFuncInfo(7).rawParameters()[0] = 7;
    c.buttonFuncInfo(7).rawParameters()[1] = 8;
    c.buttonFuncInfo(7).rawParameters()[2] = 9;
    setButton(*p, 8, ButtonKind::kSensitivity, FunctionType::kSensitivityUp);
    // Sensitivity up sends {9,0,0,0}; only wheel types copy the wheel parameter, as button 6 does
    // with 0x55 in byte 2.
    c.buttonFuncInfo(8).setWheelParameter(0x66);  // not a wheel type: ignored

    DeviceButtonMap map;
    EXPECT_TRUE(EncodeButtonMap(*p, map).clean());
    const std::vector<Bytes> expected = {{1, 0, 0, 0},  {14, 0, 0, 0},   {14, 0, 205, 0}, {15, 3, 4, 88}, {16, 0, 80, 0},
                                         {18, 3, 0x34, 0x12}, {11, 0x55, 0, 0}, {19, 7, 8, 9},  {9, 0, 0, 0}};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(entryOf(map, i), expected[i]) << "button " << i + 1;
    EXPECT_EQ(map[0], 9);
    // Every byte after the ninth entry stays zero, so unused entries hold no leftover data.
    for (std::size_t i = 1 + 4 * 9; i < kButtonMapSize; ++i) EXPECT_EQ(map[i], 0) << i;
}

TEST(DeviceEncoders, ModifierByteOfACombination) {
    const struct {
        std::uint16_t flags;
        std::uint8_t hid;
    } cases[] = {{0, 0}, {1, 4}, {6, 3}, {15, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        auto p = emptyProfile();
        p->view().configInfo().setButtonCount(1);
        setButton(*p, 0, ButtonKind::kKeyCombination, FunctionType::kKeyCombination);
        p->view().configInfo().buttonFuncInfo(0).comboKey().setNModifier(c.flags);
        p->view().configInfo().buttonFuncInfo(0).comboKey().setNKeyValue1(88);
        DeviceButtonMap map;
        EncodeButtonMap(*p, map);
        // Key 88 goes out as usage 27 in byte 3 whatever the modifier.
        EXPECT_EQ(entryOf(map, 0), (Bytes{15, c.hid, 27, 0}));
    }
}

// Macro buttons get a slot per distinct macro number in first-use order; each entry is {17, slot,
// length low, length high}.
TEST(DeviceEncoders, MacroSlotsAndBlocks) {
    auto p = emptyProfile();
    p->view().configInfo().setButtonCount(8);
    addMacro(*p, 0, 0, 3, 5);  // three actions looping five times
    addMacro(*p, 1, 1, 5, 2);  // five actions looping twice
    // Macro 2 has no button, so it gets neither a slot nor a block.
    addMacro(*p, 2, 2, 4, 0);  // referenced by no button
    setMacroButton(*p, 2, 0);
    setMacroButton(*p, 3, 0);  // the same macro again: no second slot
    setMacroButton(*p, 5, 1);

    DeviceButtonMap map;
    EXPECT_TRUE(EncodeButtonMap(*p, map).clean());
    // Length 12 = 3 actions plus 1 loop entry, times 3 bytes per entry; macro 1 gives (5 + 1) * 3
    // = 18.
    EXPECT_EQ(entryOf(map, 2), (Bytes{17, 0, 12, 0}));
    EXPECT_EQ(entryOf(map, 3), (Bytes{17, 0, 12, 0}));
    EXPECT_EQ(entryOf(map, 5), (Bytes{17, 1, 18, 0}));

    TDEVICEMACROBLOCKS blocks;
    EXPECT_TRUE(EncodeMacroBlocks(*p, blocks).clean());
    const auto v = std::as_const(blocks).view();
    // Block k belongs to slot k, so the unreferenced macro leaves blocks 2 onward at length 0.
    EXPECT_EQ(v.length(0), 12);
    EXPECT_EQ(v.length(1), 18);
    for (std::size_t k = 2; k < kMacroBlockCount; ++k) EXPECT_EQ(v.length(k), 0);
    // Three key presses of A (type 4 | press, usage 4, flag 0), then the loop.
    for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(blockEntry(blocks, 0, j), (Bytes{0x84, 4, 0}));
    // When the loop count is non-zero a loop entry {7, loops, 0} follows the last action; the
    // entry after it stays zero.
    EXPECT_EQ(blockEntry(blocks, 0, 3), (Bytes{7, 5, 0}));
    EXPECT_EQ(blockEntry(blocks, 0, 4), (Bytes{0, 0, 0}));
    EXPECT_EQ(blockEntry(blocks, 1, 5), (Bytes{7, 2, 0}));
    // Each block is 384 bytes (128 entries of 3), and blocks 2 to 4 of the raw array stay all
    // zero.
    for (std::size_t i = 2 * 384; i < 5 * 384; ++i) ASSERT_EQ(blocks.raw[i], 0) << i;
}

// Block length limits: 128 three-byte entries, i.e. 384 bytes, and noted is true when the encoder
// had to repair the count.
TEST(DeviceEncoders, MacroBlockFilling) {
    struct Case {
        int actions;
        std::uint16_t loops;
        std::int32_t length;
        bool noted;
    };
    // 127 actions plus a loop fill exactly 128 entries; 128 actions plus a loop overflow, so the
    // loop takes entry 127 and a note is made; 500 is cut to 128; a negative count gives an empty
    // block with a note.
    for (const Case c : {Case{128, 0, 384, false}, Case{127, 3, 384, false}, Case{128, 3, 384, true},
                         Case{500, 0, 384, true}, Case{-4, 0, 0, true}, Case{0, 0, 0, false}}) {
        SCOPED_TRACE(::testing::Message() << c.actions << " actions, loop " << c.loops);
        auto p = emptyProfile();
        p->view().configInfo().setButtonCount(1);
        addMacro(*p, 0, 0, c.actions, c.loops);
        setMacroButton(*p, 0, 0);
        TDEVICEMACROBLOCKS blocks;
        EXPECT_EQ(!EncodeMacroBlocks(*p, blocks).clean(), c.noted);
        EXPECT_EQ(blocks.view().length(0), c.length);
        // When the block is full the loop entry replaces the last action at entry 127 instead of
        // being dropped.
        if (c.loops) {
            EXPECT_EQ(blockEntry(blocks, 0, 127), (Bytes{7, c.loops, 0}));
        }
        // The button map names the same length as the block.
        DeviceButtonMap map;
        EncodeButtonMap(*p, map);
        // Map bytes 3 and 4 hold the block length little-endian, e.g. 384 as 0x80, 0x01, so the
        // map and the blocks must agree after clamping.
        EXPECT_EQ(map[3] | (map[4] << 8), c.length);
    }
}

// Only five macro slots exist: the sixth distinct macro cannot get one.
TEST(DeviceEncoders, SixthMacroIsDisabled) {
    auto p = emptyProfile();
    p->view().configInfo().setButtonCount(7);
    for (std::uint16_t m = 0; m < 6; ++m) {
        addMacro(*p, m, m, 2, 0);
        setMacroButton(*p, m, m);
    }
    // Macro 2 already holds slot 2, so a seventh button using it reuses that slot.
    setMacroButton(*p, 6, 2);  // an already-slotted macro still gets its slot

    DeviceButtonMap map;
    const RecordRepairs notes = EncodeButtonMap(*p, map);
    // The only note is for button 6; reusing a slot is not noted.
    EXPECT_EQ(notes.notes.size(), 1);
    // Each of two actions without a loop gives length 2 * 3 = 6.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(entryOf(map, i), (Bytes{17, static_cast<int>(i), 6, 0}));
    // The button whose macro found no slot is turned into Disable {14,0,0,0}.
    EXPECT_EQ(entryOf(map, 5), (Bytes{14, 0, 0, 0}));
    EXPECT_EQ(entryOf(map, 6), (Bytes{17, 2, 6, 0}));

    TDEVICEMACROBLOCKS blocks;
    EncodeMacroBlocks(*p, blocks);
    // All five blocks are length 6: the sixth macro gets no block, matching its disabled map
    // entry.
    for (std::size_t k = 0; k < kMacroBlockCount; ++k) EXPECT_EQ(blocks.view().length(k), 6);
}

// Two ways a macro button can lack its macro, each making one note.
TEST(DeviceEncoders, MacroButtonWithoutItsMacro) {
    auto p = emptyProfile();
    p->view().configInfo().setButtonCount(2);
    setMacroButton(*p, 0, 7);                                          // no macro 7 in the list
    setButton(*p, 1, ButtonKind::kPlain, FunctionType::kMacro);        // macro type, but no macro record
    DeviceButtonMap map;
    EXPECT_EQ(EncodeButtonMap(*p, map).notes.size(), 2);
    // A macro-kind button whose number is missing from the list keeps code 17 with slot 0 and
    // length 0.
    EXPECT_EQ(entryOf(map, 0), (Bytes{17, 0, 0, 0}));
    // A macro function type on a non-macro kind is disabled instead.
    EXPECT_EQ(entryOf(map, 1), (Bytes{14, 0, 0, 0}));
    TDEVICEMACROBLOCKS blocks;
    EXPECT_TRUE(EncodeMacroBlocks(*p, blocks).clean());
    // Neither button claims a block, so the whole block record stays equal to a
    // default-constructed one.
    EXPECT_TRUE(blocks == TDEVICEMACROBLOCKS{});
}

// Out-of-range button counts are clamped to 0..15 with a note, including both int32 extremes.
TEST(DeviceEncoders, ButtonCountOutOfRange) {
    struct Case {
        std::int32_t count;
        std::uint8_t sent;
    };
    for (const Case c : {Case{16, 15}, Case{-1, 0}, Case{0x7FFFFFFF, 15}, Case{static_cast<std::int32_t>(0x80000000u), 0}}) {
        SCOPED_TRACE(c.count);
        auto p = emptyProfile();
        p->view().configInfo().setButtonCount(c.count);
        for (std::size_t i = 0; i < kProfileButtons; ++i) setButton(*p, i, ButtonKind::kPlain, FunctionType::kLeftClick);
        DeviceButtonMap map;
        EXPECT_FALSE(EncodeButtonMap(*p, map).clean());
        EXPECT_EQ(map[0], c.sent);
        // Only the first `sent` entries are encoded; the rest stay zero even though all fifteen
        // records are left clicks.
        for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(map[1 + 4 * i], i < c.sent ? 1 : 0);
        // The sixteenth entry is always zero, since at most fifteen buttons are sent.
        EXPECT_EQ(entryOf(map, 15), (Bytes{0, 0, 0, 0}));
    }
}

// A profile with fifteen buttons: macro buttons past the tenth record still
// get the blocks that their map entries name.
TEST(DeviceEncoders, MacroButtonsBeyondTheTenthRecordGetTheirBlocks) {
    // With count 15 the macro scan reaches record 12, so macro 1 gets slot 1 and length 3 * 3 = 9.
    auto p = emptyProfile();
    p->view().configInfo().setButtonCount(15);
    addMacro(*p, 0, 0, 2, 0);
    addMacro(*p, 1, 1, 3, 0);
    setMacroButton(*p, 8, 0);   // counted, inside the first ten
    setMacroButton(*p, 12, 1);  // counted, past the tenth
    DeviceButtonMap map;
    EXPECT_TRUE(EncodeButtonMap(*p, map).clean());
    EXPECT_EQ(entryOf(map, 12), (Bytes{17, 1, 9, 0}));
    TDEVICEMACROBLOCKS blocks;
    EncodeMacroBlocks(*p, blocks);
    EXPECT_EQ(blocks.view().length(0), 6);
    EXPECT_EQ(blocks.view().length(1), 9);

    // With seven buttons the scan still covers records 8 and 9.
    p->view().configInfo().setButtonCount(7);
    EncodeMacroBlocks(*p, blocks);
    EXPECT_EQ(blocks.view().length(0), 6);
    // Record 8 is still scanned with count 7, but record 12 is not, so only macro 0 keeps a block.
    EXPECT_EQ(blocks.view().length(1), 0);
}

// Keys whose usage does not fit one keyboard-page byte are dropped rather than cut to their low
// byte.
TEST(DeviceEncoders, KeysWithoutAKeyboardUsageAreNeverTruncated) {
    auto p = emptyProfile();
    const auto c = p->view().configInfo();
    c.setButtonCount(4);
    // 166 "BROWSER_BACK" has usage 548, which would truncate to 36 ("7").
    setButton(*p, 0, ButtonKind::kSingleKey, FunctionType::kSingleKey);
    c.buttonFuncInfo(0).singleKey().setNKeyValue1(166);
    // A single key with no keyboard usage leaves {16,0,0,0} and a note.
    c.buttonFuncInfo(0).singleKey().setNKey1Extended(225);
    // 173 "VOLUME_MUTE" has consumer usage 226, which is L ALT on the keyboard page.
    setButton(*p, 1, ButtonKind::kKeyCombination, FunctionType::kKeyCombination);
    c.buttonFuncInfo(1).comboKey().setNKeyValue1(65);
    c.buttonFuncInfo(1).comboKey().setNKeyValue2(173);
    // In a combination only the bad second key is cleared: key 65 still sends usage 4 and the
    // modifier byte is 0.
    c.buttonFuncInfo(1).comboKey().setNKey2Extended(225);
    // Media table entry 7 (launch media select) is usage 387.
    setButton(*p, 2, ButtonKind::kHidCode, FunctionType::kHidCode);
    THID_CODE_INFO launch;
    ASSERT_TRUE(GetMediaHidCodeInfo(7, launch));
    // A media usage of 387 cannot fit the one byte a HID entry carries, so the button becomes
    // Disable.
    c.buttonFuncInfo(2).hidCode().assign(launch.bytes());
    // An unknown function type is also disabled with a note, making four map notes in all.
    setButton(*p, 3, ButtonKind::kPlain, 300);  // no such function type
    addMacro(*p, 0, 0, 2, 0);
    p->view().macroKeyInfoList().macroInfos(0).macroList(1).setValue1(166);
    p->view().macroKeyInfoList().macroInfos(0).macroList(1).setValue2(1);
    // The count is raised after setting the other buttons, so the macro button at record 4 joins
    // the map.
    c.setButtonCount(5);
    setMacroButton(*p, 4, 0);

    DeviceButtonMap map;
    EXPECT_EQ(EncodeButtonMap(*p, map).notes.size(), 4);
    EXPECT_EQ(entryOf(map, 0), (Bytes{16, 0, 0, 0}));
    EXPECT_EQ(entryOf(map, 1), (Bytes{15, 0, 4, 0}));
    EXPECT_EQ(entryOf(map, 2), (Bytes{14, 0, 0, 0}));
    EXPECT_EQ(entryOf(map, 3), (Bytes{14, 0, 0, 0}));

    TDEVICEMACROBLOCKS blocks;
    EXPECT_EQ(EncodeMacroBlocks(*p, blocks).notes.size(), 1);
    EXPECT_EQ(blockEntry(blocks, 0, 0), (Bytes{0x84, 4, 0}));
    // The second action's unusable key leaves usage 0 in byte 2 while its flag value 1 in byte 3
    // is kept; this is the one block note.
    EXPECT_EQ(blockEntry(blocks, 0, 1), (Bytes{0x84, 0, 1}));
}

// Byte-sized fields that overflow are clamped: loop count 300 is sent as 255, a wheel parameter of
// -1 as 0, each with a note.
TEST(DeviceEncoders, OversizedByteFields) {
    auto p = emptyProfile();
    const auto c = p->view().configInfo();
    c.setButtonCount(2);
    setButton(*p, 0, ButtonKind::kFireKey, FunctionType::kFireKey);
    c.buttonFuncInfo(0).fireKey().setNLoopCount(300);
    c.buttonFuncInfo(0).fireKey().setDelyValue(5);
    setButton(*p, 1, ButtonKind::kPlain, FunctionType::kWheelDown);
    c.buttonFuncInfo(1).setWheelParameter(-1);
    DeviceButtonMap map;
    EXPECT_EQ(EncodeButtonMap(*p, map).notes.size(), 2);
    EXPECT_EQ(entryOf(map, 0), (Bytes{18, 255, 5, 0}));
    EXPECT_EQ(entryOf(map, 1), (Bytes{12, 0, 0, 0}));
}

// Converts one macro action into three bytes; on failure it returns false and zeroes the output,
// overwriting the 0xEE fill.
TEST(DeviceEncoders, MacroActionToDeviceCode) {
    struct Case {
        std::uint16_t type, state;
        std::uint8_t first, second;
        Bytes expected;
        bool encoded;
    };
    // Delay actions (type 6) take first + 256*second milliseconds and divide by 10, rounding
    // halves to even: 65535 gives 6553.5, sent as 6554 = 0x199A, low byte first.
    const Case cases[] = {
        {6, 0, 5, 0, {6, 0, 0}, true},          // 0.5 units: to the even 0
        {6, 0, 15, 0, {6, 2, 0}, true},         // 1.5 -> 2
        {6, 0, 25, 0, {6, 2, 0}, true},         // 2.5 -> 2
        {6, 0, 26, 0, {6, 3, 0}, true},
        {6, 0, 0xFF, 0xFF, {6, 0x9A, 0x19}, true},  // 65535 ms -> 6554
        {4, 1, 65, 0, {0x84, 65, 0}, true},     // the caller puts the usage in first
        {4, 0, 4, 1, {0x04, 4, 1}, true},
        {1, 1, 1, 0, {0x81, 1, 0}, true},
        {7, 0, 2, 1, {7, 2, 1}, true},
        {4, 2, 65, 0, {0, 0, 0}, false},        // a state of 2
        {0x80, 1, 1, 1, {0, 0, 0}, false},      // a type that does not fit 7 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << "/" << c.state << "/" << int(c.first) << "/" << int(c.second));
        std::array<std::uint8_t, 3> out{0xEE, 0xEE, 0xEE};
        // A state of 1 sets bit 0x80 on the type (4 becomes 0x84); a state other than 0 or 1, or a
        // type needing bit 7, is rejected.
        EXPECT_EQ(MacroActionToDeviceCode(c.type, c.state, c.first, c.second, out), c.encoded);
        EXPECT_EQ((Bytes{out[0], out[1], out[2]}), c.expected);
    }
}

// Table layout: level count, current index, then per level three bytes of enabled flag, X step + 1
// and Y step + 1.
TEST(DeviceEncoders, CpiTable) {
    auto p = emptyProfile();
    const auto c = p->view().configInfo();
    c.setCPILevel(4);
    c.setCurrentCPIIndex(1);
    const std::uint16_t levels[] = {400, 800, 1600, 3500};
    for (std::size_t k = 0; k < 4; ++k) {
        c.cpiState(k).setX(levels[k]);
        c.cpiState(k).setY(levels[k]);
        c.cpiState(k).setEnabled(1);
    }
    c.cpiState(10).setEnabled(1);  // the reserved eleventh entry is not sent
    DeviceCpiTable table;
    table.fill(0xEE);
    EXPECT_TRUE(EncodeCpiTable(*p, table).clean());
    // 400, 800, 1600 and 3500 are steps 0, 1, 3 and 7, sent as 1, 2, 4 and 8.
    DeviceCpiTable expected{4, 1, 1, 1, 1, 1, 2, 2, 1, 4, 4, 1, 8, 8};
    EXPECT_EQ(table, expected);

    // An enabled level with one axis 0 gets step 0 + 1; a disabled level step 0.
    c.cpiState(4).setX(800);
    c.cpiState(4).setEnabled(1);
    c.cpiState(5).setX(3400);
    c.cpiState(5).setY(3400);
    EncodeCpiTable(*p, table);
    // Level 4 is enabled with X 800 and Y 0; by GetCpiStepOfMax either zero axis gives step 0, so
    // both axis bytes are 1.
    EXPECT_EQ((Bytes{table[14], table[15], table[16]}), (Bytes{1, 1, 1}));
    // Level 5 has values but is not enabled, so all three of its bytes are zero.
    EXPECT_EQ((Bytes{table[17], table[18], table[19]}), (Bytes{0, 0, 0}));
}

// The level count is capped at 10 and the current index clamped into 0..9, each repair making a
// note.
TEST(DeviceEncoders, CpiTableClampsCountAndIndex) {
    struct Case {
        std::uint16_t levels;
        std::int32_t current;
        std::uint8_t sentLevels, sentCurrent;
        bool noted;
    };
    // Index 10 with four levels still clamps to 9, not to 3: the index is checked against the
    // ten-entry table, not the level count.
    for (const Case c : {Case{10, 9, 10, 9, false}, Case{300, 1, 10, 1, true}, Case{4, 10, 4, 9, true},
                         Case{4, -1, 4, 0, true}}) {
        SCOPED_TRACE(::testing::Message() << c.levels << "/" << c.current);
        auto p = emptyProfile();
        p->view().configInfo().setCPILevel(c.levels);
        p->view().configInfo().setCurrentCPIIndex(c.current);
        DeviceCpiTable table;
        EXPECT_EQ(!EncodeCpiTable(*p, table).clean(), c.noted);
        EXPECT_EQ(table[0], c.sentLevels);
        EXPECT_EQ(table[1], c.sentCurrent);
    }
}

// Values snap to the nearest of the supported CPI levels and steps count those levels from 0; ties
// keep the lower level, e.g. 600 between 400 and 800 gives 400 and 1450 gives 1200.
TEST(DeviceEncoders, CpiSnappingAndSteps) {
    const struct {
        std::uint32_t value, snapped;
        int step;
    } cases[] = {{0, 400, 0},       {400, 400, 0},   {600, 400, 0},   {601, 800, 1},  {1000, 800, 1},
                 {1450, 1200, 2},   {1451, 1700, 3}, {1600, 1700, 3}, {3400, 3400, 7}, {3500, 3400, 7},
                 {4000000000u, 3400, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SnapCpiValue(c.value), c.snapped);
        EXPECT_EQ(CpiValueToStep(c.value), c.step);
    }
    // GetCpiStepOfMax returns 0 if either axis is 0, otherwise the step of the larger axis: 800
    // and 1600 give step 3.
    EXPECT_EQ(GetCpiStepOfMax(800, 0), 0);
    EXPECT_EQ(GetCpiStepOfMax(0, 3400), 0);
    EXPECT_EQ(GetCpiStepOfMax(800, 1600), 3);
    EXPECT_EQ(MaxCardinal(4000000000u, 7), 4000000000u);
    // 1000 is 200 from each candidate, and the first argument wins the tie.
    EXPECT_EQ(NearestOf(800, 1200, 1000), 800);  // a tie keeps the first
    EXPECT_EQ(NearestOf(800, 1200, 1001), 1200);
    // The distances from 0 to both int32 extremes must be computed without signed overflow;
    // INT_MAX is nearer by one.
    EXPECT_EQ(NearestOf(-2147483647 - 1, 2147483647, 0), 2147483647);  // no overflow on the way
}

// Each axis rate is computed from the stored value over the hardware value; the expected numbers
// fit stored * 100 / hardware, truncated and capped at 32767.
TEST(DeviceEncoders, CalcCpiRates) {
    CPI_UNIT unit;
    const auto v = unit.view();
    v.setPassword(kCommandGuardWord);
    v.hwCpi(0).setX(1700);
    v.hwCpi(0).setY(1700);
    v.stCpi(0).setX(1600);
    v.stCpi(0).setY(800);
    v.hwCpi(1).setX(1700);  // Y hardware 0: no rate for either axis
    v.stCpi(1).setX(1600);
    v.stCpi(1).setY(1600);
    v.hwCpi(2).setX(1);
    v.hwCpi(2).setY(1);
    v.stCpi(2).setX(4000000000u);  // more than the 16-bit field holds
    v.stCpi(2).setY(300);
    for (std::size_t k = 3; k < 10; ++k) v.xyCpiRate(k).setX(55);  // stale: cleared
    const CPI_UNIT before = unit;
    CalcCpiRates(unit);
    // 1600 * 100 / 1700 = 94.1 and 800 * 100 / 1700 = 47.05, truncated to 94 and 47.
    EXPECT_EQ(v.xyCpiRate(0).x(), 94);
    EXPECT_EQ(v.xyCpiRate(0).y(), 47);
    EXPECT_EQ(v.xyCpiRate(1).x(), 0);
    EXPECT_EQ(v.xyCpiRate(1).y(), 0);
    // 4000000000 * 100 over hardware 1 is far above the cap, so X is 32767; 300 * 100 / 1 = 30000
    // fits.
    EXPECT_EQ(v.xyCpiRate(2).x(), 32767);
    EXPECT_EQ(v.xyCpiRate(2).y(), 30000);
    // Every byte before offset 198 matches the copy taken earlier, so only the rate table is
    // written.
    for (std::size_t k = 3; k < 10; ++k) EXPECT_EQ(v.xyCpiRate(k).x(), 0);
    // Only the rate table changes.
    EXPECT_TRUE(std::equal(unit.raw.begin(), unit.raw.begin() + 198, before.raw.begin()));
}

TEST(DeviceEncoders, LightRecordAndReportRate) {
    TLEDCONFIG led;
    led.view().setR(10);
    led.view().setG(20);
    led.view().setB(30);
    led.view().setBrightLevel(1);
    led.view().setBreathSpeed(2);
    led.view().setBreathSecond(3);
    // Colour bytes come out inverted and reordered G, B, R: 255-20, 255-30, 255-10 = 235, 225,
    // 245; brightness, speed and seconds pass through.
    EXPECT_EQ(EncodeLedRecord(led), (DeviceLedRecord{235, 225, 245, 1, 2, 3}));
    DeviceLedRecord out{};
    LedColorToDeviceOrder(1, 2, 3, led, out);
    // LedColorToDeviceOrder writes R, G, B = 1, 2, 3 in the same G, B, R order without inverting.
    EXPECT_EQ(out, (DeviceLedRecord{2, 3, 1, 1, 2, 3}));

    const struct {
        std::uint16_t hz;
        std::uint8_t code;
    } rates[] = {{125, 8}, {250, 4}, {500, 2}, {1000, 1}, {0, 8}, {333, 8}, {2000, 8}};
    for (const auto& r : rates) EXPECT_EQ(ReportRateToDeviceCode(r.hz), r.code) << r.hz;
    auto p = emptyProfile();
    p->view().configInfo().setReportRate(500);
    EXPECT_EQ(ReportRateToDeviceCode(*p), 2);
}

// The whole function record moves with the swap, including the macro name string.
TEST(DeviceEncoders, SwapButtonFunctions) {
    auto p = emptyProfile();
    for (std::size_t i = 0; i < kProfileButtons; ++i) p->view().configInfo().buttonFuncInfo(i).setItemId(static_cast<std::int32_t>(i));
    p->view().configInfo().buttonFuncInfo(0).macro().setSzMacroName(u"kept whole");
    EXPECT_TRUE(SwapButtonFunctions(*p, 0, 14));
    EXPECT_EQ(p->view().configInfo().buttonFuncInfo(0).itemId(), 14);
    EXPECT_EQ(p->view().configInfo().buttonFuncInfo(14).itemId(), 0);
    EXPECT_EQ(p->view().configInfo().buttonFuncInfo(14).macro().szMacroName(), QStringLiteral("kept whole"));
    const auto before = *p;
    // Indices outside 0..14 are rejected and leave the profile unchanged.
    EXPECT_FALSE(SwapButtonFunctions(*p, 3, 15));
    EXPECT_FALSE(SwapButtonFunctions(*p, -1, 4));
    EXPECT_TRUE(*p == before);
}

// The mouse's view: records 3 and 4 trade places, eight buttons, the eighth
// the mouse's own function; the other records and everything else in the
// profile as they were.
TEST(DeviceEncoders, TheMouseViewOfAProfile) {
    // Item ids 100+i and types i+1 make every moved record visible after ToDeviceView.
    auto p = emptyProfile();
    const auto c = p->view().configInfo();
    c.setButtonCount(5);
    for (std::size_t i = 0; i < kProfileButtons; ++i) {
        c.buttonFuncInfo(i).setItemId(static_cast<std::int32_t>(100 + i));
        c.buttonFuncInfo(i).setKind(ButtonKind::kPlain);
        c.buttonFuncInfo(i).setFunctionType(static_cast<std::int32_t>(i + 1));
    }
    c.ledConfig().setR(7);
    auto before = *p;
    ToDeviceView(*p);

    EXPECT_EQ(c.buttonCount(), 8);
    const std::int32_t itemIds[kProfileButtons] = {100, 101, 102, 104, 103, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114};
    // Index 7 has type 13 and kind kSensitivity; records 3 and 4 have traded item ids and types.
    const std::int32_t types[kProfileButtons] = {1, 2, 3, 5, 4, 6, 7, 13, 9, 10, 11, 12, 13, 14, 15};
    for (std::size_t i = 0; i < kProfileButtons; ++i) {
        EXPECT_EQ(c.buttonFuncInfo(i).itemId(), itemIds[i]) << i;
        EXPECT_EQ(c.buttonFuncInfo(i).functionType(), types[i]) << i;
        EXPECT_EQ(c.buttonFuncInfo(i).kind(), i == 7 ? ButtonKind::kSensitivity : ButtonKind::kPlain) << i;
    }
    // Nothing else moved: undo the three changes and the rest is the same.
    SwapButtonFunctions(*p, 3, 4);
    c.setButtonCount(5);
    c.buttonFuncInfo(7).setKind(ButtonKind::kPlain);
    c.buttonFuncInfo(7).setFunctionType(8);
    EXPECT_TRUE(*p == before);
}

// The default game profile as the mouse holds it, byte for byte.
TEST(DeviceEncoders, TheMouseViewOfTheDefaultGameProfile) {
    auto p = emptyProfile();
    defaults::writeDefaultGameProfile(p->view());
    // The stored default profile, after ToDeviceView, must encode to the same golden bytes as the
    // hand-built one.
    ToDeviceView(*p);
    DeviceButtonMap map;
    map.fill(0xEE);
    EXPECT_TRUE(EncodeButtonMap(*p, map).clean());
    DeviceButtonMap expected{};
    const std::uint8_t golden[] = {8, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0,
                                   9, 0, 0, 0, 10, 0, 0, 0, 13, 0, 0, 0};
    std::copy(std::begin(golden), std::end(golden), expected.begin());
    EXPECT_EQ(map, expected);
}

TEST(DeviceEncoders, KeyTableGetters) {
    const struct {
        int index;
        bool copied;
        std::uint16_t editKey, windowsModifier, windowsKey, media;
    } cases[] = {
        {0, true, 88, 1, 9, 205},  // Ctrl+X, Alt+Tab, play/pause
        {5, true, 78, 8, 76, 234},  // Ctrl+N, Win+L, volume down
        {6, true, 80, 0, 0, 226},   // Ctrl+P, -, mute
        {7, true, 83, 0, 0, 387},   // Ctrl+S, -, launch media select
        {49, true, 0, 0, 0, 0},
        {50, false, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA},
        {-1, false, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA},
    };
    // Indices 0..49 copy a table entry and return true; 50 and -1 return false and leave the 0xAA
    // fill untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        TCOMBOKEYINFO edit, windows;
        THID_CODE_INFO media;
        edit.raw.fill(0xAA);
        windows.raw.fill(0xAA);
        media.raw.fill(0xAA);
        EXPECT_EQ(GetEditHotKeyInfo(c.index, edit), c.copied);
        EXPECT_EQ(GetWindowsHotKeyInfo(c.index, windows), c.copied);
        EXPECT_EQ(GetMediaHidCodeInfo(c.index, media), c.copied);
        EXPECT_EQ(edit.view().nKeyValue1(), c.editKey);
        EXPECT_EQ(windows.view().nModifier(), c.windowsModifier);
        EXPECT_EQ(windows.view().nKeyValue1(), c.windowsKey);
        EXPECT_EQ(media.view().nKeyValue1(), c.media);
        if (c.copied) {
            // Edit hot keys carry the Ctrl modifier only when their key is non-zero; entry 49 is
            // all zero.
            EXPECT_EQ(edit.view().nModifier(), c.editKey ? ComboModifier::kCtrl : 0);
            EXPECT_EQ(edit.view().nKeyValue2(), 0);
            EXPECT_EQ(media.view().nKeyValue2(), 0);
            EXPECT_EQ(media.view().nModifier(), 0);
        }
    }
}

TEST(DeviceEncoders, LoadOtherConfig) {
    const QDir dir(px::testing::makeTempDir());
    QFile file(dir.filePath(QStringLiteral("config.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Keys under [HelpFiles] with an empty value are skipped, quotes around a value are removed,
    // and a repeated key keeps its first value.
    file.write("[otherconfig]\r\nNoLogo=1\r\n[HelpFiles]\r\n0409=Help\\en.chm\r\n0804=\r\n0404=\"tw.chm\"\r\n0409=second\r\n");
    file.close();

    TOtherConfig config;
    config.showNumLock = 5;
    config.helpFile = QStringList{QStringLiteral("stale=1")};
    LoadOtherConfig(config, file.fileName());
    EXPECT_EQ(config.nologo, 1);
    // The old help list is replaced, not appended to; showNumLock is absent from the file, so it
    // keeps 5.
    EXPECT_EQ(config.helpFile, (QStringList{QStringLiteral("0409=Help\\en.chm"), QStringLiteral("0404=tw.chm")}));
    EXPECT_EQ(config.showNumLock, 5);

    // A missing file still resets nologo and the help list.
    LoadOtherConfig(config, dir.filePath(QStringLiteral("missing.ini")));
    EXPECT_EQ(config.nologo, 0);
    EXPECT_TRUE(config.helpFile.isEmpty());
}
