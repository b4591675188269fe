/*
 * Tests how button assignment reacts when the macro manager edits the profile's macro list. It
 * checks which macro the manager opens on, and what happens to buttons whose macro is deleted,
 * moved or recreated. It also checks the limit of distinct macros on buttons. The fixture builds a
 * profile with three macros, assigns them to records through makeMacroAssignment and saves it. It
 * then ties seven push buttons to the assignment tables and refreshes their labels. Each test
 * drives RunMacroManagerSequence through run, whose callback edits the list with a TkoMacroClass
 * in place of the interactive manager, and then reads records, captions and the menu back.
 */
#include "tuner/buttons/macro_buttons.h"

#include "core/records/button_function_table.h"
#include "tuner/buttons/button_assignment.h"
#include "tuner/tests/macro_test_records.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <array>

using namespace px;
using namespace px::testing;

namespace {

// The current profile with macros a, b, c; buttons 3 and 4 hold b, button 5
// holds c.
class MacroButtons : public ::testing::Test {
protected:
    // Record numbers are zero-based and box numbers one-based, so setMacro(2, 1) puts b (position
    // 1) on record 2, which is box 3. The assignments are made in the working copy and saved back
    // before the boxes are tied and labelled.
    void SetUp() override {
        const TMACROKEYINFOLIST list = listOf({macroOf("a"), macroOf("b", {keyDown('B')}), macroOf("c")});
        profile().macroKeyInfoList().assign(list.bytes());
        setMacro(2, 1);
        setMacro(3, 1);
        setMacro(4, 2);
        rig.dm->SaveBackToCurrentProfileInfo();
        TButtonAssignment::ConfigButtonSet set{};
        for (int n = 0; n < 7; ++n) {
            // Each box is parented to window, which deletes it, and carries its zero-based record
            // number in the "Tag" property.
            boxes[static_cast<std::size_t>(n)] = new QPushButton(&window);
            boxes[static_cast<std::size_t>(n)]->setProperty("Tag", n);
            set[static_cast<std::size_t>(n)] = boxes[static_cast<std::size_t>(n)];
        }
        buttons.InitControlTables(set, {new QPushButton(&window), new QPushButton(&window)});
        buttons.RefreshButtonLabels();
    }

    QString caption(int box) const { return boxes[static_cast<std::size_t>(box - 1)]->text(); }
    // Item 10 of the menu holds the macro submenu; with the fixture's list it has four entries,
    // "Macro Manager" followed by a, b and c.
    int macroMenuItems() { return buttons.koMenuEx1->Items.Items(10)->SubItems().Count(); }

    // Round trip: the record is copied out as a TBUTTONFUNCINFO, filled for the macro at position
    // by makeMacroAssignment, and written back into the profile's working copy.
    void setMacro(std::size_t record, int position) {
        TBUTTONFUNCINFO r = TBUTTONFUNCINFO::fromBytes(button(record).bytes());
        buttons.makeMacroAssignment(r, position);
        button(record).assign(r.bytes());
    }
    MouseProfileInfoView<std::uint8_t> profile() { return rig.dm->currentProfileInfo().view(); }
    ButtonFuncInfoView<std::uint8_t> button(std::size_t i) { return profile().configInfo().buttonFuncInfo(i); }

    // Runs the sequence for box `box` (record box - 1) with the manager
    // replaced by `edit`, which gets the list and the index it was opened on.
    bool run(int box, const std::function<int(TkoMacroClass&, int&)>& edit) {
        // The callback notes where it was opened and builds a TkoMacroClass over the list,
        // selected at index. Only a return of 1 copies the edited list back, so any other code
        // leaves the caller's list as it was. In these tests a return of 2 makes run give false.
        return RunMacroManagerSequence(buttons, box - 1, [&, edit](TMACROKEYINFOLIST& list, int& index, const QString& path) {
            openedOn = index;
            openedPath = path;
            TkoMacroClass macros(list.view());
            macros.setMacroListIndex(index);
            const int rc = edit(macros, index);
            if (rc == 1) macros.GetMacroKeyInfoList(list);
            return rc;
        });
    }

