/*
 * Tests TkoMenuEx, a model of nested item lists (Items, each with SubItems) that is shown as one
 * popup level per list, each holding a TkoMenuBox. The first tests work on the model alone: names,
 * numbers and the ID limit. The rest use MenuRig to check sizing, placement, opening sub-levels by
 * hover or keys, and closing. They also check choosing through the menu's OnItemsClick or an
 * item's own OnClick, rebuilding rows at each show, retranslating on a language change, and the
 * shared selection id.
 */
#include "tuner/menu/ko_menu_ex.h"

#include "core/services/ko_language.h"
#include "testing/sandbox.h"
#include "tuner/menu/ko_menu_box.h"
#include "tuner/tests/menu_rig.h"
#include "ui/language/window_language.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <stdexcept>

using namespace px;
using px::testing::MenuRig;

namespace {

// Builds n captions, stem plus 1 through stem plus n.
QStringList captions(int n, const QString& stem = QStringLiteral("Row ")) {
    QStringList list;
    for (int i = 1; i <= n; ++i) list << stem + QString::number(i);
    return list;
}

}  // namespace

// Add names each item "Item" plus its first free number and uses that number as the ID. A
// sub-item's ID is its owner's ID times 100 plus its own number, so the sub-items of item 2 get
// 201 and 202.
TEST(TkoMenuExTest, ItemsAreNamedAndNumberedByTheirFirstFreeNumber) {
    TkoMenuEx menu;
    for (int i = 0; i < 3; ++i) menu.Items.Add();
    EXPECT_EQ(menu.Items.Items(0)->Name, QStringLiteral("Item1"));
    EXPECT_EQ(menu.Items.Items(2)->Name, QStringLiteral("Item3"));
    EXPECT_EQ(menu.Items.Items(2)->ItemID(), 3u);
    EXPECT_EQ(menu.Items.Items(1)->SubItems().Add()->ItemID(), 201u);
    EXPECT_EQ(menu.Items.Items(1)->SubItems().Add()->ItemID(), 202u);

    // A removed item's number is reused, and the new item goes last.
    menu.Items.Delete(1);
    TkoMenuItemEx* again = menu.Items.Add();
    EXPECT_EQ(again->Name, QStringLiteral("Item2"));
    EXPECT_EQ(again->ItemID(), 2u);
    EXPECT_EQ(menu.Items.Items(2), again);

    // Names compare without case.
    menu.Items.Items(0)->Name = QStringLiteral("ITEM5");
    menu.Items.Items(2)->Name = QStringLiteral("item1");
    EXPECT_EQ(menu.Items.Add()->Name, QStringLiteral("Item2"));
    EXPECT_EQ(menu.Items.Add()->ItemID(), 4u);
}

// The eleventh item has ID 11. After its sub-level is cleared, numbering restarts at 1, giving
// 1101 to 1104, and rootMenu still leads back to the menu.
TEST(TkoMenuExTest, AClearedSubLevelNumbersFromItsOwnerAgain) {
    TkoMenuEx menu;
    for (int i = 0; i < 11; ++i) menu.Items.Add();
    TkoMenuItemsEx& macros = menu.Items.Items(10)->SubItems();
    macros.Add();
    macros.Add();
    macros.Clear();
    for (int i = 0; i < 4; ++i) macros.Add();
    EXPECT_EQ(macros.Items(0)->ItemID(), 1101u);
    EXPECT_EQ(macros.Items(3)->ItemID(), 1104u);
    EXPECT_EQ(macros.Items(3)->rootMenu(), &menu);
}

// Each nesting level multiplies the ID by 100 and adds 1. The sixth level would need 10101010101,
// which exceeds 4294967295, so Add throws and the level stays empty.
TEST(TkoMenuExTest, AnIdBeyondThirtyTwoBitsIsRefused) {
    TkoMenuEx menu;
    TkoMenuItemsEx* level = &menu.Items;
    // 1, 101, 10101, 1010101, 101010101 fit; 10101010101 does not.
    for (int depth = 0; depth < 5; ++depth) level = &level->Add()->SubItems();
    EXPECT_THROW(level->Add(), std::range_error);
    EXPECT_EQ(level->Count(), 0);
}

