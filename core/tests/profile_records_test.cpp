/*
 * Tests the byte layout and repair rules of three fixed-size records: the game profile
 * TMOUSEPROFILEINFO, the group record TProfileSettingGroup and the all-settings record
 * TALLGAMESINFO. The tests reach each record through views whose accessors read and write at fixed
 * offsets. They pin those offsets against known numbers and check that out-of-range array indexes
 * throw. They also check that copies, overlays, self-assignments and sub-record swaps keep every
 * byte. validate() is shown to clamp counts and indexes, reset bad names and storage flags, and
 * report through RecordRepairs whether anything changed or the record is unusable. Records are
 * built on the heap, and random fixed-seed bytes stand in for arbitrary stored images.
 */
#include "core/records/profile_records.h"

#include "core/tests/golden_offsets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using namespace px;
using px::testing::checkGoldenOffsets;
using px::testing::FieldCase;
using px::testing::putLE;

namespace {

// Stores each UTF-16 code unit of s as two little-endian bytes starting at off, so character i
// lands at off + 2 * i. No terminator is written, and the bytes after the text keep whatever the
// record already held.
template <std::size_t N>
void putWide(std::array<std::uint8_t, N>& raw, std::size_t off, std::u16string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) putLE(raw, off + 2 * i, s[i], 2);
}

// Fills every byte of a fresh record from a Mersenne Twister seeded with seed. Each byte keeps
// only the low 8 bits of one 32-bit draw, and the same seed always yields the same image, so
// failures can be reproduced.
template <class Record>
std::unique_ptr<Record> randomRecord(std::uint32_t seed) {
    auto r = std::make_unique<Record>();
    std::mt19937 gen(seed);
    for (auto& b : r->raw) b = static_cast<std::uint8_t>(gen());
    return r;
}

constexpr std::size_t kConfig = 860;  // TMOUSECONFIGINFO inside TMOUSEPROFILEINFO
// Start of the i-th button record inside the profile, with each button record taking 3772 bytes.
// For example, button(2) = 860 + 2 * 3772 = 8404.
constexpr std::size_t button(std::size_t i) { return kConfig + i * 3772; }

}  // namespace

