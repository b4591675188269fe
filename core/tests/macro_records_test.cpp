/*
 * Checks the macro and CPI record types at the byte level. Each record's accessors must read and
 * write fixed offsets, array indexes must throw `std::out_of_range` when out of bounds, and the
 * macro name must stay inside its 50 characters. Views must work on a record nested inside a
 * bigger image. `validate` must clamp counts and rewrite unsafe names, and `isSafeFileName` must
 * reject empty, dot-only and separator-holding names. The offsets here are worked out from entry
 * sizes, so a change to any record's size shifts every case after it.
 */
#include "core/records/macro_records.h"

#include "core/tests/golden_offsets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

using namespace px;
using px::testing::checkGoldenOffsets;
using px::testing::FieldCase;

// Macro entries are 6 bytes each, so entry 1's key state sits at 6 + 2 = 8, and 128 entries end at
// 128 * 6 = 768, where `MacroListCount` begins. The delay at entry offset 4 spans the same two
// bytes as value1 and value2. The name fills 780 to 879 as 50 two-byte characters, which puts
// `Version` at 880.
TEST(MacroRecords, GoldenOffsetsOfTheMacro) {
    using R = TMACROKEYINFO;
    checkGoldenOffsets<R>({
        {"MacroList[0].nKeyType", 0, 2, 4, [](auto v) { return v.macroList(0).nKeyType(); },
         [](auto v, auto x) { v.macroList(0).setNKeyType(x); }},
        {"MacroList[1].nKeyState", 6 + 2, 2, 1, [](auto v) { return v.macroList(1).nKeyState(); },
         [](auto v, auto x) { v.macroList(1).setNKeyState(x); }},
        {"MacroList[127].value1", 127 * 6 + 4, 1, 0xA7, [](auto v) { return v.macroList(127).value1(); },
         [](auto v, auto x) { v.macroList(127).setValue1(x); }},
        {"MacroList[64].value2", 64 * 6 + 5, 1, 0x81, [](auto v) { return v.macroList(64).value2(); },
         [](auto v, auto x) { v.macroList(64).setValue2(x); }},
        {"MacroList[3] delay", 3 * 6 + 4, 2, 65535, [](auto v) { return v.macroList(3).delay(); },
         [](auto v, auto x) { v.macroList(3).setDelay(x); }},
        {"MacroListCount", 768, 4, 128, [](auto v) { return v.macroListCount(); },
         [](auto v, auto x) { v.setMacroListCount(x); }},
        {"nAutoAddDelay", 772, 2, 1, [](auto v) { return v.nAutoAddDelay(); }, [](auto v, auto x) { v.setNAutoAddDelay(x); }},
        {"nLoopCount", 774, 2, 0x1234, [](auto v) { return v.nLoopCount(); }, [](auto v, auto x) { v.setNLoopCount(x); }},
        {"nMacroIndex", 776, 2, 20, [](auto v) { return v.nMacroIndex(); }, [](auto v, auto x) { v.setNMacroIndex(x); }},
        {"MacroUse", 778, 1, 0xEE, [](auto v) { return v.macroUse(); }, [](auto v, auto x) { v.setMacroUse(x); }},
        {"Version", 880, 4, 259, [](auto v) { return v.version(); }, [](auto v, auto x) { v.setVersion(x); }},
        {"HaveErrors", 884, 4, 1, [](auto v) { return v.haveErrors(); }, [](auto v, auto x) { v.setHaveErrors(x); }},
        {"ErrorCount", 888, 4, -7, [](auto v) { return v.errorCount(); }, [](auto v, auto x) { v.setErrorCount(x); }},
    });
}

