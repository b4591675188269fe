/*
 * Tests TSensitivityPage against a PageRig, whose config holds two CPI tables: the shown one, with
 * X, Y and enabled words per row, and a hardware one. Clicking a row box selects a row. The two
 * bars then edit that row, while the number boxes edit their own rows, and each edit goes to the
 * config and the stored blob and sets SettingsChanged. RefreshCpi reloads the boxes from the
 * config, and the level box enables the first rows. While the rig is initializing, the box, bar
 * and check box edits are ignored.
 */
#include "tuner/pages/sensitivity_page.h"

#include "core/store/default_profiles.h"
#include "tuner/tests/page_rig.h"

#include <gtest/gtest.h>

using namespace px;
using namespace px::testing;

namespace {

class SensitivityPageTest : public ::testing::Test {
protected:
    // rig is declared before page, so it is constructed first and its context is ready when the
    // page takes it.
    SensitivityPageTest() : page(rig.context()) {}

    TNumberBox* box(const char* name) { return child<TNumberBox>(page, name); }
    TTrackBar* bar(const char* name) { return child<TTrackBar>(page, name); }
    QCheckBox* check(const char* name) { return child<QCheckBox>(page, name); }
    // Writes the enabled word into both tables, so the page sees rows that agree before any
    // refresh.
    void setRow(std::size_t r, std::uint16_t x, std::uint16_t y, std::uint16_t enabled) {
        rig.config().cpiState(r).setX(x);
        rig.config().cpiState(r).setY(y);
        rig.config().cpiState(r).setEnabled(enabled);
        rig.config().hwCPIState(r).setEnabled(enabled);
    }
    // Reads the four rows' enabled words from the hardware table or the shown one, for comparing
    // whole tables at once.
    std::vector<int> enabledWords(bool hardware) {
        std::vector<int> words;
        for (std::size_t r = 0; r < 4; ++r)
            words.push_back(hardware ? rig.config().hwCPIState(r).enabled() : rig.config().cpiState(r).enabled());
        return words;
    }

    PageRig rig;
    TSensitivityPage page;
};

}  // namespace