// With ItemHeight 10 in the parameters, rows are expected at 20. Item 3's own ItemHeight of 24
// overrides that.
TEST(TkoMenuExTest, RowHeightsFollowTheParametersAndTheItems) {
    MenuRig rig;
    rig.menu->Parameters.ItemHeight = 10;
    rig.menu->Items.Items(2)->ItemHeight = 24;
    rig.show();
    TkoMenuBox* box = rig.top().box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->ItemByIndex(0)->height(), 20);
    EXPECT_EQ(box->ItemByIndex(2)->height(), 24);
    rig.menu->CloseMenu();

    MenuRig plain;
    // Without custom parameters, each row is 40 high and the popup is exactly 3 × 40 = 120.
    plain.menu->UseCustomMenuParams = false;
    plain.show();
    EXPECT_EQ(plain.top().box()->ItemByIndex(0)->height(), 40);
    // No margins without custom parameters.
    EXPECT_EQ(plain.top().popup()->height(), 120);
}

// Sixteen rows of 30 plus the 4-pixel margin above and below give 488. A list longer than the
// screen is clamped to the screen height and scrolled instead. CustomHeight overrides both rules.
TEST(TkoMenuExTest, PopupHeightIsTheRowsAndMarginsUpToTheScreen) {
    MenuRig sixteen(captions(16));
    sixteen.show();
    EXPECT_EQ(sixteen.top().popup()->height(), 16 * 30 + 8);
    sixteen.menu->CloseMenu();

    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    MenuRig tall(captions(screenHeight / 30 + 5));
    tall.show();
    EXPECT_EQ(tall.top().popup()->height(), screenHeight);
    // The rows below the screen's edge are reached by scrolling.
    TkoMenuBox* box = tall.top().box();
    box->scrollRows(100);
    EXPECT_GT(box->scrollOffset(), 0);
    tall.menu->CloseMenu();

    MenuRig custom(captions(16));
    custom.menu->Parameters.CustomHeight = 300;
    custom.show();
    EXPECT_EQ(custom.top().popup()->height(), 300);
}

// The width is the longest caption's advance in ItemFont, plus 100, plus 8 for the margins.
// CustomWidth 150 overrides it, and one-letter captions are expected to give exactly 100.
TEST(TkoMenuExTest, PopupWidthFollowsTheLongestCaption) {
    MenuRig rig({QStringLiteral("Click"), QStringLiteral("Basic"), QStringLiteral("Middle Button")});
    rig.show();
    const int text = QFontMetrics(rig.menu->Parameters.ItemFont).horizontalAdvance(QStringLiteral("Middle Button"));
    EXPECT_EQ(rig.top().popup()->width(), text + 100 + 8);
    rig.menu->CloseMenu();

    MenuRig custom;
    custom.menu->Parameters.CustomWidth = 150;
    custom.show();
    EXPECT_EQ(custom.top().popup()->width(), 150);
    custom.menu->CloseMenu();

    // One-letter captions keep the first width.
    MenuRig letters({QStringLiteral("A"), QStringLiteral("B")});
    letters.show();
    EXPECT_EQ(letters.top().popup()->width(), 100);
}