// `HWCpi` starts at 18 with 9-byte levels (enabled, then X and Y of 4 bytes each), so level 9's Y
// is at 18 + 81 + 5 = 104. Ten levels end at 108, where `STCpi` starts. Another 90 bytes bring
// `XYCpiRate` to 198, whose entries are 4 bytes (two 2-byte values), so entry 9's Y is at 198 + 36
// + 2.
TEST(MacroRecords, GoldenOffsetsOfTheCpiUnit) {
    using R = CPI_UNIT;
    checkGoldenOffsets<R>({
        {"password", 0, 2, kCommandGuardWord, [](auto v) { return v.password(); }, [](auto v, auto x) { v.setPassword(x); }},
        {"NeedApplyNewCPI", 2, 2, 1, [](auto v) { return v.needApplyNewCPI(); }, [](auto v, auto x) { v.setNeedApplyNewCPI(x); }},
        {"ReportLength", 4, 2, 8, [](auto v) { return v.reportLength(); }, [](auto v, auto x) { v.setReportLength(x); }},
        {"X_LowByte", 6, 1, 2, [](auto v) { return v.xLowByte(); }, [](auto v, auto x) { v.setXLowByte(x); }},
        {"X_HighByte", 7, 1, 3, [](auto v) { return v.xHighByte(); }, [](auto v, auto x) { v.setXHighByte(x); }},
        {"Y_LowByte", 8, 1, 4, [](auto v) { return v.yLowByte(); }, [](auto v, auto x) { v.setYLowByte(x); }},
        {"Y_HighByte", 9, 1, 5, [](auto v) { return v.yHighByte(); }, [](auto v, auto x) { v.setYHighByte(x); }},
        {"X_Counter", 10, 2, -2, [](auto v) { return v.xCounter(); }, [](auto v, auto x) { v.setXCounter(x); }},
        {"Y_Counter", 12, 2, -3, [](auto v) { return v.yCounter(); }, [](auto v, auto x) { v.setYCounter(x); }},
        {"CpiCount", 14, 2, 9, [](auto v) { return v.cpiCount(); }, [](auto v, auto x) { v.setCpiCount(x); }},
        {"CurrentCpi", 16, 2, 3, [](auto v) { return v.currentCpi(); }, [](auto v, auto x) { v.setCurrentCpi(x); }},
        {"HWCpi[0].enabled", 18, 1, 1, [](auto v) { return v.hwCpi(0).enabled(); }, [](auto v, auto x) { v.hwCpi(0).setEnabled(x); }},
        // Level entries are 9 bytes apart: HWCpi[1] starts at 27, its X at 28.
        {"HWCpi[1].enabled", 27, 1, 1, [](auto v) { return v.hwCpi(1).enabled(); }, [](auto v, auto x) { v.hwCpi(1).setEnabled(x); }},
        {"HWCpi[1].X", 28, 4, 1700, [](auto v) { return v.hwCpi(1).x(); }, [](auto v, auto x) { v.hwCpi(1).setX(x); }},
        {"HWCpi[9].Y", 18 + 81 + 5, 4, 0x01020304, [](auto v) { return v.hwCpi(9).y(); }, [](auto v, auto x) { v.hwCpi(9).setY(x); }},
        {"STCpi[0].X", 109, 4, 1600, [](auto v) { return v.stCpi(0).x(); }, [](auto v, auto x) { v.stCpi(0).setX(x); }},
        {"STCpi[9].enabled", 108 + 81, 1, 1, [](auto v) { return v.stCpi(9).enabled(); }, [](auto v, auto x) { v.stCpi(9).setEnabled(x); }},
        {"XYCpiRate[0].X", 198, 2, 94, [](auto v) { return v.xyCpiRate(0).x(); }, [](auto v, auto x) { v.xyCpiRate(0).setX(x); }},
        {"XYCpiRate[9].Y", 198 + 36 + 2, 2, -1, [](auto v) { return v.xyCpiRate(9).y(); }, [](auto v, auto x) { v.xyCpiRate(9).setY(x); }},
    });
}

// A macro record is 892 bytes (780 + 100 name bytes + three 4-byte fields), so slot 20 in a list
// begins at 20 * 892.
TEST(MacroRecords, GoldenOffsetsOfListsBlocksAndHidCode) {
    // The list holds 21 macros: 21 * 892 = 18732, which is where its count field lies.
    checkGoldenOffsets<TMACROKEYINFOLIST>({
        {"MacroInfos[20].nMacroIndex", 20 * 892 + 776, 2, 20, [](auto v) { return v.macroInfos(20).nMacroIndex(); },
         [](auto v, auto x) { v.macroInfos(20).setNMacroIndex(x); }},
        {"nMacroInfoCount", 18732, 2, 21, [](auto v) { return v.nMacroInfoCount(); }, [](auto v, auto x) { v.setNMacroInfoCount(x); }},
    });
    // The to-device list holds 5 macros, so its count follows them at 5 * 892 = 4460.
    checkGoldenOffsets<TMACROINFOLIST_TO_DEVICE>({
        {"MacroInfos[4].MacroListCount", 4 * 892 + 768, 4, 3, [](auto v) { return v.macroInfos(4).macroListCount(); },
         [](auto v, auto x) { v.macroInfos(4).setMacroListCount(x); }},
        {"nMacroInfoCount", 4460, 2, 5, [](auto v) { return v.nMacroInfoCount(); }, [](auto v, auto x) { v.setNMacroInfoCount(x); }},
    });
    // Five blocks of 384 bytes, each 128 entries of 3 bytes, end at 1920. After them come five
    // 4-byte lengths, so `length[4]` sits at 1920 + 16 = 1936.
    checkGoldenOffsets<TDEVICEMACROBLOCKS>({
        {"block 2 entry 1 byte 0", 2 * 384 + 3, 1, 0x84, [](auto v) { return v.entry(2, 1)[0]; },
         [](auto v, auto x) { v.entry(2, 1)[0] = static_cast<std::uint8_t>(x); }},
        {"block 4 last byte", 4 * 384 + 383, 1, 0x19, [](auto v) { return v.block(4)[383]; },
         [](auto v, auto x) { v.block(4)[383] = static_cast<std::uint8_t>(x); }},
        {"length[0]", 1920, 4, 18, [](auto v) { return v.length(0); }, [](auto v, auto x) { v.setLength(0, x); }},
        {"length[4]", 1936, 4, 384, [](auto v) { return v.length(4); }, [](auto v, auto x) { v.setLength(4, x); }},
    });
    checkGoldenOffsets<THID_CODE_INFO>({
        {"nKeyValue1", 0, 2, 205, [](auto v) { return v.nKeyValue1(); }, [](auto v, auto x) { v.setNKeyValue1(x); }},
        {"nKeyValue2", 2, 2, 4, [](auto v) { return v.nKeyValue2(); }, [](auto v, auto x) { v.setNKeyValue2(x); }},
        {"nModifier", 4, 2, 9, [](auto v) { return v.nModifier(); }, [](auto v, auto x) { v.setNModifier(x); }},
    });
}

