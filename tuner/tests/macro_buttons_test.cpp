#include "tuner/macro/macro_buttons.h"

#include "core/button_function_table.h"
#include "tuner/tests/macro_test_records.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

using namespace px;
using namespace px::testing;

namespace {

// The current profile with macros a, b, c; buttons 3 and 4 hold b, button 5
// holds c.
class MacroButtons : public ::testing::Test {
protected:
    void SetUp() override {
        const TMACROKEYINFOLIST list = listOf({macroOf("a"), macroOf("b", {keyDown('B')}), macroOf("c")});
        profile().macroKeyInfoList().assign(list.bytes());
        SetButtonToMacro(button(2), list.view(), 1, kFirstMacroItemId + 1);
        SetButtonToMacro(button(3), list.view(), 1, kFirstMacroItemId + 1);
        SetButtonToMacro(button(4), list.view(), 2, kFirstMacroItemId + 2);
        rig.dm->SaveBackToCurrentProfileInfo();
        hooks.countDistinctAssignedMacros = [this] {
            std::set<int> distinct;
            for (std::size_t i = 0; i < 10; ++i)
                if (button(i).kind() == ButtonKind::kMacro) distinct.insert(button(i).macro().nMacroIndex());
            return static_cast<int>(distinct.size());
        };
        hooks.warnTooManyMacros = [this] { ++warnings; };
        hooks.rebuildMacroMenu = [this] { ++menuRebuilds; };
        hooks.refreshButtonLabels = [this] { ++refreshes; };
    }

    MouseProfileInfoView<std::uint8_t> profile() { return rig.dm->currentProfileInfo().view(); }
    ButtonFuncInfoView<std::uint8_t> button(std::size_t i) { return profile().configInfo().buttonFuncInfo(i); }

    // Runs the sequence for box `box` (record box - 1) with the manager
    // replaced by `edit`, which gets the list and the index it was opened on.
    bool run(int box, const std::function<int(TkoMacroClass&, int&)>& edit) {
        hooks.showManager = [&, edit](TMACROKEYINFOLIST& list, int& index, const QString& path) {
            openedOn = index;
            openedPath = path;
            TkoMacroClass macros(list.view());
            macros.setMacroListIndex(index);
            const int rc = edit(macros, index);
            if (rc == 1) macros.GetMacroKeyInfoList(list);
            return rc;
        };
        current = 99;
        return RunMacroManagerSequence(*rig.dm, box - 1, current, hooks);
    }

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
        EXPECT_EQ(b.itemId(), kFirstMacroItemId + index);
        EXPECT_EQ(b.macro().szMacroName(), name);
        EXPECT_EQ(b.macro().nMacroIndex(), index);
    }

    TunerRig rig;
    MacroManagerSequenceHooks hooks;
    int openedOn = -2;
    QString openedPath;
    int current = 0;
    int warnings = 0, menuRebuilds = 0, refreshes = 0;
};

}  // namespace

TEST_F(MacroButtons, TheManagerOpensOnTheBoxsMacroInTheProfilesFolder) {
    run(4, [](TkoMacroClass&, int&) { return 2; });
    EXPECT_EQ(openedOn, 1);
    EXPECT_EQ(openedPath, rig.dm->profileSettingGroup().view().profileSettingList(0).macroPath());
    EXPECT_TRUE(openedPath.endsWith(QStringLiteral("Profile1_Macros")));
    run(1, [](TkoMacroClass&, int&) { return 2; });  // a box without a macro
    EXPECT_EQ(openedOn, -1);
}

TEST_F(MacroButtons, ClosingWithoutOKChangesNothing) {
    const TMOUSEPROFILEINFO before = rig.dm->currentProfileInfo();
    EXPECT_FALSE(run(3, [](TkoMacroClass& m, int&) {
        m.DeleteMacro(1);
        return 2;
    }));
    EXPECT_EQ(rig.dm->currentProfileInfo(), before);
    EXPECT_EQ(menuRebuilds + refreshes, 0);
}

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
    EXPECT_EQ(current, 0);
    EXPECT_GE(menuRebuilds, 1);
    EXPECT_EQ(refreshes, 1);
    // The blob holds the same as the working copy.
    TMOUSEPROFILEINFO stored;
    rig.dm->ReadProfileInfo(stored, rig.dm->profileIndex());
    EXPECT_EQ(stored, rig.dm->currentProfileInfo());
}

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

TEST_F(MacroButtons, OKWithoutASelectedMacroSetsTheBoxToDisable) {
    run(5, [](TkoMacroClass& m, int& index) {
        m.DeleteMacro(0);
        m.DeleteMacro(0);
        m.DeleteMacro(0);
        index = m.MacroListIndex();
        return 1;
    });
    EXPECT_EQ(current, -1);
    for (std::size_t i : {2u, 3u, 4u}) expectDisable(button(i));
}

TEST_F(MacroButtons, ASixthDistinctMacroIsRefusedButTheListIsTaken) {
    // Five distinct macros on buttons 1 to 5.
    TMACROKEYINFOLIST list = listOf({macroOf("a"), macroOf("b"), macroOf("c"), macroOf("d"), macroOf("e"), macroOf("f")});
    profile().macroKeyInfoList().assign(list.bytes());
    for (int i = 0; i < 5; ++i) SetButtonToMacro(button(static_cast<std::size_t>(i)), list.view(), i, kFirstMacroItemId + i);
    const TBUTTONFUNCINFO sixth = TBUTTONFUNCINFO::fromBytes(button(5).bytes());
    run(6, [](TkoMacroClass& m, int& index) {
        m.CreateNewMacro(QStringLiteral("g"));
        m.setMacroListIndex(5);
        index = 5;
        return 1;
    });
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(TBUTTONFUNCINFO::fromBytes(button(5).bytes()), sixth);
    EXPECT_EQ(profile().macroKeyInfoList().nMacroInfoCount(), 7);
    for (int i = 0; i < 5; ++i) expectMacro(static_cast<std::size_t>(i), std::string(1, char('a' + i)).c_str(), i);
    EXPECT_EQ(refreshes, 1);  // the boxes and the menu follow the new list all the same
}

TEST_F(MacroButtons, ABoxOfTheSameMacroIsAccepted) {
    run(6, [](TkoMacroClass& m, int& index) {
        m.setMacroListIndex(1);
        index = 1;
        return 1;
    });
    EXPECT_EQ(warnings, 0);
    expectMacro(5, "b", 1);
    EXPECT_EQ(button(5).macro().macroListCount(), 1);  // a copy of the macro itself
}

TEST(MacroButtonLookUp, FindsTheFirstExactNameAmongTheCountedMacros) {
    auto profile = std::make_unique<TMOUSEPROFILEINFO>();
    const TMACROKEYINFOLIST list = listOf({macroOf("a"), macroOf("B"), macroOf("b"), macroOf("b")});
    profile->view().macroKeyInfoList().assign(list.bytes());
    EXPECT_EQ(FindProfileMacroIndex(profile->view(), QStringLiteral("b")), 2);
    EXPECT_EQ(FindProfileMacroIndex(profile->view(), QStringLiteral("x")), -1);
    profile->view().macroKeyInfoList().setNMacroInfoCount(2);
    EXPECT_EQ(FindProfileMacroIndex(profile->view(), QStringLiteral("b")), -1);
    profile->view().macroKeyInfoList().setNMacroInfoCount(60000);  // never read past the list
    EXPECT_EQ(FindProfileMacroIndex(profile->view(), QStringLiteral("b")), 2);
}