// By default the popup's left edge sits one pixel right of the target, with its vertical centre
// within one pixel of the target's centre.
TEST(TkoMenuExTest, TheTopLevelOpensBesideItsTargetOrOnTheLeftOfTheWindow) {
    MenuRig rig;
    rig.show();
    const QRect target(rig.target->mapToGlobal(QPoint(0, 0)), rig.target->size());
    const QRect popup = rig.top().popup()->geometry();
    EXPECT_EQ(popup.left(), target.right() + 1);
    EXPECT_NEAR(popup.center().y(), target.center().y(), 1);
    rig.menu->CloseMenu();

    // Near the right edge of the screen it opens on the left of the window.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Near the screen's right edge, the popup's right edge lands one pixel left of the window
    // frame, and the popup stays fully on the screen.
    rig.window->move(screen.right() - 200, 100);
    rig.show();
    EXPECT_EQ(rig.top().popup()->geometry().right(), rig.window->frameGeometry().left() - 1);
    EXPECT_TRUE(screen.contains(rig.top().popup()->geometry()));
}

// Hovering row 1 opens its sub-level with the left edge just right of the row and the tops
// aligned. Moving to row 0 closes the sub-level, and closedLevels records only that level.
TEST(TkoMenuExTest, HoverOpensTheSubLevelBesideItsRowAndAnotherRowClosesIt) {
    MenuRig rig;
    rig.show();
    MenuRig::moveTo(MenuRig::rowPoint(rig.top(), 1));
    ASSERT_TRUE(rig.sub().isOpen());
    const QRect row(rig.top().box()->ItemByIndex(1)->mapToGlobal(QPoint(0, 0)), rig.top().box()->ItemByIndex(1)->size());
    EXPECT_EQ(rig.sub().popup()->geometry().left(), row.right() + 1);
    EXPECT_EQ(rig.sub().popup()->geometry().top(), row.top());

    // The events now reach the sub-level's window; the parent still follows
    // the pointer over its own rows.
    MenuRig::moveTo(MenuRig::rowPoint(rig.top(), 0));
    EXPECT_FALSE(rig.sub().isOpen());
    EXPECT_TRUE(rig.top().isOpen());
    ASSERT_EQ(rig.closedLevels.size(), 1u);
    EXPECT_EQ(rig.closedLevels[0], &rig.sub());
}

// Escape closes only the innermost level. Moving a few pixels within the same row does not reopen
// it, and a second Escape closes the top level without choosing anything.
TEST(TkoMenuExTest, EscapeClosesOneLevelAndMovingWithinTheRowDoesNotReopenIt) {
    MenuRig rig;
    rig.show();
    const QPoint basic = MenuRig::rowPoint(rig.top(), 1);
    MenuRig::moveTo(basic);
    ASSERT_TRUE(rig.sub().isOpen());
    MenuRig::key(Qt::Key_Escape);
    EXPECT_FALSE(rig.sub().isOpen());
    EXPECT_TRUE(rig.top().isOpen());
    MenuRig::moveTo(basic + QPoint(3, 1));
    EXPECT_FALSE(rig.sub().isOpen());
    MenuRig::key(Qt::Key_Escape);
    EXPECT_FALSE(rig.top().isOpen());
    EXPECT_TRUE(rig.chosen.empty());
}

// OnItemsClick receives the item, its owner's name Item2, ID 202, a null buffer and size 0. It
// runs only after both levels have closed, as openWhenChosen shows.
TEST(TkoMenuExTest, ChoosingASubItemClosesEveryLevelFirst) {
    MenuRig rig;
    bool openWhenChosen = true;
    rig.menu->OnItemsClick = [&](TkoMenuItemEx* item, const QString& name, quint32 id, void* buffer, int size) {
        openWhenChosen = rig.top().isOpen() || rig.sub().isOpen();
        rig.chosen.push_back(id);
        EXPECT_EQ(name, QStringLiteral("Item2"));
        EXPECT_EQ(item->Caption, QStringLiteral("Copy"));
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(size, 0);
    };
    rig.show();
    MenuRig::moveTo(MenuRig::rowPoint(rig.top(), 1));
    MenuRig::click(MenuRig::rowPoint(rig.sub(), 1));
    EXPECT_EQ(rig.chosen, std::vector<quint32>{202});
    EXPECT_FALSE(openWhenChosen);
    EXPECT_EQ(rig.closedLevels.size(), 2u);
}