// Each first invalid index lies just past the sizes the offsets imply: 128 macro entries, 21 list
// slots, 10 CPI levels, 5 blocks, 128 entries per block, and 5 lengths.
TEST(MacroRecords, ArrayIndexesAreChecked) {
    TMACROKEYINFO macro;
    EXPECT_THROW(macro.view().macroList(128), std::out_of_range);
    auto list = std::make_unique<TMACROKEYINFOLIST>();
    EXPECT_THROW(list->view().macroInfos(21), std::out_of_range);
    CPI_UNIT unit;
    EXPECT_THROW(unit.view().hwCpi(10), std::out_of_range);
    EXPECT_THROW(unit.view().xyCpiRate(10), std::out_of_range);
    TDEVICEMACROBLOCKS blocks;
    EXPECT_THROW(blocks.view().block(5), std::out_of_range);
    EXPECT_THROW(blocks.view().entry(0, 128), std::out_of_range);
    EXPECT_THROW(blocks.view().length(5), std::out_of_range);
}

TEST(MacroRecords, MacroNameStaysInsideItsArray) {
    TMACROKEYINFO macro;
    // Fill the name and everything behind it with 'x': no terminator inside
    // the 50 characters, and Version right behind the name.
    for (std::size_t i = 780; i < 892; i += 2) {
        // The low byte gets the letter and the high byte 0, which is a little-endian UTF-16
        // character. The loop runs on to 892, so `Version` and the fields after it also hold 'x'.
        macro.raw[i] = 'x';
        macro.raw[i + 1] = 0;
    }
    // With no terminator in the 50 characters, the read stops at the array's end rather than
    // running into `Version`.
    EXPECT_EQ(macro.view().szMacroName(), QString(50, u'x'));

    const TMACROKEYINFO before = macro;
    EXPECT_FALSE(macro.view().setSzMacroName(QString(50, u'y')));  // no room for the terminator
    // A string holding a NUL is refused, since its tail would vanish behind the terminator when
    // read back.
    EXPECT_FALSE(macro.view().setSzMacroName(QStringLiteral("a\0b")));
    // Both refused writes must leave every byte as it was, not write part of the name.
    EXPECT_TRUE(macro == before);

    ASSERT_TRUE(macro.view().setSzMacroName(QStringLiteral("Combo")));
    EXPECT_EQ(macro.view().szMacroName(), QStringLiteral("Combo"));
    // The characters after the terminator keep their old bytes.
    EXPECT_EQ(macro.raw[780 + 12], 'x');
    // Byte 878 is the low byte of character 49, the name's last character.
    EXPECT_EQ(macro.raw[878], 'x');
    EXPECT_EQ(macro.view().version(), before.view().version());
    // 49 characters is the longest name that fits, since the terminator takes the 50th.
    ASSERT_TRUE(macro.view().setSzMacroName(QString(49, u'z')));
    EXPECT_EQ(macro.view().szMacroName().size(), 49);
}

TEST(MacroRecords, ViewsWorkInsideABiggerImage) {
    auto list = std::make_unique<TMACROKEYINFOLIST>();
    TMACROKEYINFO macro;
    macro.view().setMacroListCount(3);
    ASSERT_TRUE(macro.view().setSzMacroName(QStringLiteral("Reload")));
    // `assign` copies all 892 bytes of the standalone macro into slot 7, and the view reads them
    // back through the list image's offsets.
    list->view().macroInfos(7).assign(macro.bytes());
    EXPECT_EQ(list->view().macroInfos(7).szMacroName(), QStringLiteral("Reload"));
    // Round-trips the slot's bytes back into a standalone record, so any byte lost in `assign`
    // would fail the equality.
    EXPECT_TRUE(TMACROKEYINFO::fromBytes(list->view().macroInfos(7).bytes()) == macro);
    // A writable view converts to a read-only one.
    MacroKeyInfoView<const std::uint8_t> ro = list->view().macroInfos(7);
    EXPECT_EQ(ro.macroListCount(), 3);
}

