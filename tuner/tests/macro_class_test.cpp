/*
 * Tests the macro list model TkoMacroClass, its per-macro action editor TkoActionsClass and the
 * writing of macros to files. A TkoMacroClass is filled either by CreateNewMacro or from a stored
 * TMACROKEYINFOLIST view and keeps a current position. It builds an editor only when
 * setMacroListIndex is called, and edits made through that editor show at once in the list's
 * record; GetMacroKeyInfoList copies the list back out. The tests pin down positions and
 * renumbering, list and action limits, name truncation, and the pairing check on presses and
 * releases. They also check how SaveMacroKeyInfoListToMacroFiles stops and reports on a failed
 * write.
 */
#include "tuner/macro/macro_class.h"

#include "platform/registry/atomic_file.h"
#include "testing/sandbox.h"
#include "tuner/tests/macro_test_records.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace px;
using namespace px::testing;

namespace {

// Creates the macros in order. Each creation moves the current position to the new macro, so after
// a, b, c the position is 2.
TkoMacroClass* filled(TkoMacroClass& macros, std::initializer_list<const char*> names) {
    for (const char* n : names) macros.CreateNewMacro(QString::fromLatin1(n));
    return &macros;
}

// A missing or unreadable file gives an empty array, which then fails any comparison with record
// bytes.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The whole raw record, which a macro file is expected to hold byte for byte.
QByteArray bytesOf(const TMACROKEYINFO& m) {
    return QByteArray(reinterpret_cast<const char*>(m.raw.data()), static_cast<qsizetype>(m.raw.size()));
}

}  // namespace

// With no macros nothing can be selected: the index stays -1, no editor exists, and
// CurrentMacroKeyInfo leaves the caller's record as it was.
TEST(MacroClass, ANewListIsEmptyAndLeavesTheCallersRecordAlone) {
    TkoMacroClass macros;
    EXPECT_EQ(macros.MacroListIndex(), -1);
    EXPECT_TRUE(macros.IsEmpty());
    EXPECT_EQ(macros.CurrentMacroAction(), nullptr);
    TMACROKEYINFO mine = macroOf(QStringLiteral("mine"), {keyDown('A')});
    const TMACROKEYINFO before = mine;
    macros.CurrentMacroKeyInfo(mine);
    EXPECT_EQ(mine, before);
    macros.setMacroListIndex(0);  // nothing to select
    EXPECT_EQ(macros.MacroListIndex(), -1);
}

// Loading selects position 0 but builds no editor. setMacroListIndex builds one even for the
// position already current, which drops the clipboard, and a position past the end is ignored.
TEST(MacroClass, FillingSelectsTheFirstMacroAndSelectingBuildsAFreshEditor) {
    const TMACROKEYINFOLIST stored = listOf({macroOf("a"), macroOf("b"), macroOf("c", {keyDown('C'), keyUp('C')})});
    TkoMacroClass macros(stored.view());
    EXPECT_EQ(macros.MacroListIndex(), 0);
    EXPECT_EQ(macros.CurrentMacroAction(), nullptr);
    macros.setMacroListIndex(2);
    ASSERT_NE(macros.CurrentMacroAction(), nullptr);
    EXPECT_EQ(macros.CurrentMacroAction()->MacroListCount(), 2);
    EXPECT_EQ(macros.CurrentMacroAction()->macroIndex(), 2);
    macros.CurrentMacroAction()->CopyAction(0);
    macros.setMacroListIndex(2);  // the same macro again: a new editor, without the clipboard
    EXPECT_FALSE(macros.CurrentMacroAction()->hasClipboard());
    macros.setMacroListIndex(3);                    // out of range: ignored
    EXPECT_EQ(macros.MacroListIndex(), 2);

    // Read back: the count and the three macros; later slots keep their bytes.
    TMACROKEYINFOLIST out;
    // Slot 5 lies past the three macros written back, so its loop count of 77 must survive
    // GetMacroKeyInfoList.
    out.view().macroInfos(5).setNLoopCount(77);
    macros.GetMacroKeyInfoList(out);
    EXPECT_EQ(out.view().nMacroInfoCount(), 3);
    EXPECT_EQ(out.view().macroInfos(2).szMacroName(), "c");
    EXPECT_EQ(out.view().macroInfos(5).nLoopCount(), 77);
}