// The third item's own OnClick runs in place of the menu's OnItemsClick, so nothing reaches
// rig.chosen. Other rows still go to the menu's event, which records ID 1.
TEST(TkoMenuExTest, AnItemsOwnOnClickReplacesTheMenusEvent) {
    MenuRig rig;
    int own = 0;
    rig.top().Items(2)->OnClick = [&](TkoMenuItemEx* item, void*, int) { own += item->ItemID() == 3 ? 1 : 100; };
    rig.show();
    MenuRig::click(MenuRig::rowPoint(rig.top(), 2));
    EXPECT_EQ(own, 1);
    EXPECT_TRUE(rig.chosen.empty());
    rig.show();
    MenuRig::click(MenuRig::rowPoint(rig.top(), 0));
    EXPECT_EQ(rig.chosen, std::vector<quint32>{1});
}

TEST(TkoMenuExTest, APressOutsideEveryLevelClosesThemAll) {
    MenuRig rig;
    rig.show();
    MenuRig::moveTo(MenuRig::rowPoint(rig.top(), 1));
    ASSERT_TRUE(rig.sub().isOpen());
    // Window point (300, 250) lies outside both popups.
    MenuRig::mouse(QEvent::MouseButtonPress, rig.window->mapToGlobal(QPoint(300, 250)));
    EXPECT_FALSE(rig.sub().isOpen());
    EXPECT_FALSE(rig.top().isOpen());
    EXPECT_TRUE(rig.chosen.empty());
}

// Down twice lands on the row with sub-items, and Right opens its level. Left closes that level,
// and Return on the same row reopens it. The final Down and Return choose the second sub-item, ID
// 202, and close the menu.
TEST(TkoMenuExTest, KeysMoveOpenAndChoose) {
    MenuRig rig;
    rig.show();
    MenuRig::key(Qt::Key_Down);
    MenuRig::key(Qt::Key_Down);
    MenuRig::key(Qt::Key_Right);
    ASSERT_TRUE(rig.sub().isOpen());
    MenuRig::key(Qt::Key_Down);
    MenuRig::key(Qt::Key_Left);
    EXPECT_FALSE(rig.sub().isOpen());
    MenuRig::key(Qt::Key_Return);
    ASSERT_TRUE(rig.sub().isOpen());
    MenuRig::key(Qt::Key_Down);
    MenuRig::key(Qt::Key_Return);
    EXPECT_EQ(rig.chosen, std::vector<quint32>{202});
    EXPECT_FALSE(rig.top().isOpen());
}

// Calling show() while the menu is open closes every level instead of reopening it.
TEST(TkoMenuExTest, ShowingAgainWhileOpenClosesTheMenu) {
    MenuRig rig;
    rig.show();
    MenuRig::moveTo(MenuRig::rowPoint(rig.top(), 1));
    rig.show();
    EXPECT_FALSE(rig.top().isOpen());
    EXPECT_FALSE(rig.sub().isOpen());
}

// Rows are rebuilt from the items at every show. After item 3 is deleted, the IDs are 1 and 2, so
// the three new items get 3, 4 and 5, and the fifth row is ID 5.
TEST(TkoMenuExTest, RowsFollowTheItemsAtEveryShow) {
    MenuRig rig;
    rig.show();
    rig.menu->CloseMenu();
    rig.top().Items(0)->Caption = QStringLiteral("Right Click");
    rig.top().Delete(2);
    rig.show();
    TkoMenuBox* box = rig.top().box();
    ASSERT_EQ(box->Count(), 2);
    EXPECT_EQ(box->ItemByIndex(0)->Text(), QStringLiteral("Right Click"));
    EXPECT_TRUE(box->ItemByIndex(1)->IsExtender());
    rig.menu->CloseMenu();
    for (int i = 0; i < 3; ++i) rig.top().Add()->Caption = QStringLiteral("More");
    rig.show();
    EXPECT_EQ(rig.top().box()->Count(), 5);
    EXPECT_EQ(rig.top().box()->ItemByIndex(4)->ItemID(), 5u);
}