// Each case gives a name, an offset in the whole profile, a width in bytes, a sample value, a
// getter and a setter. The getter and setter must work at exactly that offset.
TEST(ProfileRecords, GoldenOffsetsOfTheGameProfile) {
    // The offsets follow from the layout. The 15 button records end at kConfig + 56580 (15 *
    // 3772), followed by two vertical and then two horizontal wheel records at 64124. The macro
    // list at 86664 holds 21 records of 892 bytes (18732) before its count. The device list begins
    // 4 bytes after that count, at 105400, and holds 5 records (4460 bytes). OtherConfig's 24
    // bytes end at 109887, the last byte of the 109888-byte profile. HWVWheelValue is a signed
    // byte, hence the sample value -3.
    checkGoldenOffsets<TMOUSEPROFILEINFO>({
        {"FFileVersion", 0, 4, 259, [](auto v) { return v.profileHeader().fFileVersion(); },
         [](auto v, auto x) { v.profileHeader().setFFileVersion(x); }},
        {"FProfileSize", 56, 4, 109888, [](auto v) { return v.profileHeader().fProfileSize(); },
         [](auto v, auto x) { v.profileHeader().setFProfileSize(x); }},
        {"button 1 single key", button(0) + 2, 2, 65, [](auto v) { return v.configInfo().buttonFuncInfo(0).singleKey().nKeyValue1(); },
         [](auto v, auto x) { v.configInfo().buttonFuncInfo(0).singleKey().setNKeyValue1(x); }},
        {"button 7 extended flag", button(6) + 4, 2, 225,
         [](auto v) { return v.configInfo().buttonFuncInfo(6).singleKey().nKey1Extended(); },
         [](auto v, auto x) { v.configInfo().buttonFuncInfo(6).singleKey().setNKey1Extended(x); }},
        {"button 2 combo second key", button(1) + 6 + 4, 2, 88,
         [](auto v) { return v.configInfo().buttonFuncInfo(1).comboKey().nKeyValue2(); },
         [](auto v, auto x) { v.configInfo().buttonFuncInfo(1).comboKey().setNKeyValue2(x); }},
        {"button 2 combo modifier", button(1) + 14, 2, 2 | 8,
         [](auto v) { return v.configInfo().buttonFuncInfo(1).comboKey().nModifier(); },
         [](auto v, auto x) { v.configInfo().buttonFuncInfo(1).comboKey().setNModifier(x); }},
        {"button 5 HID code second usage", button(4) + 18, 2, 234,
         [](auto v) { return v.configInfo().buttonFuncInfo(4).hidCode().nKeyValue2(); },
         [](auto v, auto x) { v.configInfo().buttonFuncInfo(4).hidCode().setNKeyValue2(x); }},
        // The macro number of a macro button: offset 800 of its record.
        {"button 3 macro number", button(2) + 800, 2, 4, [](auto v) { return v.configInfo().buttonFuncInfo(2).macro().nMacroIndex(); },
         [](auto v, auto x) { v.configInfo().buttonFuncInfo(2).macro().setNMacroIndex(x); }},
        {"button 1 fire delay", button(0) + 918, 2, 500, [](auto v) { return v.configInfo().buttonFuncInfo(0).fireKey().delyValue(); },
         [](auto v, auto x) { v.configInfo().buttonFuncInfo(0).fireKey().setDelyValue(x); }},
        {"button 9 wheel parameter", button(8) + 924, 4, 0x55, [](auto v) { return v.configInfo().buttonFuncInfo(8).wheelParameter(); },
         [](auto v, auto x) { v.configInfo().buttonFuncInfo(8).setWheelParameter(x); }},
        {"button 10 raw parameter 3", button(9) + 3750, 1, 0x7A,
         [](auto v) { return v.configInfo().buttonFuncInfo(9).rawParameters()[2]; },
         [](auto v, auto x) { v.configInfo().buttonFuncInfo(9).rawParameters()[2] = static_cast<std::uint8_t>(x); }},
        {"button 4 button index", button(3) + 3752, 2, 3, [](auto v) { return v.configInfo().buttonFuncInfo(3).buttonIndex(); },
         [](auto v, auto x) { v.configInfo().buttonFuncInfo(3).setButtonIndex(x); }},
        {"button 6 function id", button(5) + 3754, 2, 30, [](auto v) { return v.configInfo().buttonFuncInfo(5).functionId(); },
         [](auto v, auto x) { v.configInfo().buttonFuncInfo(5).setFunctionId(x); }},
        {"button 6 kind", button(5) + 3756, 1, 4, [](auto v) { return v.configInfo().buttonFuncInfo(5).kind(); },
         [](auto v, auto x) { v.configInfo().buttonFuncInfo(5).setKind(x); }},
        {"button 4 function type", button(3) + 3760, 4, 17, [](auto v) { return v.configInfo().buttonFuncInfo(3).functionType(); },
         [](auto v, auto x) { v.configInfo().buttonFuncInfo(3).setFunctionType(x); }},
        {"button 15 item id", button(14) + 3764, 4, 1107, [](auto v) { return v.configInfo().buttonFuncInfo(14).itemId(); },
         [](auto v, auto x) { v.configInfo().buttonFuncInfo(14).setItemId(x); }},
        {"wheel down function id", kConfig + 56580 + 3772 + 3754, 2, 1,
         [](auto v) { return v.configInfo().vWheelButtonFuncInfo(1).functionId(); },
         [](auto v, auto x) { v.configInfo().vWheelButtonFuncInfo(1).setFunctionId(x); }},
        {"horizontal wheel 0 kind", kConfig + 64124 + 3756, 1, 1, [](auto v) { return v.configInfo().hWheelButtonFuncInfo(0).kind(); },
         [](auto v, auto x) { v.configInfo().hWheelButtonFuncInfo(0).setKind(x); }},
        {"VWheelSpeed", kConfig + 71672, 2, 20, [](auto v) { return v.configInfo().vWheelSpeed(); },
         [](auto v, auto x) { v.configInfo().setVWheelSpeed(x); }},
        {"HWVWheelValue", kConfig + 71676, 1, -3, [](auto v) { return v.configInfo().hwvWheelValue(); },
         [](auto v, auto x) { v.configInfo().setHwvWheelValue(x); }},
        {"WheelLedOnOff", kConfig + 71677, 1, 1, [](auto v) { return v.configInfo().wheelLedOnOff(); },
         [](auto v, auto x) { v.configInfo().setWheelLedOnOff(x); }},
        {"DoubleClickSpeed", kConfig + 71678, 2, 550, [](auto v) { return v.configInfo().doubleClickSpeed(); },
         [](auto v, auto x) { v.configInfo().setDoubleClickSpeed(x); }},
        {"PointerSpeed", kConfig + 71680, 2, 10, [](auto v) { return v.configInfo().pointerSpeed(); },
         [](auto v, auto x) { v.configInfo().setPointerSpeed(x); }},
        {"PointerAcceleration", kConfig + 71682, 2, 2, [](auto v) { return v.configInfo().pointerAcceleration(); },
         [](auto v, auto x) { v.configInfo().setPointerAcceleration(x); }},
        {"ReportRate", kConfig + 71686, 2, 1000, [](auto v) { return v.configInfo().reportRate(); },
         [](auto v, auto x) { v.configInfo().setReportRate(x); }},
        {"CurrentCPIIndex", kConfig + 71688, 4, 3, [](auto v) { return v.configInfo().currentCPIIndex(); },
         [](auto v, auto x) { v.configInfo().setCurrentCPIIndex(x); }},
        {"UseDiffentXY[10]", kConfig + 71700 + 20, 2, 1, [](auto v) { return v.configInfo().useDiffentXY(10); },
         [](auto v, auto x) { v.configInfo().setUseDiffentXY(10, x); }},
        {"CPIState[2].X", kConfig + 71724 + 12, 2, 1600, [](auto v) { return v.configInfo().cpiState(2).x(); },
         [](auto v, auto x) { v.configInfo().cpiState(2).setX(x); }},
        {"CPIState[9].enabled", kConfig + 71724 + 54 + 4, 2, 1, [](auto v) { return v.configInfo().cpiState(9).enabled(); },
         [](auto v, auto x) { v.configInfo().cpiState(9).setEnabled(x); }},
        {"HWCPIState[3].Y", kConfig + 71790 + 18 + 2, 2, 3400, [](auto v) { return v.configInfo().hwCPIState(3).y(); },
         [](auto v, auto x) { v.configInfo().hwCPIState(3).setY(x); }},
        {"CPILevel", kConfig + 71856, 2, 4, [](auto v) { return v.configInfo().cpiLevel(); },
         [](auto v, auto x) { v.configInfo().setCPILevel(x); }},
        {"LEDConfig.R", kConfig + 82120, 1, 0xF0, [](auto v) { return v.configInfo().ledConfig().r(); },
         [](auto v, auto x) { v.configInfo().ledConfig().setR(x); }},
        {"LEDConfig.B", kConfig + 82122, 1, 255, [](auto v) { return v.configInfo().ledConfig().b(); },
         [](auto v, auto x) { v.configInfo().ledConfig().setB(x); }},
        {"LEDConfig.BREATH_SECOND", kConfig + 82125, 1, 7, [](auto v) { return v.configInfo().ledConfig().breathSecond(); },
         [](auto v, auto x) { v.configInfo().ledConfig().setBreathSecond(x); }},
        {"Sensorlift", kConfig + 82126, 1, 2, [](auto v) { return v.configInfo().sensorlift().sensorLift(); },
         [](auto v, auto x) { v.configInfo().sensorlift().setSensorLift(x); }},
        {"ButtonCount", kConfig + 82128, 4, 7, [](auto v) { return v.configInfo().buttonCount(); },
         [](auto v, auto x) { v.configInfo().setButtonCount(x); }},
        {"ApplyCPISettingEachProfile", kConfig + 84184, 4, 1, [](auto v) { return v.configInfo().applyCPISettingEachProfile(); },
         [](auto v, auto x) { v.configInfo().setApplyCPISettingEachProfile(x); }},
        {"ApplyDiffirentXY", kConfig + 84192, 4, 1, [](auto v) { return v.configInfo().applyDiffirentXY(); },
         [](auto v, auto x) { v.configInfo().setApplyDiffirentXY(x); }},
        {"FireKeySpeed", kConfig + 84196, 4, 10, [](auto v) { return v.configInfo().fireKeySpeed(); },
         [](auto v, auto x) { v.configInfo().setFireKeySpeed(x); }},
        {"FireKeyCount", kConfig + 84200, 4, 2, [](auto v) { return v.configInfo().fireKeyCount(); },
         [](auto v, auto x) { v.configInfo().setFireKeyCount(x); }},
        {"macro list count", 86664 + 18732, 2, 20, [](auto v) { return v.macroKeyInfoList().nMacroInfoCount(); },
         [](auto v, auto x) { v.macroKeyInfoList().setNMacroInfoCount(x); }},
        {"macro 20 loop count", 86664 + 20 * 892 + 774, 2, 2,
         [](auto v) { return v.macroKeyInfoList().macroInfos(20).nLoopCount(); },
         [](auto v, auto x) { v.macroKeyInfoList().macroInfos(20).setNLoopCount(x); }},
        {"macro 1 action 127 value 2", 86664 + 892 + 127 * 6 + 5, 1, 1,
         [](auto v) { return v.macroKeyInfoList().macroInfos(1).macroList(127).value2(); },
         [](auto v, auto x) { v.macroKeyInfoList().macroInfos(1).macroList(127).setValue2(x); }},
        {"device macro list count", 105400 + 4460, 2, 5, [](auto v) { return v.macroInfoToDevice().nMacroInfoCount(); },
         [](auto v, auto x) { v.macroInfoToDevice().setNMacroInfoCount(x); }},
        {"OtherConfig last byte", 109887, 1, 0x99, [](auto v) { return v.otherConfig()[23]; },
         [](auto v, auto x) { v.otherConfig()[23] = static_cast<std::uint8_t>(x); }},
    });
}