// Every case starts from a, b, c with c current. Deleting shifts the position down when a macro at
// or before it goes, ignores out-of-range positions, and sets -1 when the list empties. Deleting
// by name is case-sensitive and takes the first match: in a, b, c, a the first a goes, leaving b,
// c, a with the last still current at 2. After each case nMacroIndex equals the position.
TEST(MacroClass, CreatingAndDeletingRenumbersAndKeepsTheCurrentPositionValid) {
    struct Case {
        const char* what;
        std::function<void(TkoMacroClass&)> act;
        QStringList names;
        int current;
    };
    const Case cases[] = {
        {"create on three", [](TkoMacroClass& m) { m.CreateNewMacro("d"); }, {"a", "b", "c", "d"}, 3},
        {"delete the current last", [](TkoMacroClass& m) { m.setMacroListIndex(2); m.DeleteMacro(2); }, {"a", "b"}, 1},
        {"delete the first while the last is current",
         [](TkoMacroClass& m) { m.setMacroListIndex(2); m.DeleteMacro(0); }, {"b", "c"}, 1},
        {"delete a position outside", [](TkoMacroClass& m) { m.DeleteMacro(3); m.DeleteMacro(-1); }, {"a", "b", "c"}, 2},
        {"delete every macro", [](TkoMacroClass& m) { m.DeleteMacro(0); m.DeleteMacro(0); m.DeleteMacro(0); }, {}, -1},
        {"delete by name, case matters", [](TkoMacroClass& m) { m.DeleteMacro(QStringLiteral("B")); }, {"a", "b", "c"}, 2},
        {"delete by name", [](TkoMacroClass& m) { m.DeleteMacro(QStringLiteral("b")); }, {"a", "c"}, 1},
        {"delete by name takes the first of two",
         [](TkoMacroClass& m) { m.CreateNewMacro("a"); m.DeleteMacro(QStringLiteral("a")); }, {"b", "c", "a"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TkoMacroClass macros;
        filled(macros, {"a", "b", "c"});
        c.act(macros);
        EXPECT_EQ(namesOf(macros), c.names);
        EXPECT_EQ(macros.MacroListIndex(), c.current);
        for (int i = 0; i < macros.MacroListCount(); ++i) EXPECT_EQ(macros.macroAt(i)->view().nMacroIndex(), i);
    }
}

// Position 3 does not exist until the fourth macro is created. The new macro has no actions and
// version 0, and its name is matched case-sensitively.
TEST(MacroClass, ANewMacroIsEmptyWithVersionZero) {
    TkoMacroClass macros;
    filled(macros, {"a", "b", "c"});
    const TMACROKEYINFO* made = macros.macroAt(3);
    ASSERT_EQ(made, nullptr);
    macros.CreateNewMacro(QStringLiteral("new"));
    made = macros.macroAt(3);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->view().nMacroIndex(), 3);
    EXPECT_EQ(made->view().macroListCount(), 0);
    EXPECT_EQ(made->view().version(), 0u);
    EXPECT_EQ(macros.IndexOfMacroName(QStringLiteral("new")), 3);
    EXPECT_FALSE(macros.MacroExists(QStringLiteral("NEW")));
}

// CreateNewMacro reports IsFull after 20, but a stored list is taken up to 21 whatever its count
// says: 21, 25 and 0xFFFF all load 21 macros. A create beyond 21 adds nothing, and the written
// count stays 21.
TEST(MacroClass, TwentyMayBeCreatedTwentyOneAcceptedFromStorage) {
    TkoMacroClass made;
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(made.IsFull()) << i;
        made.CreateNewMacro(QString::number(i));
    }
    EXPECT_TRUE(made.IsFull());

    struct Case {
        int stored;
        int taken;
    };
    for (const Case c : {Case{21, 21}, Case{25, 21}, Case{0xFFFF, 21}}) {
        SCOPED_TRACE(c.stored);
        TMACROKEYINFOLIST stored;
        // Every slot gets a name, so an over-large count still has named records to read.
        for (std::size_t i = 0; i < kMacroListSlots; ++i) setMacroName(stored.view().macroInfos(i), QString::number(i));
        stored.view().setNMacroInfoCount(static_cast<std::uint16_t>(c.stored));
        TkoMacroClass macros(stored.view());
        EXPECT_EQ(macros.MacroListCount(), c.taken);
        EXPECT_TRUE(macros.IsFull());
        // The record's room is the end, whatever a caller asks for.
        macros.CreateNewMacro(QStringLiteral("one more"));
        EXPECT_EQ(macros.MacroListCount(), 21);
        TMACROKEYINFOLIST out;
        macros.GetMacroKeyInfoList(out);
        EXPECT_EQ(out.view().nMacroInfoCount(), 21);
    }
}