TEST(MacroRecords, ValidateMacroClampsCountAndRepairsName) {
    struct Case {
        std::int32_t count;
        std::int32_t expected;
        bool repaired;
    };
    // The count is clamped into 0 to 128. For example, 129 becomes 128 and -1 becomes 0, while the
    // extremes `INT_MAX` and `INT_MIN` land on 128 and 0. The in-range values 0 and 128 count as
    // no repair.
    for (const Case c : {Case{0, 0, false}, Case{128, 128, false}, Case{129, 128, true}, Case{-1, 0, true},
                         Case{0x7FFFFFFF, 128, true}, Case{static_cast<std::int32_t>(0x80000000u), 0, true}}) {
        SCOPED_TRACE(c.count);
        TMACROKEYINFO macro;
        ASSERT_TRUE(macro.view().setSzMacroName(QStringLiteral("ok")));
        macro.view().setMacroListCount(c.count);
        // `clean()` reports whether `validate` changed anything, which the `repaired` column
        // expects to be false only for in-range counts.
        const RecordRepairs r = validate(macro);
        EXPECT_EQ(macro.view().macroListCount(), c.expected);
        EXPECT_EQ(!r.clean(), c.repaired);
    }

    TMACROKEYINFO unterminated;
    for (std::size_t i = 780; i < 880; i += 2) unterminated.raw[i] = 'n';
    // A nonzero `Version` directly after the name shows that checking the unterminated name does
    // not write a terminator past it.
    unterminated.raw[880] = 0x42;  // Version, right behind the name
    // A name of all 50 characters needs no terminator and is kept whole.
    EXPECT_TRUE(validate(unterminated).clean());
    EXPECT_EQ(unterminated.view().szMacroName(), QString(50, u'n'));
    EXPECT_EQ(unterminated.raw[880], 0x42);

    TMACROKEYINFO escaping;
    ASSERT_TRUE(escaping.view().setSzMacroName(QStringLiteral("../..\\etc/x")));
    EXPECT_FALSE(validate(escaping).clean());
    // Each slash and backslash becomes an underscore, while the dots stay, so ".." sequences
    // survive without separators around them.
    EXPECT_EQ(escaping.view().szMacroName(), QStringLiteral(".._.._etc_x"));
    EXPECT_TRUE(records::isSafeFileName(escaping.view().szMacroName()));
    // Validating a second time finds nothing left to change.
    EXPECT_TRUE(validate(escaping).clean());  // a repaired record stays as it is
}

// The list's count decides which slots `validate` checks, and a count above 21 is itself clamped.
TEST(MacroRecords, ValidateListClampsCountAndChecksOnlyCountedMacros) {
    auto list = std::make_unique<TMACROKEYINFOLIST>();
    list->view().setNMacroInfoCount(2);
    list->view().macroInfos(1).setMacroListCount(500);
    list->view().macroInfos(2).setMacroListCount(500);  // behind the count: left as stored
    const RecordRepairs r = validate(*list);
    // Only slot 1's count of 500 needed repair, since slot 0 was already valid, so exactly one
    // note is recorded.
    EXPECT_EQ(r.notes.size(), 1);
    EXPECT_EQ(list->view().macroInfos(1).macroListCount(), 128);
    EXPECT_EQ(list->view().macroInfos(2).macroListCount(), 500);

    list->view().setNMacroInfoCount(0xFFFF);
    EXPECT_FALSE(validate(*list).clean());
    // 0xFFFF is clamped to the 21 slots the list holds, which brings slot 2 inside the count and
    // gets its 500 clamped to 128.
    EXPECT_EQ(list->view().nMacroInfoCount(), 21);
    EXPECT_EQ(list->view().macroInfos(2).macroListCount(), 128);
}

TEST(MacroRecords, SafeFileNames) {
    struct Case {
        const char16_t* name;
        bool safe;
    };
    // Only empty, "." and ".." are rejected as dot names, so "..x" passes. Any forward or backward
    // slash makes a name unsafe.
    for (const Case c : {Case{u"Profile1.pfd", true}, Case{u"..x", true}, Case{u"", false}, Case{u".", false},
                         Case{u"..", false}, Case{u"a/b", false}, Case{u"a\\b", false}, Case{u"/", false}}) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        EXPECT_EQ(records::isSafeFileName(QStringView(c.name)), c.safe);
    }
}