// The group record holds CurrentProfileGroup at 0 and two group profile indexes at 4 and 8. Five
// 6190-byte entries follow from 12, each with a one-byte storage flag at 6188.
TEST(ProfileRecords, GoldenOffsetsOfTheGroupAndAllSettingsRecords) {
    checkGoldenOffsets<TProfileSettingGroup>({
        {"CurrentProfileGroup", 0, 4, 1, [](auto v) { return v.currentProfileGroup(); },
         [](auto v, auto x) { v.setCurrentProfileGroup(x); }},
        {"ProfileIndexOfProfileGroup[1]", 8, 4, 4, [](auto v) { return v.profileIndexOfProfileGroup(1); },
         [](auto v, auto x) { v.setProfileIndexOfProfileGroup(1, x); }},
        {"entry 0 leading word", 12, 2, 1, [](auto v) { return v.profileSettingList(0).leadingWord(); },
         [](auto v, auto x) { v.profileSettingList(0).setLeadingWord(x); }},
        {"entry 4 storage flag", 12 + 4 * 6190 + 6188, 1, 1, [](auto v) { return v.profileSettingList(4).storageFlag(); },
         [](auto v, auto x) { v.profileSettingList(4).setStorageFlag(x); }},
    });
    // In the all-settings record the entries start at 0. Five of them fill 30950 bytes, and
    // CurrentGame sits at 30952 with CurrentLanguage right after it.
    checkGoldenOffsets<TALLGAMESINFO>({
        {"entry 0 leading word", 0, 2, 1, [](auto v) { return v.allgameset(0).leadingWord(); },
         [](auto v, auto x) { v.allgameset(0).setLeadingWord(x); }},
        {"entry 3 storage flag", 3 * 6190 + 6188, 1, 1, [](auto v) { return v.allgameset(3).storageFlag(); },
         [](auto v, auto x) { v.allgameset(3).setStorageFlag(x); }},
        {"CurrentGame", 30952, 4, 4, [](auto v) { return v.currentGame(); }, [](auto v, auto x) { v.setCurrentGame(x); }},
        {"CurrentLanguage", 30956, 4, 2, [](auto v) { return v.currentLanguage(); },
         [](auto v, auto x) { v.setCurrentLanguage(x); }},
    });
}