// The rows' X, Y and hidden hardware value after one edit, with the two
// axes tied together or apart. The hardware value is the sensor step nearest
// the larger axis (a tie goes to the lower step).
TEST_F(SensitivityPageTest, AnEditSetsTheAxesAndTheHardwareStepOfTheRow) {
    struct Case {
        const char* what;
        bool separate;
        const char* rowBox;  // clicked first: selects the row
        const char* control;
        int value;
        std::size_t row;
        std::uint16_t x, y, hardware;
    };
    // Rows start at 400, 800, 1600, 3500 (the defaults).
    const Case cases[] = {
        {"Y bar, tied, row 2", false, "X3", "TrackBarCPIY", 1500, 2, 1500, 1500, 1700},
        {"X bar, tied, row 2", false, "Y3", "TrackBarCPIX", 2300, 2, 2300, 2300, 2100},
        {"X box, tied", false, "X1", "X1", 900, 0, 900, 900, 800},
        {"X box, apart", true, "X1", "X1", 3000, 0, 3000, 400, 3000},
        {"Y box, apart: the larger axis counts", true, "Y2", "Y2", 2000, 1, 800, 2000, 2100},
        {"Y bar, apart, the larger X counts", true, "X4", "TrackBarCPIY", 3200, 3, 3500, 3200, 3400},
        {"X box, apart, a tie between steps", true, "X1", "X1", 3200, 0, 3200, 400, 3000},
        {"X bar, apart, lower than Y", true, "Y1", "TrackBarCPIX", 100, 0, 100, 400, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the default rows, so earlier cases cannot change a later one's
        // starting values.
        rig.rig.dm->RestoreToDefaultCPISetting();
        rig.config().setApplyDiffirentXY(c.separate ? 1 : 0);
        page.RefreshCpi();
        // Cleared after the refresh, so the check below proves that the edit itself set the flag.
        rig.state.SettingsChanged = false;
        // The same click handler serves every row box; the box passed decides the row selected.
        page.X1Click(box(c.rowBox));
        ASSERT_EQ(page.SelectedCpiRow(), static_cast<int>(c.row));

        if (QByteArray(c.control).startsWith("TrackBar")) bar(c.control)->setTrackValue(c.value);
        else box(c.control)->setValue(c.value);

        const auto cpi = rig.config().cpiState(c.row);
        EXPECT_EQ(cpi.x(), c.x);
        EXPECT_EQ(cpi.y(), c.y);
        EXPECT_EQ(rig.config().hwCPIState(c.row).x(), c.hardware);
        EXPECT_EQ(rig.config().hwCPIState(c.row).y(), c.hardware);
        EXPECT_EQ(rig.config().hwCPIState(c.row).enabled(), 1);
        // In the blob too, and marked as an edit; the row stays selected,
        // highlighted and shown by the bars.
        EXPECT_EQ(rig.stored().view().configInfo().cpiState(c.row).x(), c.x);
        EXPECT_TRUE(rig.state.SettingsChanged);
        EXPECT_EQ(page.SelectedCpiRow(), static_cast<int>(c.row));
        EXPECT_EQ(page.highlightedRow(), static_cast<int>(c.row));
        EXPECT_EQ(bar("TrackBarCPIX")->trackValue(), c.x);
        EXPECT_EQ(bar("TrackBarCPIY")->trackValue(), c.y);
        EXPECT_EQ(box(QStringLiteral("X%1").arg(c.row + 1).toLatin1().constData())->value(), c.x);
        EXPECT_EQ(box(QStringLiteral("Y%1").arg(c.row + 1).toLatin1().constData())->value(), c.y);
    }
}

TEST_F(SensitivityPageTest, TheRefreshMakesTheEnabledLevelsTheFirstRows) {
    setRow(0, 400, 400, 1);
    setRow(1, 800, 800, 0);
    setRow(2, 1600, 1600, 1);
    setRow(3, 3500, 3500, 0);

    // Only rows 0 and 2 were enabled. The refresh counts 2 and enables the first two rows in both
    // tables without moving any values.
    page.RefreshCpi();

    EXPECT_EQ(box("NBCPILEVEL")->value(), 2);
    for (const char* name : {"X1", "Y1", "X2", "Y2"}) EXPECT_TRUE(box(name)->isEnabled()) << name;
    for (const char* name : {"X3", "Y3", "X4", "Y4"}) EXPECT_FALSE(box(name)->isEnabled()) << name;
    EXPECT_EQ(enabledWords(false), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(enabledWords(true), (std::vector<int>{1, 1, 0, 0}));
    // The values themselves stay; the boxes show them.
    EXPECT_EQ(box("X3")->value(), 1600);
    // Row 2 is now disabled but keeps 1600, and its box still shows it.
    EXPECT_EQ(rig.config().cpiState(2).x(), 1600);
}

TEST_F(SensitivityPageTest, TheLevelCountEnablesTheFirstRowsInBothTables) {
    page.RefreshCpi();
    box("NBCPILEVEL")->setValue(1);

    for (const char* name : {"X2", "Y2", "X3", "Y3", "X4", "Y4"}) EXPECT_FALSE(box(name)->isEnabled()) << name;
    EXPECT_TRUE(box("X1")->isEnabled());
    EXPECT_EQ(enabledWords(false), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(enabledWords(true), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(rig.stored().view().configInfo().cpiState(1).enabled(), 0);
    EXPECT_TRUE(rig.state.SettingsChanged);

    box("NBCPILEVEL")->setValue(3);
    EXPECT_EQ(enabledWords(false), (std::vector<int>{1, 1, 1, 0}));
    // Below 1 is nothing (the box cannot go there; the routine refuses it).
    page.SetCpiLevelCount(0);
    EXPECT_EQ(enabledWords(true), (std::vector<int>{1, 1, 1, 0}));
}

TEST_F(SensitivityPageTest, EveryRefreshSelectsTheSecondRow) {
    page.RefreshCpi();
    rig.state.SettingsChanged = false;
    setRow(0, 400, 500, 1);
    setRow(1, 900, 1000, 1);
    // Selects row 3, so the refresh below must move the selection away from it.
    page.X1Click(box("Y4"));
    ASSERT_EQ(page.highlightedRow(), 3);

    page.RefreshCpi();

    // After any refresh the selection is row 1, whichever row was selected before.
    EXPECT_EQ(page.SelectedCpiRow(), 1);
    EXPECT_EQ(page.highlightedRow(), 1);
    EXPECT_EQ(bar("TrackBarCPIX")->trackValue(), 900);
    EXPECT_EQ(bar("TrackBarCPIY")->trackValue(), 1000);
    // Loading the bars wrote nothing.
    EXPECT_EQ(rig.config().cpiState(0).y(), 500);
    EXPECT_FALSE(rig.state.SettingsChanged);
    // The bars now edit that row.
    rig.config().setApplyDiffirentXY(1);
    bar("TrackBarCPIX")->setTrackValue(1200);
    EXPECT_EQ(rig.config().cpiState(1).x(), 1200);
    EXPECT_EQ(rig.config().cpiState(0).x(), 400);
}

TEST_F(SensitivityPageTest, WhileTheWindowFillsOnlyTheLevelBoxAndTheBarsCopyStillAct) {
    page.RefreshCpi();
    rig.state.SettingsChanged = false;
    // Marks the window as filling: box, check box and bar events must then leave the config, the
    // blob and the flag alone.
    rig.initializing = true;
    const auto before = rig.stored();

    box("X2")->setValue(2000);
    check("CHKApplyDiffirentXY")->click();
    bar("TrackBarCPIY")->setTrackValue(2500);
    EXPECT_EQ(rig.config().cpiState(1).x(), 800);
    EXPECT_EQ(rig.config().cpiState(1).y(), 800);
    EXPECT_EQ(rig.config().applyDiffirentXY(), 0);
    EXPECT_FALSE(rig.state.SettingsChanged);
    EXPECT_EQ(rig.stored(), before);
    // The bar still put its value into the selected row's box.
    EXPECT_EQ(box("Y2")->value(), 2500);

    // The level box has no such test.
    box("NBCPILEVEL")->setValue(2);
    // The level box ignores the initializing flag and changes the tables and the flag all the
    // same.
    EXPECT_EQ(enabledWords(false), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_TRUE(rig.state.SettingsChanged);
}

TEST_F(SensitivityPageTest, TheCheckBoxesWriteTheirSettings) {
    rig.config().setApplyCPISettingEachProfile(1);
    page.RefreshCpi();
    check("CHKApplyDiffirentXY")->click();
    EXPECT_EQ(rig.config().applyDiffirentXY(), 1);
    EXPECT_EQ(rig.config().applyCPISettingEachProfile(), 1);
    EXPECT_TRUE(rig.state.SettingsChanged);
    // A check box edit schedules nothing; only the acceleration refresh below does.
    EXPECT_TRUE(rig.scheduled.empty());

    // The hidden acceleration box changes only through a refresh: its event
    // carries the value into the pointer-settings block and replaces what
    // was pending with a keyword that runs nothing.
    rig.state.SettingsChanged = false;
    rig.config().setApplyAccelaration(1);
    page.RefreshCpi();
    // The refresh, not a click, copies the acceleration setting into the pointer-settings block
    // and schedules ACCELARATION in place of what was pending.
    EXPECT_EQ(rig.state.PointerSettingsBlock.view().accelerationLevel(), 1);
    EXPECT_EQ(rig.scheduled, std::vector<QString>{QStringLiteral("ACCELARATION")});
    EXPECT_TRUE(rig.state.SettingsChanged);
    EXPECT_EQ(rig.stored().view().configInfo().applyAccelaration(), 1);
}

TEST_F(SensitivityPageTest, DefaultsRestoreTheLevelsAndShowThem) {
    setRow(0, 2000, 2000, 1);
    setRow(3, 100, 100, 0);
    rig.config().setApplyDiffirentXY(1);
    page.RefreshCpi();
    rig.state.SettingsChanged = false;

    // The edited rows and the separate-axes setting must all return to defaults through this one
    // button.
    child<QAbstractButton>(page, "BSBTNSENSDEFAULTS")->click();

    int r = 0;
    for (const std::uint16_t level : defaults::kDefaultCpiLevels) {
        const QByteArray x = "X" + QByteArray::number(++r);
        EXPECT_EQ(box(x.constData())->value(), level) << r;
        EXPECT_TRUE(box(x.constData())->isEnabled()) << r;
    }
    EXPECT_EQ(box("NBCPILEVEL")->value(), 4);
    EXPECT_FALSE(check("CHKApplyDiffirentXY")->isChecked());
    EXPECT_EQ(rig.stored().view().configInfo().cpiState(0).x(), defaults::kDefaultCpiLevels[0]);
    // Restoring defaults ends with the same row-1 selection as a refresh.
    EXPECT_EQ(page.SelectedCpiRow(), 1);
    EXPECT_TRUE(rig.state.SettingsChanged);
}
