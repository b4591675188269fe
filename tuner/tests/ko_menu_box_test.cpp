/*
 * Tests TkoMenuBox, the widget holding the rows of one open menu level, through MenuRig. MenuRig
 * builds a three-row menu whose second row has sub-items, shows it, and drives it with synthetic
 * pointer and key events. The tests check row layout and hit testing by point or index, the rules
 * that decide whether a button release chooses a row, which row counts as selected and how it is
 * highlighted, and which check mark variant the menu parameters produce.
 */
#include "tuner/menu/ko_menu_box.h"

#include "tuner/tests/menu_rig.h"

#include <gtest/gtest.h>

#include <QPixmap>

using namespace px;
using px::testing::MenuRig;
using Highlight = TkoMenuBox::Highlight;

// With the rig's parameters, rows are 30 pixels high inside a 4-pixel margin. Row i sits at (4, 4
// + 30i), and its width is the box width minus 8; for example, row 2 starts at y = 64. Point (2,
// 2) falls in the margin and hits no row, and indices 3 and -1 return null.
TEST(TkoMenuBoxTest, RowsAreStackedInsideTheMarginsAndFoundByPosition) {
    MenuRig rig;
    rig.show();
    TkoMenuBox* box = rig.top().box();
    ASSERT_EQ(box->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const QRect r(box->ItemByIndex(i)->mapTo(box, QPoint(0, 0)), box->ItemByIndex(i)->size());
        EXPECT_EQ(r, QRect(4, 4 + 30 * i, box->width() - 8, 30)) << i;
        EXPECT_EQ(box->ItemByPoint(r.center().x(), r.center().y()), box->ItemByIndex(i));
    }
    EXPECT_EQ(box->ItemByPoint(2, 2), nullptr);  // the margin
    EXPECT_EQ(box->ItemByIndex(3), nullptr);
    EXPECT_EQ(box->ItemByIndex(-1), nullptr);
    EXPECT_EQ(box->ItemByIndex(0)->OwnerBox(), box);
}

// None of these cases chooses an item. Press and release on different rows, or a right-button
// click, closes the menu. Releasing over a row with sub-items, or in the margin, leaves it open.
// Each case builds a fresh rig.
TEST(TkoMenuBoxTest, ReleaseRulesDecideWhetherAnItemIsChosen) {
    struct Case {
        const char* what;
        int pressRow;   // -1: no press
        int releaseRow; // -1: in the margin
        Qt::MouseButton button;
        bool stillOpen;
    };
    const Case cases[] = {
        {"press on one row, release on another", 0, 2, Qt::LeftButton, false},
        {"release over a row with sub-items", 1, 1, Qt::LeftButton, true},
        {"right-button click", 2, 2, Qt::RightButton, false},
        {"release outside every row", 0, -1, Qt::LeftButton, true},
    };
    for (const Case& c : cases) {
        MenuRig rig;
        rig.show();
        // Row -1 maps to the popup's local point (1, 1), which lies in the margin.
        const auto at = [&](int row) { return row < 0 ? rig.top().popup()->mapToGlobal(QPoint(1, 1)) : MenuRig::rowPoint(rig.top(), row); };
        if (c.pressRow >= 0) {
            MenuRig::moveTo(at(c.pressRow));
            MenuRig::mouse(QEvent::MouseButtonPress, at(c.pressRow), c.button);
        }
        MenuRig::moveTo(at(c.releaseRow));
        MenuRig::mouse(QEvent::MouseButtonRelease, at(c.releaseRow), c.button);
        EXPECT_TRUE(rig.chosen.empty()) << c.what;
        EXPECT_EQ(rig.top().isOpen(), c.stillOpen) << c.what;
    }
}

// Pressing the row with sub-items records it as pressedRow but leaves ItemIndex at -1. The release
// clears pressedRow and keeps the menu open.
TEST(TkoMenuBoxTest, PressingARowWithSubItemsSelectsNothing) {
    MenuRig rig;
    rig.show();
    const QPoint basic = MenuRig::rowPoint(rig.top(), 1);
    MenuRig::moveTo(basic);
    MenuRig::mouse(QEvent::MouseButtonPress, basic);
    EXPECT_EQ(rig.top().box()->ItemIndex(), -1);
    EXPECT_EQ(rig.top().box()->pressedRow(), rig.top().box()->ItemByIndex(1));
    MenuRig::mouse(QEvent::MouseButtonRelease, basic);
    EXPECT_TRUE(rig.top().isOpen());
    EXPECT_EQ(rig.top().box()->pressedRow(), nullptr);
}