// The wide text fields of an entry lie end to end. After the 2-byte leading word, FilePath takes
// 1024 characters (2048 bytes) up to 2050, KeyPath takes the next 2048 bytes up to 4098, and
// FileName takes 21 characters (42 bytes) up to 4140. MacroPath then runs to 6188, where the
// storage flag sits.
TEST(ProfileRecords, TextFieldsAtTheirOffsets) {
    struct Case {
        const char* name;
        std::size_t offset;  // inside TProfileSettingGroup, entry 2
        std::function<QString(ProfileSettingEntryView<const std::uint8_t>)> get;
        // The setter takes a writable view and returns false when the text does not fit.
        std::function<bool(ProfileSettingEntryView<std::uint8_t>, QStringView)> set;
        // Capacity of the field in UTF-16 characters, terminator included.
        std::size_t chars;
    };
    // Entry 2 starts after the 12-byte header and two 6190-byte entries, at byte 12392.
    constexpr std::size_t entry2 = 12 + 2 * 6190;
    const std::vector<Case> cases = {
        {"FilePath", entry2 + 2, [](auto e) { return e.filePath(); }, [](auto e, QStringView s) { return e.setFilePath(s); }, 1024},
        {"KeyPath", entry2 + 2050, [](auto e) { return e.keyPath(); }, [](auto e, QStringView s) { return e.setKeyPath(s); }, 1024},
        {"FileName", entry2 + 4098, [](auto e) { return e.fileName(); }, [](auto e, QStringView s) { return e.setFileName(s); }, 21},
        {"MacroPath", entry2 + 4140, [](auto e) { return e.macroPath(); }, [](auto e, QStringView s) { return e.setMacroPath(s); }, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto planted = std::make_unique<TProfileSettingGroup>();
        // Plants the text as raw bytes, so the getter is tested independently of the setter.
        putWide(planted->raw, c.offset, u"Profile3.pfd");
        EXPECT_EQ(c.get(std::as_const(*planted).view().profileSettingList(2)), QStringLiteral("Profile3.pfd"));

        auto written = std::make_unique<TProfileSettingGroup>();
        ASSERT_TRUE(c.set(written->view().profileSettingList(2), u"Profile3.pfd"));
        // The setter must produce exactly the bytes that planting produced in a fresh record, so
        // it writes nothing beyond the text and its terminator position.
        EXPECT_TRUE(*written == *planted);

        // The longest text that fits leaves one character for the terminator;
        // a longer one is refused and the field stays as it was.
        EXPECT_TRUE(c.set(written->view().profileSettingList(2), QString(int(c.chars - 1), u'q')));
        // Snapshot taken before the refused write, so the comparison below proves a refusal leaves
        // the field untouched.
        const auto before = *written;
        // For FileName this writes 21 characters, which leaves no room for the terminator. 20
        // characters were accepted just above.
        EXPECT_FALSE(c.set(written->view().profileSettingList(2), QString(int(c.chars), u'q')));
        EXPECT_TRUE(*written == before);
    }
}

// Each index is one past the last valid one. The valid ranges are 15 buttons, 2 vertical wheel
// records, 11 CPI states, 11 UseDiffentXY values, 5 entries and 2 group profile indexes.
TEST(ProfileRecords, ArrayIndexesAreChecked) {
    auto p = std::make_unique<TMOUSEPROFILEINFO>();
    const auto config = p->view().configInfo();
    EXPECT_THROW(config.buttonFuncInfo(15), std::out_of_range);
    EXPECT_THROW(config.vWheelButtonFuncInfo(2), std::out_of_range);
    EXPECT_THROW(config.cpiState(11), std::out_of_range);
    EXPECT_THROW(config.useDiffentXY(11), std::out_of_range);
    auto g = std::make_unique<TProfileSettingGroup>();
    EXPECT_THROW(g->view().profileSettingList(5), std::out_of_range);
    EXPECT_THROW(g->view().profileIndexOfProfileGroup(2), std::out_of_range);
}

// A profile is carried whole: copying it, re-reading it from its stored bytes
// and writing back every value it already holds changes none of its 109888
// bytes, reserved fields and bytes after terminators included.
TEST(ProfileRecords, ProfileRoundTripKeepsEveryByte) {
    const auto original = randomRecord<TMOUSEPROFILEINFO>(1);
    auto copy = std::make_unique<TMOUSEPROFILEINFO>(*original);
    auto reread = std::make_unique<TMOUSEPROFILEINFO>();
    // overlay returns how many bytes it copied, which is the full kSize when the image is a whole
    // profile.
    EXPECT_EQ(reread->overlay(original->bytes()), TMOUSEPROFILEINFO::kSize);
    EXPECT_TRUE(*reread == *original);

    // Writing every field back with the value it already holds must change no byte, including the
    // bits a setter does not own.
    const auto c = copy->view().configInfo();
    for (std::size_t i = 0; i < kProfileButtons; ++i) {
        const auto b = c.buttonFuncInfo(i);
        b.setKind(b.kind());
        b.setFunctionType(b.functionType());
        b.singleKey().setNKeyValue1(b.singleKey().nKeyValue1());
    }
    c.setCurrentCPIIndex(c.currentCPIIndex());
    c.ledConfig().setB(c.ledConfig().b());
    // A short text written into a field keeps whatever followed the old
    // terminator.
    const auto macro0 = copy->view().macroKeyInfoList().macroInfos(0);
    // Copies macro 0's whole record before the rename, both as the expected tail and as the image
    // used to restore it afterwards.
    const auto tail = TMACROKEYINFO::fromBytes(macro0.bytes());
    ASSERT_TRUE(macro0.setSzMacroName(QStringLiteral("ab")));
    // The name field starts at 780. "ab" plus its terminator takes 3 characters (6 bytes), so
    // every byte from 786 up to 880 must still hold the old value.
    for (std::size_t i = 780 + 6; i < 880; ++i) EXPECT_EQ(macro0.bytes()[i], tail.raw[i]);
    // Restores the macro record so that the whole-profile comparison below covers all the earlier
    // self-assignments.
    macro0.assign(tail.bytes());
    EXPECT_TRUE(*copy == *original);
}

// An image shorter than the record overwrites only its own length, here 10 bytes. The rest of the
// random image must remain exactly as it was.
TEST(ProfileRecords, ShortStoredImageLeavesTheTail) {
    auto p = randomRecord<TMOUSEPROFILEINFO>(2);
    const auto before = *p;
    const std::array<std::uint8_t, 10> stored{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(p->overlay(stored), 10u);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(p->raw[i], stored[i]);
    for (std::size_t i = 10; i < TMOUSEPROFILEINFO::kSize; ++i) ASSERT_EQ(p->raw[i], before.raw[i]);
}

TEST(ProfileRecords, SwappedButtonRecordsMoveWhole) {
    auto p = randomRecord<TMOUSEPROFILEINFO>(3);
    const auto c = p->view().configInfo();
    // Both records are copied out before either is overwritten. Assigning record 3 first would
    // otherwise destroy the source of the second assignment.
    const auto r3 = TBUTTONFUNCINFO::fromBytes(c.buttonFuncInfo(3).bytes());
    const auto r4 = TBUTTONFUNCINFO::fromBytes(c.buttonFuncInfo(4).bytes());
    c.buttonFuncInfo(3).assign(r4.bytes());
    c.buttonFuncInfo(4).assign(r3.bytes());
    EXPECT_TRUE(TBUTTONFUNCINFO::fromBytes(c.buttonFuncInfo(3).bytes()) == r4);
    EXPECT_TRUE(TBUTTONFUNCINFO::fromBytes(c.buttonFuncInfo(4).bytes()) == r3);
}

// Each case plants one out-of-range value in a fresh profile and checks its repaired value. Counts
// and indexes are clamped to the nearest bound: ButtonCount to 0..15, CurrentCPIIndex to 0..9,
// CPILevel to at most 10, and a macro button's list count to 0..128.
TEST(ProfileRecords, ValidateProfileClampsCountsAndIndexes) {
    struct Case {
        const char* name;
        std::function<void(MouseConfigInfoView<std::uint8_t>)> plant;
        std::function<bool(MouseConfigInfoView<const std::uint8_t>)> check;
    };
    const std::vector<Case> cases = {
        {"ButtonCount 16", [](auto c) { c.setButtonCount(16); }, [](auto c) { return c.buttonCount() == 15; }},
        {"ButtonCount -1", [](auto c) { c.setButtonCount(-1); }, [](auto c) { return c.buttonCount() == 0; }},
        {"CurrentCPIIndex 10", [](auto c) { c.setCurrentCPIIndex(10); }, [](auto c) { return c.currentCPIIndex() == 9; }},
        {"CurrentCPIIndex -5", [](auto c) { c.setCurrentCPIIndex(-5); }, [](auto c) { return c.currentCPIIndex() == 0; }},
        {"CPILevel 300", [](auto c) { c.setCPILevel(300); }, [](auto c) { return c.cpiLevel() == 10; }},
        {"macro copy of button 2", [](auto c) {
             c.buttonFuncInfo(1).setKind(ButtonKind::kMacro);
             c.buttonFuncInfo(1).macro().setMacroListCount(1000);
         },
         [](auto c) { return c.buttonFuncInfo(1).macro().macroListCount() == 128; }},
        {"macro copy of the wheel", [](auto c) {
             c.vWheelButtonFuncInfo(0).setKind(ButtonKind::kMacro);
             c.vWheelButtonFuncInfo(0).macro().setMacroListCount(-1);
         },
         [](auto c) { return c.vWheelButtonFuncInfo(0).macro().macroListCount() == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = std::make_unique<TMOUSEPROFILEINFO>();
        c.plant(p->view().configInfo());
        // validate repairs the record in place, and the result is not clean because something was
        // changed.
        EXPECT_FALSE(validate(*p).clean());
        // The repaired value is read through a const view, so the check cannot itself write to the
        // record.
        EXPECT_TRUE(c.check(std::as_const(*p).view().configInfo()));
    }

    // The macro list of the profile is validated too.
    auto p = std::make_unique<TMOUSEPROFILEINFO>();
    p->view().macroKeyInfoList().setNMacroInfoCount(40);
    EXPECT_FALSE(validate(*p).clean());
    // Forty macros are clamped to the 21 macro records the profile holds.
    EXPECT_EQ(p->view().macroKeyInfoList().nMacroInfoCount(), 21);

    // Stale macro bytes behind another kind are nobody's business.
    auto stale = std::make_unique<TMOUSEPROFILEINFO>();
    stale->view().configInfo().buttonFuncInfo(0).setKind(ButtonKind::kKeyCombination);
    stale->view().configInfo().buttonFuncInfo(0).macro().setMacroListCount(1000);
    // A button's macro fields are checked only when its kind is kMacro. Here the kind is a key
    // combination, so the count of 1000 is neither reported nor changed.
    EXPECT_TRUE(validate(*stale).clean());
    EXPECT_EQ(stale->view().configInfo().buttonFuncInfo(0).macro().macroListCount(), 1000);
}

// Whatever a stored record holds, after validation every count and index is
// in range, a second validation finds nothing more, and the fields that need
// no repair keep their bytes.
TEST(ProfileRecords, ValidationOfArbitraryBytesIsCompleteAndStable) {
    // Four fixed seeds give four reproducible arbitrary images.
    for (std::uint32_t seed = 10; seed < 14; ++seed) {
        SCOPED_TRACE(seed);
        auto p = randomRecord<TMOUSEPROFILEINFO>(seed);
        const auto before = *p;
        validate(*p);
        const auto c = std::as_const(*p).view().configInfo();
        EXPECT_GE(c.buttonCount(), 0);
        EXPECT_LE(c.buttonCount(), 15);
        EXPECT_GE(c.currentCPIIndex(), 0);
        EXPECT_LE(c.currentCPIIndex(), 9);
        EXPECT_LE(c.cpiLevel(), 10);
        EXPECT_LE(p->view().macroKeyInfoList().nMacroInfoCount(), 21);
        // A second pass must find nothing to repair, which shows that one validation always leaves
        // a record in range.
        EXPECT_TRUE(validate(*p).clean());
        // Fields without range rules, such as the file version and the application list, must keep
        // their random bytes.
        EXPECT_EQ(p->view().profileHeader().fFileVersion(), before.view().profileHeader().fFileVersion());
        EXPECT_TRUE(std::equal(c.applicationList().begin(), c.applicationList().end(),
                               before.view().configInfo().applicationList().begin()));

        // For the group and all-settings records, only the stability of repeated validation is
        // checked.
        auto g = randomRecord<TProfileSettingGroup>(seed);
        validate(*g);
        EXPECT_TRUE(validate(*g).clean());
        auto a = randomRecord<TALLGAMESINFO>(seed);
        validate(*a);
        EXPECT_TRUE(validate(*a).clean());
    }
}

TEST(ProfileRecords, ValidateGroupRecord) {
    auto g = std::make_unique<TProfileSettingGroup>();
    const auto v = g->view();
    for (std::size_t i = 0; i < kGameProfiles; ++i) {
        // Builds a record that passes validation: default file names, file storage in every entry
        // and registry storage in entry 0.
        ASSERT_TRUE(v.profileSettingList(i).setFileName(defaultProfileFileName(i)));
        v.profileSettingList(i).setStorageFlag(StorageFlag::kFile);
    }
    v.profileSettingList(0).setStorageFlag(StorageFlag::kRegistry);
    const auto sound = *g;
    EXPECT_TRUE(validate(*g).clean());
    // Validating a sound record must leave every byte unchanged, not merely report clean.
    EXPECT_TRUE(*g == sound);

    struct Case {
        const char* name;
        std::function<void(ProfileSettingGroupView<std::uint8_t>)> plant;
        std::function<bool(ProfileSettingGroupView<const std::uint8_t>)> check;
    };
    const std::vector<Case> cases = {
        {"mode 2", [](auto r) { r.setCurrentProfileGroup(2); }, [](auto r) { return r.currentProfileGroup() == 1; }},
        {"mode -1", [](auto r) { r.setCurrentProfileGroup(-1); }, [](auto r) { return r.currentProfileGroup() == 0; }},
        {"profile of mode 0 is 5", [](auto r) { r.setProfileIndexOfProfileGroup(0, 5); },
         [](auto r) { return r.profileIndexOfProfileGroup(0) == 4; }},
        {"profile of mode 1 is -3", [](auto r) { r.setProfileIndexOfProfileGroup(1, -3); },
         [](auto r) { return r.profileIndexOfProfileGroup(1) == 0; }},
        {"storage flag 2", [](auto r) { r.profileSettingList(3).setStorageFlag(2); },
         [](auto r) { return r.profileSettingList(3).storageFlag() == StorageFlag::kFile; }},
        {"file name climbing out", [](auto r) { r.profileSettingList(1).setFileName(u"../../x.pfd"); },
         [](auto r) { return r.profileSettingList(1).fileName() == QStringLiteral("Profile2.pfd"); }},
        {"file name with backslash", [](auto r) { r.profileSettingList(4).setFileName(u"a\\b.pfd"); },
         [](auto r) { return r.profileSettingList(4).fileName() == QStringLiteral("Profile5.pfd"); }},
        {"empty file name", [](auto r) { r.profileSettingList(2).setFileName(u""); },
         [](auto r) { return r.profileSettingList(2).fileName() == QStringLiteral("Profile3.pfd"); }},
        {"unterminated macro path", [](auto r) {
             // Fills all 2048 bytes of MacroPath with no zero character. Validation must truncate
             // the path to 1023 characters to make room for a terminator.
             for (std::size_t i = 0; i < 2048; ++i) r.profileSettingList(0).bytes()[4140 + i] = 'm';
         },
         [](auto r) { return r.profileSettingList(0).macroPath().size() == 1023; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *g = sound;
        c.plant(g->view());
        EXPECT_FALSE(validate(*g).clean());
        EXPECT_TRUE(c.check(std::as_const(*g).view()));
        // After the repair a second validation must find nothing left.
        EXPECT_TRUE(validate(*g).clean());
    }
}

// Names a user can give a profile's file are names; what random bytes make
// of the field is damage, and makes the whole group record unusable.
TEST(ProfileRecords, AGroupRecordWithANameNoProgramWritesIsUnusable) {
    // Names that are letters from any script pass validation. Private-use, control, noncharacter,
    // unassigned and lone-surrogate code units make the record unusable.
    struct Case {
        const char16_t* name;
        bool usable;
    };
    const Case cases[] = {
        {u"Profile1.pfd", true},
        {u"My game 2.pfd", true},
        {u"\u914D\u7F6E\u4E00.pfd", true},  // a Chinese name
        {u"Caf\u00E9", true},
        {u"\uE123\uE456.pfd", false},         // private use
        {u"a\u0007b", false},                  // a control character
        {u"x\uFFFF", false},                   // a noncharacter
        {u"x\u0378y", false},                  // unassigned
        {u"\xD800x", false},                   // half a surrogate pair
    };
    for (const Case& c : cases) {
        // Builds the QString from UTF-16 without conversion, so a lone surrogate reaches the
        // record exactly as written.
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        auto g = std::make_unique<TProfileSettingGroup>();
        // All five entries get default names first, so only entry 2 can cause a repair.
        for (std::size_t i = 0; i < kGameProfiles; ++i) ASSERT_TRUE(g->view().profileSettingList(i).setFileName(defaultProfileFileName(i)));
        // The setter accepts every one of these names; judging them is left to validate.
        ASSERT_TRUE(g->view().profileSettingList(2).setFileName(name));
        const RecordRepairs repairs = validate(*g);
        EXPECT_EQ(repairs.unusable, !c.usable);
        EXPECT_EQ(repairs.clean(), c.usable);
        // An unusable name is replaced with the entry's default name, while an accepted name is
        // kept unchanged.
        EXPECT_EQ(g->view().profileSettingList(2).fileName(), c.usable ? name : defaultProfileFileName(2));
    }
}

TEST(ProfileRecords, ValidateAllSettingsRecord) {
    struct Case {
        std::int32_t game, language, expectedGame, expectedLanguage;
        bool repaired;
    };
    // Games run 0..4 and languages 0..2. A game out of range is clamped to the nearest bound (5
    // becomes 4, -1 becomes 0). A language out of range always becomes 0, even 3 or 7.
    for (const Case c : {Case{4, 2, 4, 2, false}, Case{5, 3, 4, 0, true}, Case{-1, -1, 0, 0, true}, Case{0, 1, 0, 1, false},
                         Case{0, 7, 0, 0, true}}) {
        SCOPED_TRACE(::testing::Message() << c.game << "/" << c.language);
        auto a = std::make_unique<TALLGAMESINFO>();
        a->view().setCurrentGame(c.game);
        a->view().setCurrentLanguage(c.language);
        EXPECT_EQ(!validate(*a).clean(), c.repaired);
        EXPECT_EQ(a->view().currentGame(), c.expectedGame);
        EXPECT_EQ(a->view().currentLanguage(), c.expectedLanguage);
    }
    // Only the defaults write these entries and their names stay empty: the
    // name rule of the group record does not apply to them.
    auto a = std::make_unique<TALLGAMESINFO>();
    // A storage flag of 9 is reset to kFile, while the entry's empty file name is left empty
    // instead of being given a default name.
    a->view().allgameset(1).setStorageFlag(9);
    EXPECT_FALSE(validate(*a).clean());
    EXPECT_EQ(a->view().allgameset(1).storageFlag(), StorageFlag::kFile);
    EXPECT_EQ(a->view().allgameset(1).fileName(), QString());
}