    // A disabled record is zero apart from its function, kind and type: no item id, no key values,
    // no modifier.
    static void expectDisable(ButtonFuncInfoView<const std::uint8_t> b) {
        EXPECT_EQ(b.itemId(), 0);
        EXPECT_EQ(b.functionId(), ButtonFunction::kDisable);
        EXPECT_EQ(b.kind(), ButtonKind::kHidCode);
        EXPECT_EQ(b.functionType(), FunctionType::kHidCode);
        EXPECT_EQ(b.hidCode().nKeyValue1(), 0);
        EXPECT_EQ(b.hidCode().nKeyValue2(), 0);
        EXPECT_EQ(b.hidCode().nModifier(), 0);
    }
    void expectMacro(std::size_t record, const char* name, int index) {
        SCOPED_TRACE(record);
        const auto b = button(record);
        EXPECT_EQ(b.functionId(), ButtonFunction::kMacro);
        EXPECT_EQ(b.kind(), ButtonKind::kMacro);
        EXPECT_EQ(b.functionType(), FunctionType::kMacro);
        // Item ids for macros count up from kFirstMacroItem by list position, so macro c at
        // position 1 expects kFirstMacroItem + 1.
        EXPECT_EQ(b.itemId(), static_cast<int>(TButtonAssignment::kFirstMacroItem) + index);
        EXPECT_EQ(b.macro().szMacroName(), name);
        EXPECT_EQ(b.macro().nMacroIndex(), index);
    }

    TunerRig rig;
    bool changed = false;
    // Declared after rig and changed because its initializer takes *rig.dm and a reference to
    // changed, and members are built in declaration order.
    TButtonAssignment buttons{*rig.dm, changed};
    DialogStandIn warnings;
    QWidget window;
    std::array<QPushButton*, 7> boxes{};
    // -2 is neither a list position nor -1, which means no macro, so a value still at -2 shows the
    // callback was not called.
    int openedOn = -2;
    QString openedPath;
};

}  // namespace

// Box 4 is record 3, which holds b at position 1; box 1 holds no macro and opens on -1. The path
// is the first profile's macro folder.
TEST_F(MacroButtons, TheManagerOpensOnTheBoxsMacroInTheProfilesFolder) {
    run(4, [](TkoMacroClass&, int&) { return 2; });
    EXPECT_EQ(openedOn, 1);
    EXPECT_EQ(openedPath, rig.dm->profileSettingGroup().view().profileSettingList(0).macroPath());
    EXPECT_TRUE(openedPath.endsWith(QStringLiteral("Profile1_Macros")));
    run(1, [](TkoMacroClass&, int&) { return 2; });  // a box without a macro
    EXPECT_EQ(openedOn, -1);
}

// The callback deletes a macro but returns 2, so the profile, caption and menu match the state
// before the run.
TEST_F(MacroButtons, ClosingWithoutOKChangesNothing) {
    const TMOUSEPROFILEINFO before = rig.dm->currentProfileInfo();
    EXPECT_FALSE(run(3, [](TkoMacroClass& m, int&) {
        m.DeleteMacro(1);
        return 2;
    }));
    EXPECT_EQ(rig.dm->currentProfileInfo(), before);
    EXPECT_EQ(caption(3), "3.Macro<b>");
    EXPECT_EQ(macroMenuItems(), 4);
}

// Opened from box 1 (record 0), b is deleted and a selected. Records 2 and 3 lose their macro and
// become Disable, and record 4 keeps c, whose position drops from 2 to 1. Record 0 takes a at 0.
// The stored profile is read back to show the change reached it too.
TEST_F(MacroButtons, DeletingAMacroThatTwoButtonsUseTurnsBothIntoDisable) {
    EXPECT_TRUE(run(1, [](TkoMacroClass& m, int& index) {
        m.DeleteMacro(QStringLiteral("b"));
        m.setMacroListIndex(0);
        index = m.MacroListIndex();
        return 1;
    }));
    EXPECT_EQ(profile().macroKeyInfoList().nMacroInfoCount(), 2);
    expectMacro(0, "a", 0);  // the box that opened it takes the selected macro
    expectDisable(button(2));
    expectDisable(button(3));
    expectMacro(4, "c", 1);  // follows its macro to its new position
    EXPECT_EQ(buttons.FCurrentMacro, 0);
    EXPECT_EQ(caption(1), "1.Macro<a>");
    EXPECT_EQ(caption(3), "3.Disable");
    EXPECT_EQ(caption(4), "4.Disable");
    EXPECT_EQ(caption(5), "5.Macro<c>");
    EXPECT_EQ(macroMenuItems(), 3);  // "Macro Manager", a, c
    // The blob holds the same as the working copy.
    TMOUSEPROFILEINFO stored;
    rig.dm->ReadProfileInfo(stored, rig.dm->profileIndex());
    EXPECT_EQ(stored, rig.dm->currentProfileInfo());
}