// Names keep up to 50 characters with no terminator. Sixty are cut to 50, and an embedded NUL ends
// the name, so "ab\0cd" keeps "ab". Version staying 0 shows nothing was written beyond the name
// field.
TEST(MacroClass, NamesHoldFiftyCharactersWithoutATerminator) {
    struct Case {
        QString given;
        QString kept;
    };
    const QString fifty(50, u'n');
    const Case cases[] = {
        {fifty, fifty},
        {QString(60, u'x'), QString(50, u'x')},
        {QString(49, u'y'), QString(49, u'y')},
        {QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("cd"), QStringLiteral("ab")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept.size());
        TkoMacroClass macros;
        macros.CreateNewMacro(c.given);
        const TMACROKEYINFO& m = *macros.macroAt(0);
        EXPECT_EQ(m.view().szMacroName(), c.kept);
        EXPECT_EQ(m.view().version(), 0u);  // nothing written past the name's 100 bytes
    }
    TkoMacroClass macros;
    macros.CreateNewMacro(fifty);
    const TMACROKEYINFO& m = *macros.macroAt(0);
    // Two bytes per character put the 50th 98 bytes into the name field, which the test places at
    // byte 780 of the record.
    EXPECT_EQ(m.raw[780 + 98], 'n');  // the 50th character fills the last place
    EXPECT_TRUE(macros.MacroExists(fifty));
}