// The menu translates its own rows: a language change of its window shows
// the rows of every open level in the new language at once, and the next
// show translates them again.
TEST(TkoMenuExTest, OpenLevelsFollowALanguageChangeOfTheirWindow) {
    // The destructor resets the current language table when the test leaves, even when an ASSERT
    // returns early.
    struct DropTheTable {
        ~DropTheTable() { TkoLanguage::resetCurrentTable(); }
    } dropTheTable;
    MenuRig rig;
    WindowLanguage language(rig.window.get(), px::testing::programDir());
    // rows reads the texts the boxes show, while translated applies TranslateText to the captions.
    // Equal lists mean every open row was retranslated.
    const auto rows = [](TkoMenuItemsEx& level) {
        QStringList texts;
        for (int i = 0; i < level.box()->Count(); ++i) texts << level.box()->ItemByIndex(i)->Text();
        return texts;
    };
    const auto translated = [](TkoMenuItemsEx& level) {
        QStringList texts;
        for (int i = 0; i < level.Count(); ++i) texts << TranslateText(level.Items(i)->Caption);
        return texts;
    };
    rig.show();
    MenuRig::moveTo(MenuRig::rowPoint(rig.top(), 1));
    ASSERT_TRUE(rig.sub().isOpen());
    struct Step {
        const char* lang;
        const char* click;
        const char* cut;
    };
    // The last step returns to 0409, whose texts match the captions Click and Cut.
    for (const Step s : {Step{"0804", "左键", "剪切"}, Step{"0404", "左鍵", "剪下"}, Step{"0409", "Click", "Cut"}}) {
        SCOPED_TRACE(s.lang);
        language.SetLang(QString::fromLatin1(s.lang));
        EXPECT_EQ(rows(rig.top()).value(0), QString::fromUtf8(s.click));
        EXPECT_EQ(rows(rig.sub()).value(0), QString::fromUtf8(s.cut));
        EXPECT_EQ(rows(rig.top()), translated(rig.top()));
        EXPECT_EQ(rows(rig.sub()), translated(rig.sub()));
    }
    rig.menu->CloseMenu();
    // The language changes while the menu is closed, and the next show still comes up in it.
    language.SetLang(QStringLiteral("0804"));
    rig.show();
    EXPECT_EQ(rows(rig.top()).value(0), QStringLiteral("左键"));
}

// show(3) stores 3 as a selection id shared by all TkoMenuEx objects, marking the third row.
// ShowMainMenu without an id, and an id of -1, mark no row. Id 202 marks no top row but the second
// sub-row. Constructing another TkoMenuEx resets the shared id to 0.
TEST(TkoMenuExTest, TheSelectionIdIsSharedAndAMenuWithoutOneMarksNoRow) {
    MenuRig rig;
    rig.show(3);
    EXPECT_EQ(TkoMenuEx::selectionId(), 3);
    EXPECT_EQ(rig.top().box()->ItemIndex(), 2);
    rig.menu->CloseMenu();

    rig.menu->ShowMainMenu(rig.target, vgPlacementRightCenter);
    EXPECT_EQ(rig.top().box()->ItemIndex(), -1);
    rig.menu->CloseMenu();

    rig.show(-1);
    EXPECT_EQ(rig.top().box()->ItemIndex(), -1);
    rig.menu->CloseMenu();

    // The sub-level matches the same id.
    rig.show(202);
    EXPECT_EQ(rig.top().box()->ItemIndex(), -1);
    MenuRig::moveTo(MenuRig::rowPoint(rig.top(), 1));
    EXPECT_EQ(rig.sub().box()->ItemIndex(), 1);
    rig.menu->CloseMenu();

    TkoMenuEx another;
    EXPECT_EQ(TkoMenuEx::selectionId(), 0);
}