// After deleting b and creating b2 the list is a, c, b2. The new b2 is not taken for b, so records
// 2 and 3 stay disabled.
TEST_F(MacroButtons, ARenameByDeleteAndCreateLeavesTheButtonsOnDisable) {
    run(5, [](TkoMacroClass& m, int& index) {
        m.DeleteMacro(QStringLiteral("b"));
        m.CreateNewMacro(QStringLiteral("b2"));
        index = m.IndexOfMacroName(QStringLiteral("c"));
        return 1;
    });
    expectDisable(button(2));
    expectDisable(button(3));
    // OK with the box's macro still selected keeps it, at its new place.
    expectMacro(4, "c", 1);
}

// Three deletions at position 0 empty the list, so index is -1 and FCurrentMacro follows it.
TEST_F(MacroButtons, OKWithoutASelectedMacroSetsTheBoxToDisable) {
    run(5, [](TkoMacroClass& m, int& index) {
        m.DeleteMacro(0);
        m.DeleteMacro(0);
        m.DeleteMacro(0);
        index = m.MacroListIndex();
        return 1;
    });
    EXPECT_EQ(buttons.FCurrentMacro, -1);
    for (std::size_t i : {2u, 3u, 4u}) expectDisable(button(i));
}

// Box 6 is record 5. Choosing f there would put six distinct macros on buttons, so one warning is
// shown and record 5 keeps its bytes. The list with g, seven macros, is still stored, and the menu
// grows to eight entries.
TEST_F(MacroButtons, ASixthDistinctMacroIsRefusedButTheListIsTaken) {
    // Five distinct macros on buttons 1 to 5.
    TMACROKEYINFOLIST list = listOf({macroOf("a"), macroOf("b"), macroOf("c"), macroOf("d"), macroOf("e"), macroOf("f")});
    profile().macroKeyInfoList().assign(list.bytes());
    for (int i = 0; i < 5; ++i) setMacro(static_cast<std::size_t>(i), i);
    const TBUTTONFUNCINFO sixth = TBUTTONFUNCINFO::fromBytes(button(5).bytes());
    run(6, [](TkoMacroClass& m, int& index) {
        m.CreateNewMacro(QStringLiteral("g"));
        m.setMacroListIndex(5);
        index = 5;
        return 1;
    });
    ASSERT_EQ(warnings.shown.size(), 1u);
    EXPECT_EQ(warnings.shown[0].text, "You can assign macros to buttons shall not exceed 5 .");
    EXPECT_EQ(TBUTTONFUNCINFO::fromBytes(button(5).bytes()), sixth);
    EXPECT_EQ(profile().macroKeyInfoList().nMacroInfoCount(), 7);
    for (int i = 0; i < 5; ++i) expectMacro(static_cast<std::size_t>(i), std::string(1, char('a' + i)).c_str(), i);
    EXPECT_EQ(macroMenuItems(), 8);  // the menu follows the new list all the same
}

// Box 6 takes b, already on records 2 and 3, so no warning is shown. The record's action count of
// 1 is b's single key press.
TEST_F(MacroButtons, ABoxOfTheSameMacroIsAccepted) {
    run(6, [](TkoMacroClass& m, int& index) {
        m.setMacroListIndex(1);
        index = 1;
        return 1;
    });
    EXPECT_TRUE(warnings.shown.empty());
    expectMacro(5, "b", 1);
    EXPECT_EQ(button(5).macro().macroListCount(), 1);  // a copy of the macro itself
}