// Each case starts with A, B, C and index 1 current. InsertActionAfter accepts 0 to n, where n
// appends, and refuses -1 and n + 1; InsertAction accepts 0 to n - 1. Inserting before index 1
// raises the index to 2, while the other accepted inserts leave it at 1. Moves keep the index on B
// wherever B goes, and first-up, last-down and out-of-range moves change nothing.
TEST(MacroActions, InsertingKeepsTheCurrentActionAndRefusesBadPositions) {
    struct Case {
        const char* what;
        std::function<void(TkoActionsClass&)> act;
        std::vector<TMACROKEY> expected;
        int current;
    };
    const TMACROKEY A = keyDown('A'), B = keyDown('B'), C = keyDown('C'), X = keyDown('X');
    const Case cases[] = {
        {"after the last appends", [&](TkoActionsClass& e) { e.InsertActionAfter(X, 2); }, {A, B, C, X}, 1},
        {"after at n appends", [&](TkoActionsClass& e) { e.InsertActionAfter(X, 3); }, {A, B, C, X}, 1},
        {"after the first", [&](TkoActionsClass& e) { e.InsertActionAfter(X, 0); }, {A, X, B, C}, 1},
        {"after -1", [&](TkoActionsClass& e) { e.InsertActionAfter(X, -1); }, {A, B, C}, 1},
        {"after n + 1", [&](TkoActionsClass& e) { e.InsertActionAfter(X, 4); }, {A, B, C}, 1},
        {"before the current", [&](TkoActionsClass& e) { e.InsertAction(X, 1); }, {A, X, B, C}, 2},
        {"before another", [&](TkoActionsClass& e) { e.InsertAction(X, 0); }, {X, A, B, C}, 1},
        {"before n", [&](TkoActionsClass& e) { e.InsertAction(X, 3); }, {A, B, C}, 1},
        {"move the current down", [&](TkoActionsClass& e) { e.MoveDownAction(1); }, {A, C, B}, 2},
        {"move the current up", [&](TkoActionsClass& e) { e.MoveUpAction(1); }, {B, A, C}, 0},
        {"move the one above the current down", [&](TkoActionsClass& e) { e.MoveDownAction(0); }, {B, A, C}, 0},
        {"move the first up, the last down", [&](TkoActionsClass& e) { e.MoveUpAction(0); e.MoveDownAction(2); }, {A, B, C}, 1},
        {"move outside", [&](TkoActionsClass& e) { e.MoveUpAction(7); e.MoveDownAction(-3); }, {A, B, C}, 1},
        {"delete the current", [&](TkoActionsClass& e) { e.DeleteAction(1); }, {A, C}, 1},
        {"delete up to the current", [&](TkoActionsClass& e) { e.setActionIndex(2); e.DeleteAction(2); }, {A, B}, 1},
        {"delete all", [&](TkoActionsClass& e) { e.DeleteAction(0); e.DeleteAction(0); e.DeleteAction(0); }, {}, -1},
        {"delete outside", [&](TkoActionsClass& e) { e.DeleteAction(3); }, {A, B, C}, 1},
        {"select outside", [&](TkoActionsClass& e) { e.setActionIndex(3); }, {A, B, C}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMACROKEYINFOLIST stored = listOf({macroOf("m", {A, B, C})});
        TkoMacroClass macros(stored.view());
        macros.setMacroListIndex(0);
        TkoActionsClass& editor = *macros.CurrentMacroAction();
        editor.setActionIndex(1);
        c.act(editor);
        EXPECT_EQ(editor.actions(), c.expected);
        EXPECT_EQ(editor.ActionIndex(), c.current);
        // Every change is in the list at once.
        EXPECT_EQ(actionsOf(macros.macroAt(0)->view()), c.expected);
    }
}

// With no actions InsertAction at 0 is refused, since 0 is not below n = 0, while
// InsertActionAfter at n appends. After the cut the list is empty again, and pasting at 0 is
// refused yet still clears the clipboard.
TEST(MacroActions, AnEmptyListTakesNoInsertBeforeAndNoPaste) {
    TkoMacroClass macros;
    macros.CreateNewMacro(QStringLiteral("m"));
    macros.setMacroListIndex(0);
    TkoActionsClass& editor = *macros.CurrentMacroAction();
    EXPECT_EQ(editor.ActionIndex(), -1);
    editor.InsertAction(keyDown('A'), 0);
    EXPECT_TRUE(editor.IsEmpty());
    editor.InsertActionAfter(keyDown('A'), 0);  // at n = 0: appends
    editor.CutAction(0);
    EXPECT_TRUE(editor.IsEmpty());
    editor.PasteAction(0);  // no place to paste before: the cut action is gone
    EXPECT_TRUE(editor.IsEmpty());
    EXPECT_FALSE(editor.hasClipboard());
}

// C is taken and pasted twice at position 0. A copy stays in the clipboard and goes in twice,
// giving C, C, A, B, C. A cut leaves the list, goes in once, and the second paste does nothing.
TEST(MacroActions, ACopyPastesManyTimesACutOnce) {
    struct Case {
        const char* what;
        bool cut;
        std::vector<TMACROKEY> expected;
    };
    const TMACROKEY A = keyDown('A'), B = keyDown('B'), C = keyDown('C');
    // Take C, paste twice before the first action.
    for (const Case& c : {Case{"copy", false, {C, C, A, B, C}}, Case{"cut", true, {C, A, B}}}) {
        SCOPED_TRACE(c.what);
        TMACROKEYINFOLIST stored = listOf({macroOf("m", {A, B, C})});
        TkoMacroClass macros(stored.view());
        macros.setMacroListIndex(0);
        TkoActionsClass& editor = *macros.CurrentMacroAction();
        if (c.cut) editor.CutAction(2);
        else editor.CopyAction(2);
        EXPECT_EQ(editor.clipboardIsCut(), c.cut);
        editor.PasteAction(0);
        editor.PasteAction(0);
        EXPECT_EQ(editor.actions(), c.expected);
        EXPECT_EQ(actionsOf(macros.macroAt(0)->view()), c.expected);
    }
}

// SetMacroLoopValue replaces the editor, so the copied action is gone and the paste leaves one
// action. Loop counts are clamped, so 70000 reads back as 65535.
TEST(MacroActions, ANewEditorForgetsTheClipboard) {
    TMACROKEYINFOLIST stored = listOf({macroOf("m", {keyDown('A')})});
    TkoMacroClass macros(stored.view());
    macros.setMacroListIndex(0);
    macros.CurrentMacroAction()->CopyAction(0);
    macros.SetMacroLoopValue(0, 3);
    EXPECT_EQ(macros.macroAt(0)->view().nLoopCount(), 3);
    TkoActionsClass& editor = *macros.CurrentMacroAction();
    EXPECT_FALSE(editor.hasClipboard());
    editor.PasteAction(0);
    EXPECT_EQ(editor.MacroListCount(), 1);
    macros.SetMacroLoopValue(0, 70000);
    EXPECT_EQ(macros.macroAt(0)->view().nLoopCount(), 65535);
}

// TotalDelay sums only delay actions: 300 + 1000 = 1300, and the loop action's 5 is not counted.
// The cases run in order on one editor, so each total builds on the last. Index 1 set to 50 gives
// 50 + 1000 = 1050. Index 3 at 70000 is clamped to 65535, giving 65585. Then -5 becomes 0, giving
// 50. Index 9 is out of range, reads 0 and changes nothing.
TEST(MacroActions, DelayEditsAndTheirTotal) {
    TMACROKEYINFOLIST stored =
        listOf({macroOf("m", {keyDown('A'), delayOf(300), keyUp('A'), delayOf(1000), action(MacroActionType::kLoop, 0, 5, 0)})});
    TkoMacroClass macros(stored.view());
    macros.setMacroListIndex(0);
    TkoActionsClass& editor = *macros.CurrentMacroAction();
    EXPECT_EQ(editor.TotalDelay(), 1300u);  // only delay actions count
    struct Case {
        int index;
        int set;
        int read;
        std::uint32_t total;
    };
    const Case cases[] = {
        {1, 50, 50, 1050}, {3, 70000, 65535, 65585}, {3, -5, 0, 50}, {9, 40, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        editor.SetDelayValue(c.index, c.set);
        EXPECT_EQ(editor.GetDelayValue(c.index), c.read);
        EXPECT_EQ(editor.TotalDelay(), c.total);
    }
    EXPECT_EQ(macros.macroAt(0)->view().macroList(1).delay(), 50);
    EXPECT_EQ(editor.GetDelayValue(0), 'A');  // any action has a value
}

// The stored record starts with haveErrors 1 and errorCount 9, so each case shows the check
// overwriting both. Presses and releases are tracked per value. The extended flag is part of the
// key, so an extended press with a normal release gives two errors. Mouse buttons share state with
// keys of the same value, so mouse down on 'A' then key down on 'A' is a double press. A key still
// pressed at the end counts as an error, but a mouse button does not. Any state other than 1 is a
// release, and delays and type 9 are ignored.
TEST(MacroActions, ThePairingCheckCountsUnmatchedPressesAndReleases) {
    struct Case {
        const char* what;
        std::vector<TMACROKEY> actions;
        int errors;
    };
    const Case cases[] = {
        {"press, release", {keyDown('A'), keyUp('A')}, 0},
        {"press twice, release", {keyDown('A'), keyDown('A'), keyUp('A')}, 1},
        {"release alone", {keyUp('A')}, 1},
        {"press alone stays pressed", {keyDown('A')}, 1},
        {"extended press, normal release", {keyDown(0x25, 1), keyUp(0x25, 0)}, 2},
        {"a mouse button left down is not counted at the end", {action(MacroActionType::kMouseButton, 1, 1)}, 0},
        {"mouse and key of one value share the state",
         {action(MacroActionType::kMouseButton, 1, 'A'), keyDown('A'), keyUp('A')}, 1},
        {"media release without press", {action(MacroActionType::kMediaKey, 0, 0xE9)}, 1},
        {"delays and other types do not take part", {delayOf(5), action(9, 1, 'A'), keyDown('A'), keyUp('A')}, 0},
        {"a state other than 1 is a release", {keyDown('A'), action(MacroActionType::kKeyboardKey, 7, 'A')}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMACROKEYINFOLIST stored = listOf({macroOf("m", c.actions)});
        stored.view().macroInfos(0).setHaveErrors(1);
        stored.view().macroInfos(0).setErrorCount(9);
        TkoMacroClass macros(stored.view());
        macros.setMacroListIndex(0);
        macros.CurrentMacroAction()->CheckErrors();
        EXPECT_EQ(macros.macroAt(0)->view().haveErrors(), c.errors > 0 ? 1 : 0);
        EXPECT_EQ(macros.macroAt(0)->view().errorCount(), c.errors);
    }
}

// keyDown 'A' without a release gives one error. SetDelayValue writes the editor's copy back, and
// that copy carries the check's result, so haveErrors and errorCount stay 1.
TEST(MacroActions, AnEditAfterTheCheckKeepsItsResult) {
    TMACROKEYINFOLIST stored = listOf({macroOf("m", {keyDown('A'), delayOf(20)})});
    TkoMacroClass macros(stored.view());
    macros.setMacroListIndex(0);
    TkoActionsClass& editor = *macros.CurrentMacroAction();
    editor.CheckErrors();
    ASSERT_EQ(macros.macroAt(0)->view().haveErrors(), 1);
    editor.SetDelayValue(1, 40);  // writes the editor's copy back
    EXPECT_EQ(macros.macroAt(0)->view().haveErrors(), 1);
    EXPECT_EQ(macros.macroAt(0)->view().errorCount(), 1);
}

// The recorded actions go after action 2, while the target keeps its own loop count, auto-delay
// flag and name. A macro holds at most 128 actions: with 7 present only 121 of the 126 delays go
// in, the last being delay 121 at index 127.
TEST(MacroActions, ARecordingIsInsertedAfterTheCurrentActionUpToTheLimit) {
    std::vector<TMACROKEY> five;
    for (std::uint8_t k = 'A'; k < 'A' + 5; ++k) five.push_back(keyDown(k));
    TMACROKEYINFO base = macroOf("m", five);
    base.view().setNLoopCount(4);
    base.view().setNAutoAddDelay(1);
    TMACROKEYINFOLIST stored = listOf({base});
    TkoMacroClass macros(stored.view());
    macros.setMacroListIndex(0);
    TMACROKEYINFO recorded = macroOf("other", {keyDown('X'), keyUp('X')});
    recorded.view().setNLoopCount(9);
    recorded.view().setNAutoAddDelay(0);
    macros.InsertMacroAfter(recorded, 2);
    const auto m = macros.macroAt(0)->view();
    EXPECT_EQ(actionsOf(m), (std::vector<TMACROKEY>{five[0], five[1], five[2], keyDown('X'), keyUp('X'), five[3], five[4]}));
    EXPECT_EQ(m.nLoopCount(), 4);
    EXPECT_EQ(m.nAutoAddDelay(), 1);
    EXPECT_EQ(m.szMacroName(), "m");

    // 126 more would make 133: only 121 fit.
    TMACROKEYINFO many;
    many.view().setMacroListCount(126);
    for (std::size_t i = 0; i < 126; ++i) many.view().macroList(i).assign(delayOf(static_cast<std::uint16_t>(i + 1)).bytes());
    macros.InsertMacroAfter(many, 6);
    EXPECT_EQ(macros.macroAt(0)->view().macroListCount(), 128);
    EXPECT_EQ(macros.macroAt(0)->view().macroList(127).delay(), 121);
}

TEST(MacroActions, ADamagedActionCountIsReadWithinTheRecord) {
    // A stored count above 128 is read as 128 and a negative one as 0, which keeps the editor's
    // reads within the record's action slots.
    for (const std::int32_t count : {129, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(count);
        TMACROKEYINFOLIST stored = listOf({macroOf("m")});
        stored.view().macroInfos(0).setMacroListCount(count);
        TkoMacroClass macros(stored.view());
        macros.setMacroListIndex(0);
        const TkoActionsClass& editor = *macros.CurrentMacroAction();
        EXPECT_EQ(editor.MacroListCount(), count < 0 ? 0 : 128);
    }
}

// The fixture does not create the Profile1_Macros level, so saving has to make it.
class MacroFiles : public ::testing::Test {
protected:
    QString folder = makeTempDir(QStringLiteral("macros")) + QStringLiteral("/Profile1_Macros");
};

// Each named macro becomes "<name>.macro" holding its raw record of 892 bytes. Two macros named
// copy write the same file, and the later one is what remains. The second path form, with a
// trailing separator, writes into the same folder over the first run's files.
TEST_F(MacroFiles, EachMacroIsWrittenAsItsNinetyTwoBytesUnderItsName) {
    TMACROKEYINFOLIST list = listOf({macroOf("copy", {keyDown('C')}), macroOf(QString(50, u'L')), macroOf("copy", {keyUp('V')})});
    list.view().macroInfos(1).setVersion(259);
    // The folder is made (one level); with or without the final separator.
    for (const QString& path : {folder, folder + u'/'}) {
        SCOPED_TRACE(path.toStdString());
        const MacroFileStatus status = TkoMacroClass::SaveMacroKeyInfoListToMacroFiles(list.view(), path);
        ASSERT_TRUE(status.ok()) << status.message.toStdString();
        QStringList names = QDir(folder).entryList(QDir::Files);
        names.sort();
        EXPECT_EQ(names, QStringList({QString(50, u'L') + ".macro", "copy.macro"}));
        // The same name twice: the later macro is the file.
        TMACROKEYINFO later = TMACROKEYINFO::fromBytes(list.view().macroInfos(2).bytes());
        EXPECT_EQ(fileBytes(folder + "/copy.macro"), bytesOf(later));
        TMACROKEYINFO longName = TMACROKEYINFO::fromBytes(list.view().macroInfos(1).bytes());
        EXPECT_EQ(fileBytes(folder + u'/' + QString(50, u'L') + ".macro"), bytesOf(longName));
        EXPECT_EQ(fileBytes(folder + "/copy.macro").size(), 892);
    }
}

// The folder is removed before each case. A missing parent fails because only one level is made,
// and an empty path fails outright. A name that would leave the folder fails at that macro, after
// earlier files are written and before later ones. The last check confirms "../b" did not land
// beside the folder.
TEST_F(MacroFiles, AFailureStopsTheWritingAndSaysWhere) {
    struct Case {
        const char* what;
        QString path;
        std::vector<TMACROKEYINFO> macros;
        QStringList written;  // what the good folder holds afterwards
    };
    const QString missingParent = folder + QStringLiteral("/no/such");
    const Case cases[] = {
        {"a missing parent folder", missingParent, {macroOf("a")}, {}},
        {"no folder at all", QString(), {macroOf("a")}, {}},
        {"a name leaving the folder stops the rest", folder, {macroOf("a"), macroOf("../b"), macroOf("c")}, {"a.macro"}},
        {"\"..\" as a name", folder, {macroOf(".."), macroOf("c")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        const TMACROKEYINFOLIST list = listOf(c.macros);
        const MacroFileStatus status = TkoMacroClass::SaveMacroKeyInfoListToMacroFiles(list.view(), c.path);
        EXPECT_FALSE(status.ok());
        EXPECT_FALSE(status.message.isEmpty());
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), c.written);
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/../b.macro")));
    }
}

// A macro with an empty name is skipped rather than failing the save.
TEST_F(MacroFiles, AMacroWithoutANameWritesNoFile) {
    const TMACROKEYINFOLIST list = listOf({macroOf(""), macroOf("b")});
    ASSERT_TRUE(TkoMacroClass::SaveMacroKeyInfoListToMacroFiles(list.view(), folder).ok());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"b.macro"}));
}

TEST_F(MacroFiles, AnUnwritableFileKeepsItsOldContent) {
    QDir().mkpath(folder);
    QFile old(folder + QStringLiteral("/a.macro"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // A write that dies before its rename (as on a crash or a full disk).
    files::setBeforeRenameHookForTesting([](const QString&) { return false; });
    const TMACROKEYINFOLIST list = listOf({macroOf("a"), macroOf("b")});
    const MacroFileStatus status = TkoMacroClass::SaveMacroKeyInfoListToMacroFiles(list.view(), folder);
    // Cleared straight away so the hook does not affect later writes.
    files::setBeforeRenameHookForTesting({});
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.path, folder + QStringLiteral("/a.macro"));
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/a.macro")), "old");
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/b.macro")));
}