// show(3) passes selection id 3, which marks the third row. That row gets the Pressed highlight
// and the drawn check mark rather than a check image. Pointing at row 0 gives that row Hover,
// while the selected row keeps Pressed.
TEST(TkoMenuBoxTest, TheSelectedRowShowsThePressedHighlightAndTheCheckMark) {
    MenuRig rig;
    rig.show(3);
    TkoMenuBox* box = rig.top().box();
    TkoMenuBoxItem* disable = box->ItemByIndex(2);
    EXPECT_TRUE(disable->IsSelected());
    EXPECT_EQ(box->highlightOf(disable), Highlight::Pressed);
    EXPECT_EQ(box->highlightOf(box->ItemByIndex(0)), Highlight::Normal);
    EXPECT_TRUE(disable->checkMarkShown());
    EXPECT_FALSE(disable->checkImageShown());
    EXPECT_FALSE(box->ItemByIndex(0)->checkMarkShown());

    // The pointer's row gets the hover highlight; the selected one keeps its own.
    MenuRig::moveTo(MenuRig::rowPoint(rig.top(), 0));
    EXPECT_EQ(box->highlightOf(box->ItemByIndex(0)), Highlight::Hover);
    EXPECT_EQ(box->highlightOf(disable), Highlight::Pressed);
    rig.menu->CloseMenu();

    // Without the selected state the row looks like the others.
    box->ShowSelectedState = false;
    rig.show(3);
    EXPECT_EQ(box->highlightOf(disable), Highlight::Normal);
}

// Turning MenuShowSelectedCheckMark off hides both the mark and the image. A 16 by 14 check image
// with ItemShowCheck off shows the image with no mark and no frame.
TEST(TkoMenuBoxTest, TheCheckMarkFollowsTheParameters) {
    MenuRig noMark;
    noMark.menu->Parameters.MenuShowSelectedCheckMark = false;
    noMark.show(1);
    TkoMenuBoxItem* row = noMark.top().box()->ItemByIndex(0);
    EXPECT_TRUE(row->IsSelected());
    EXPECT_FALSE(row->checkMarkShown());
    EXPECT_FALSE(row->checkImageShown());
    noMark.menu->CloseMenu();

    MenuRig image;
    QPixmap check(16, 14);
    check.fill(Qt::yellow);
    image.menu->Parameters.ItemCheckImage = check;
    image.menu->Parameters.ItemShowCheck = false;
    image.show(1);
    row = image.top().box()->ItemByIndex(0);
    EXPECT_TRUE(row->checkImageShown());
    EXPECT_FALSE(row->checkMarkShown());
    EXPECT_FALSE(row->checkFrameShown());
    image.menu->CloseMenu();

    // A picture of one pixel does not count.
    MenuRig tiny;
    // A 1 by 1 check image is ignored, and the drawn mark is shown instead.
    QPixmap dot(1, 1);
    dot.fill(Qt::yellow);
    tiny.menu->Parameters.ItemCheckImage = dot;
    tiny.show(1);
    row = tiny.top().box()->ItemByIndex(0);
    EXPECT_TRUE(row->checkMarkShown());
    EXPECT_FALSE(row->checkImageShown());
}

// setItemIndex selects exactly one row and deselects the previous one. Deselecting a row directly
// gives ItemIndex -1, and selecting a row directly updates ItemIndex. Index 1, the row with
// sub-items, is refused, leaving no selection.
TEST(TkoMenuBoxTest, SettingItemIndexSelectsExactlyOneRow) {
    MenuRig rig;
    rig.show();
    TkoMenuBox* box = rig.top().box();
    box->setItemIndex(0);
    EXPECT_TRUE(box->ItemByIndex(0)->IsSelected());
    EXPECT_EQ(box->Selected(), box->ItemByIndex(0));
    box->setItemIndex(2);
    EXPECT_FALSE(box->ItemByIndex(0)->IsSelected());
    EXPECT_TRUE(box->ItemByIndex(2)->IsSelected());
    box->ItemByIndex(2)->setIsSelected(false);
    EXPECT_EQ(box->ItemIndex(), -1);
    box->ItemByIndex(0)->setIsSelected(true);
    EXPECT_EQ(box->ItemIndex(), 0);
    box->setItemIndex(1);  // has sub-items
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(box->Selected(), nullptr);
}
