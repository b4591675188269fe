/*
 * Tests the three settings pages (sensitivity, advanced, system setting) inside a tab control
 * sized like the main window, fed from a PageRig's data model. The fixture adds six named commands
 * whose handlers log their names to ran, then lets the pages register on the same command setting.
 * refresh() pushes the whole profile buffer through SetData, the single path by which the pages
 * get filled. The tests check several things: one SetData fills every page while some window
 * handlers still run; captions fit in each language; clicks on row boxes select rows; controls
 * show their state under the skin's style sheet; and hidden pages built late match pages built at
 * once without touching profile data or shared state.
 */
#include "tuner/pages/settings_pages.h"

#include "core/services/ko_command_setting.h"
#include "core/services/ko_language.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/pages/advanced_page.h"
#include "tuner/pages/sensitivity_page.h"
#include "tuner/pages/system_setting_page.h"
#include "tuner/tests/page_rig.h"
#include "ui/language/window_language.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

using namespace px;
using namespace px::testing;

namespace {

// The pages in a tab control of the main window's size, under the skin's
// style, with the window's six refresh commands.
class SettingsPagesTest : public ::testing::Test {
protected:
    // Members are built in declaration order (rig, window, tabs, pages, commands, ran). So tabs
    // already has the window as parent when pages is built from rig's context, and the command
    // setting does not exist yet; the pages only reach it through registerCommands below.
    SettingsPagesTest() : tabs(&window), pages(rig.context(), tabs) {
        window.resize(850, 655);
        // The tab control's place inside the 850x655 window. Its size sets the page rectangles
        // that the caption-fit test measures controls against.
        tabs.setGeometry(438, 70, 388, 514);
        window.setStyleSheet(loadSkinStyleSheet(programDir()));
        // Each command's OnExecute appends its name to ran, so a test can read which of the six
        // still ran, and in what order, once the pages have registered. After registerCommands,
        // the first test sees only SetButton, SetProfileBtn and SetLED logging.
        for (const char* name : {"SetButton", "SetCPI", "SetMouseParam", "SetProfileBtn", "SetReport", "SetLED"}) {
            TkoCommand& command = commands.Commands().Add(QString::fromLatin1(name));
            // name points at a string literal, so the captured pointer stays valid for as long as
            // the fixture lives.
            command.OnExecute = [this, name](TkoGetSet, void*, std::uint32_t) { ran.push_back(QString::fromLatin1(name)); };
        }
        // Registration comes after all six commands exist, the same order the hidden-pages test
        // uses for its second command setting.
        pages.registerCommands(commands);
    }
    // The language test switches the global language table. Resetting it here keeps every
    // following test on the default texts.
    void TearDown() override { TkoLanguage::resetCurrentTable(); }

    // Sends the whole all-profiles buffer, TALLGAMESINFO::kSize bytes, through SetData. Tests edit
    // the current profile's config first and then call this, so the pages show the edited values.
    void refresh() { commands.SetData(rig.rig.dm->allProfileSettingInfo().bytes().data(), static_cast<int>(TALLGAMESINFO::kSize)); }

    PageRig rig;
    QWidget window;
    QTabWidget tabs;
    TSettingsPages pages;
    TkoCommandSetting commands;
    std::vector<QString> ran;
};

}  // namespace

TEST_F(SettingsPagesTest, OneSetDataRefreshesEveryPageAndLeavesTheOtherCommands) {
    // The pages add themselves as tabs in this order, which the later setCurrentIndex calls (1
    // advanced, 2 system setting) rely on.
    ASSERT_EQ(tabs.count(), 3);
    EXPECT_EQ(tabs.widget(0), &pages.sensitivity());
    EXPECT_EQ(tabs.widget(1), &pages.advanced());
    EXPECT_EQ(tabs.widget(2), &pages.systemSetting());

    TDM& dm = *rig.rig.dm;
    // The edits below go to the current profile, so profile 3 is made current first and its config
    // is the one refresh carries to the pages.
    ASSERT_TRUE(dm.SwitchToProfile(3));
    const auto config = dm.currentProfileInfo().view().configInfo();
    // Row 1 gets 2700 on both axes. Boxes are numbered from 1 and rows from 0, so the value shows
    // up in the box named X2.
    config.cpiState(1).setX(2700);
    config.cpiState(1).setY(2700);
    // Each field set here is checked on its own page after refresh: 250 on the advanced radio
    // buttons, 15 on the system page's track bar.
    config.setReportRate(250);
    config.setPointerSpeed(15);
    // The colour 255,0,255 is shown by the advanced page as colour tag 4.
    config.ledConfig().setR(255);
    config.ledConfig().setG(0);
    config.ledConfig().setB(255);
    // Row 3 is selected beforehand so that the check after refresh proves the refresh moved the
    // selection: both SelectedCpiRow and highlightedRow end at 1, not 3.
    pages.sensitivity().selectRow(3);

    refresh();

    // The window's own handlers still run, in their order.
    EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("SetButton"), QStringLiteral("SetProfileBtn"), QStringLiteral("SetLED")}));
    // Row 1's X value from the profile, shown in its box.
    EXPECT_EQ(child<TNumberBox>(pages.sensitivity(), "X2")->value(), 2700);
    EXPECT_EQ(pages.sensitivity().SelectedCpiRow(), 1);
    EXPECT_EQ(pages.sensitivity().highlightedRow(), 1);
    // The X track bar follows the selected row, so it too reads 2700.
    EXPECT_EQ(child<TTrackBar>(pages.sensitivity(), "TrackBarCPIX")->trackValue(), 2700);
    EXPECT_TRUE(child<QRadioButton>(pages.advanced(), "RD250HZ")->isChecked());
    EXPECT_EQ(pages.advanced().shownColorTag(), 4);
    EXPECT_EQ(child<TTrackBar>(pages.systemSetting(), "TrackBarPointerSpeed")->trackValue(), 15);
}

// Every caption fits its control, and every control lies inside its page, in
// each language of ko.local.
TEST_F(SettingsPagesTest, TheTextsFitTheirControlsInEveryLanguage) {
    // A skin image cache rooted at the skin folder plus a trailing separator. LoadSkinImages gives
    // the image buttons their pictures, so the sizes measured below are those of the real window.
    TImageDataBase cache;
    cache.SetImageBasePath(skinFolder(programDir()) + QLatin1Char('/'));
    pages.LoadSkinImages(cache);
    // The window is shown and events are processed so that layout and style polishing have run
    // before any geometry or size hint is read.
    window.show();
    QCoreApplication::processEvents();
    // Sits on top of the shown window; each SetLang below swaps every text in it, and TearDown
    // later restores the default table.
    WindowLanguage language(&window, programDir());
    refresh();
    // Each language runs under its own SCOPED_TRACE, so a failure names the language as well as
    // the control.
    for (const char* lang : {"0409", "0804", "0404"}) {
        SCOPED_TRACE(lang);
        language.SetLang(QString::fromLatin1(lang));
        for (int t = 0; t < tabs.count(); ++t) {
            // Each tab is made current before its children are measured, so a page that is only
            // built when its tab is first shown exists here.
            tabs.setCurrentIndex(t);
            QWidget* page = tabs.widget(t);
            for (QWidget* w : page->findChildren<QWidget*>()) {
                // Only visible direct children of the page are checked. Nested widgets are placed
                // in their parent's coordinates, not the page's, so comparing them with
                // page->rect() would be meaningless.
                if (w->isHidden() || w->parentWidget() != page) continue;
                // The trace names the control and its text property. The text is empty for widgets
                // that have no text property.
                const QString what = w->objectName() + QStringLiteral(" \"") + w->property("text").toString() + QLatin1Char('"');
                SCOPED_TRACE(what.toStdString());
                EXPECT_TRUE(page->rect().contains(w->geometry())) << "outside its page";
                if (qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QCheckBox*>(w) != nullptr ||
                    qobject_cast<QRadioButton*>(w) != nullptr) {
                    // Labels, check boxes and radio buttons must fit their size hint in width. In
                    // height they may fall short of it by up to 2 pixels.
                    EXPECT_LE(w->sizeHint().width(), w->width());
                    EXPECT_LE(w->sizeHint().height(), w->height() + 2);
                } else if (auto* button = qobject_cast<ImageButton*>(w)) {
                    // Image buttons are measured by the pixel width of their caption plus a
                    // 12-pixel margin. For example, a caption 60 pixels wide needs a button at
                    // least 72 wide.
                    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 12, button->width());
                }
            }
        }
        // Outside the default language the label must no longer carry the English caption. This
        // shows SetLang really changed the texts, rather than the fit checks passing on unchanged
        // English.
        if (QByteArray(lang) != "0409") {
            EXPECT_NE(child<QLabel>(pages.sensitivity(), "LabelCpiLevel")->text(), QStringLiteral("CPI Level:"));
        }
    }
}

namespace {

// A left click as the window delivers it: to the widget under the point.
void clickAt(QWidget& window, QPoint at) {
    // childAt finds the deepest visible widget under the point, so the events go where a real
    // click would land, such as a box's inner editor. ASSERT_NE inside a void helper returns only
    // from the helper; the calling test keeps running.
    QWidget* target = window.childAt(at);
    ASSERT_NE(target, nullptr);
    // The point in the target's own coordinates; the press and release carry both this point and
    // its global position.
    const QPointF local = target->mapFrom(&window, at);
    QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The release reports no buttons held, since the left button has just been let go.
    QMouseEvent release(QEvent::MouseButtonRelease, local, target->mapToGlobal(local), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once, so whatever the click changes can already be checked when
    // clickAt returns.
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

// Counts the pixels whose red, green and blue each lie within tolerance of colour; alpha is
// ignored. For example, with colour (100,100,100) and tolerance 12, a pixel (110,95,100) counts
// but (113,100,100) does not.
int pixelsNear(const QImage& image, const QColor& colour, int tolerance) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

}  // namespace

// A row box takes a click anywhere on it, its text in the middle as well as
// its arrows: the row is selected, highlighted and shown by the track bars.
TEST_F(SettingsPagesTest, AClickAnywhereOnARowBoxSelectsItsRow) {
    const auto config = rig.rig.dm->currentProfileInfo().view().configInfo();
    // Every row gets a distinct X and Y, so the two track bars' readings identify exactly which
    // row is selected.
    const std::uint16_t values[4][2] = {{500, 600}, {1000, 1100}, {2000, 2100}, {3000, 3100}};
    for (std::size_t r = 0; r < 4; ++r) {
        config.cpiState(r).setX(values[r][0]);
        config.cpiState(r).setY(values[r][1]);
        // Each row is enabled in both cpiState and hwCPIState before the refresh.
        config.cpiState(r).setEnabled(1);
        config.hwCPIState(r).setEnabled(1);
    }
    window.show();
    tabs.setCurrentIndex(0);
    refresh();
    // As in the first test, the refresh leaves row 1 selected, which is the starting point for the
    // clicks.
    ASSERT_EQ(pages.sensitivity().SelectedCpiRow(), 1);

    struct Case {
        const char* box;
        int row;
        bool middle;  // the middle of the box, else its left edge
    };
    // The cases mix X and Y boxes and middle and left-edge points, and each one selects a
    // different row from the one before it: 1 to 2, then 0, 3, 1 and 0. That way every click must
    // visibly move the selection.
    for (const Case c : {Case{"X3", 2, true}, Case{"Y1", 0, true}, Case{"X4", 3, false}, Case{"Y2", 1, true}, Case{"X1", 0, false}}) {
        SCOPED_TRACE(c.box);
        TNumberBox* box = child<TNumberBox>(pages.sensitivity(), c.box);
        // The middle point lands on the text, away from the arrows. The other point is 3 pixels in
        // from the left edge, halfway down.
        const QPoint inBox = c.middle ? box->rect().center() : QPoint(3, box->height() / 2);
        // The point is mapped into window coordinates so clickAt resolves the widget under it just
        // as a window click would.
        clickAt(window, box->mapTo(&window, inBox));
        EXPECT_EQ(pages.sensitivity().SelectedCpiRow(), c.row);
        EXPECT_EQ(pages.sensitivity().highlightedRow(), c.row);
        EXPECT_EQ(child<TTrackBar>(pages.sensitivity(), "TrackBarCPIX")->trackValue(), values[c.row][0]);
        // Both bars show the clicked row's pair from values, for example 3000 and 3100 after X4.
        EXPECT_EQ(child<TTrackBar>(pages.sensitivity(), "TrackBarCPIY")->trackValue(), values[c.row][1]);
        // A click changes no value.
        EXPECT_EQ(box->value(), values[c.row][c.box[0] == 'X' ? 0 : 1]);
    }
}

// The looks of the page controls in the skin: a number box shows no
// selection after its arrows were used (it never has the focus), a disabled
// track bar is told apart from an enabled one, and a ticked check box shows
// a tick on its accent fill.
TEST_F(SettingsPagesTest, NumberBoxesTrackBarsAndCheckBoxesShowTheirState) {
    window.show();
    refresh();
    // The skin's accent colour, counted within 12 per channel in the grabs below.
    const QColor accent(0xf5, 0xa6, 0x23);

    TNumberBox* x2 = child<TNumberBox>(pages.sensitivity(), "X2");
    // Builds the style option the way the spin box would, so the style reports where it draws the
    // down arrow.
    QStyleOptionSpinBox option;
    option.initFrom(x2);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    option.frame = true;
    option.buttonSymbols = x2->buttonSymbols();
    // Both steps are enabled in the option so the down arrow is laid out as active.
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect down = x2->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, x2);
    ASSERT_FALSE(down.isEmpty());
    const int before = x2->value();
    clickAt(window, x2->mapTo(&window, down.center()));
    // A single click on the down arrow lowers the value by 100.
    ASSERT_EQ(x2->value(), before - 100);
    ASSERT_NE(x2->findChild<QLineEdit*>(), nullptr);
    EXPECT_FALSE(x2->findChild<QLineEdit*>()->hasSelectedText());
    // The grabbed box must hold no pixel near the accent colour.
    EXPECT_EQ(pixelsNear(x2->grab().toImage(), accent, 12), 0);

    TTrackBar* scroll = child<TTrackBar>(pages.systemSetting(), "TRACKBARSCROLLSPEED");
    // Tab 2 is made current so the system setting page is built and shown before its bar is
    // grabbed.
    tabs.setCurrentIndex(2);
    scroll->setEnabled(true);
    const QImage enabled = scroll->grab().toImage();
    scroll->setEnabled(false);
    const QImage disabled = scroll->grab().toImage();
    // The two grabs must differ, and only the enabled one may contain any accent-coloured pixel.
    EXPECT_NE(enabled, disabled);
    EXPECT_GT(pixelsNear(enabled, accent, 12), 0);
    EXPECT_EQ(pixelsNear(disabled, accent, 12), 0);

    QCheckBox* check = child<QCheckBox>(pages.systemSetting(), "CHKENHANCEPOINTER");
    check->setChecked(true);
    QStyleOptionButton box;
    box.initFrom(check);
    // The indicator's rectangle comes from the style, so only the box itself is grabbed and not
    // its caption.
    const QRect indicator = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, check);
    // More than 6 pixels wide, so that trimming 2 pixels from each side below still leaves an
    // inside of at least 3 pixels.
    ASSERT_GT(indicator.width(), 6);
    const QImage ticked = check->grab(indicator).toImage();
    // Inside its rim: the accent fill and the dark tick on it.
    const QImage inside = ticked.copy(ticked.rect().adjusted(2, 2, -2, -2));
    EXPECT_GT(pixelsNear(inside, accent, 12), 0);
    // The tick is matched more loosely, within 40 per channel, and needs more than two such
    // pixels.
    EXPECT_GT(pixelsNear(inside, QColor(0x15, 0x17, 0x1b), 40), 2);
}

namespace {

// What a page's named controls show, in an order that does not depend on
// when they were made.
QStringList controlStates(QWidget& page) {
    // Builds one line per named control, for example "RD250HZ enabled checked", or a bar or box
    // followed by its value.
    QStringList states;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        // Unnamed children are skipped, since they cannot be matched between two pages.
        if (w->objectName().isEmpty()) continue;
        QString state = w->objectName() + (w->isEnabled() ? QStringLiteral(" enabled") : QStringLiteral(" disabled"));
        // Only checkable-button state is added; an unchecked button adds nothing.
        if (auto* button = qobject_cast<QAbstractButton*>(w)) state += button->isChecked() ? QStringLiteral(" checked") : QString();
        if (auto* bar = qobject_cast<TTrackBar*>(w)) state += QStringLiteral(" bar %1").arg(bar->trackValue());
        if (auto* box = qobject_cast<QSpinBox*>(w)) state += QStringLiteral(" box %1").arg(box->value());
        if (auto* label = qobject_cast<QLabel*>(w)) state += QLatin1Char(' ') + label->text();
        states.append(state);
    }
    // Sorting makes the list independent of the order in which children were created, which
    // differs between a page built at once and one built later.
    states.sort();
    return states;
}

}  // namespace

// The Advanced and System Setting pages are hidden at start-up and built when
// needed; built late they show what pages built at once show, and the
// start-up refresh still left its mark on the pointer-settings block.
TEST_F(SettingsPagesTest, HiddenPagesBuiltWhenNeededShowWhatPagesBuiltAtOnceShow) {
    struct Case {
        const char* name;
        int reportRate, ledOnOff, brightLevel, breathSpeed, r, g, b, fireKeySpeed;
        int wheelLines, pointerSpeed, doubleClick, acceleration;
    };
    // Besides ordinary values, the cases hold values with no matching control, such as a report
    // rate of 333 and a fire-key speed of 65535, as well as a pointer speed of 0.
    const Case cases[] = {
        {"ordinary", 500, 1, 3, 2, 0, 255, 0, 40, 7, 14, 500, 1},
        {"light off, one page", 1000, 0, 0, 0, 255, 0, 255, 0, 20, 10, 300, 0},
        {"values no control can show", 333, 0, 2, 9, 1, 2, 3, 65535, 0, 25, 1200, 7},
        {"pointer speed below the bar", 125, 1, 0, 1, 0, 0, 255, 5, 3, 0, 200, 0},
    };
    TDM& dm = *rig.rig.dm;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs twice: once with the late pages refreshed while the start-up flag is set,
        // and once after it is cleared.
        for (const bool duringStartUp : {true, false}) {
            SCOPED_TRACE(duringStartUp ? "refreshed by the start-up" : "refreshed later");
            const auto config = dm.currentProfileInfo().view().configInfo();
            config.setReportRate(static_cast<std::uint16_t>(c.reportRate));
            config.setWheelLedOnOff(static_cast<std::int8_t>(c.ledOnOff));
            config.ledConfig().setBrightLevel(static_cast<std::uint8_t>(c.brightLevel));
            config.ledConfig().setBreathSpeed(static_cast<std::uint8_t>(c.breathSpeed));
            config.ledConfig().setR(static_cast<std::uint8_t>(c.r));
            config.ledConfig().setG(static_cast<std::uint8_t>(c.g));
            config.ledConfig().setB(static_cast<std::uint8_t>(c.b));
            config.setFireKeySpeed(c.fireKeySpeed);
            config.setVWheelSpeed(static_cast<std::uint16_t>(c.wheelLines));
            config.setPointerSpeed(static_cast<std::uint16_t>(c.pointerSpeed));
            config.setDoubleClickSpeed(static_cast<std::uint16_t>(c.doubleClick));
            config.setPointerAcceleration(static_cast<std::uint16_t>(c.acceleration));
            // The edits are stored before either set of pages is made, so both start from the same
            // profile.
            dm.SaveBackToCurrentProfileInfo();
            // The rig's shared state, schedule list and preview count are reset for every pass, so
            // the late pages' effects can be compared with the eager pages' separate ones.
            rig.state = TunerSettingsState{};
            rig.scheduled.clear();
            rig.previews = 0;

            // Beside each other: pages built at once with their own state.
            TunerSettingsState eagerState;
            std::vector<QString> eagerScheduled;
            int eagerPreviews = 0;
            // The eager pages share the model and the start-up flag with the late pages but keep
            // their own state, schedule list and preview counter.
            const TPageContext eagerContext{dm, eagerState, [this] { return rig.initializing; },
                                            [&](const QString& keyword) { eagerScheduled.push_back(keyword); },
                                            [&] { ++eagerPreviews; }};
            TAdvancedPage eagerAdvanced(eagerContext);
            TSystemSettingPage eagerSystem(eagerContext);
            // A second tab control on the same window with its own TSettingsPages. These late
            // pages record into rig.state, rig.scheduled and rig.previews.
            QTabWidget lateTabs(&window);
            TSettingsPages late(rig.context(), lateTabs);
            TkoCommandSetting lateCommands;
            // The commands are added with no handlers; only the pages' registrations act on
            // SetData.
            for (const char* name : {"SetButton", "SetCPI", "SetMouseParam", "SetProfileBtn", "SetReport", "SetLED"})
                lateCommands.Commands().Add(QString::fromLatin1(name));
            late.registerCommands(lateCommands);

            // Both sets read this flag through their context's lambda.
            rig.initializing = duringStartUp;
            // The profile is captured before SetData and restored after it, so the eager pages'
            // hand-run refreshes start from the same profile. They must then change it exactly as
            // SetData did.
            const TMOUSEPROFILEINFO before = dm.currentProfileInfo();
            lateCommands.SetData(dm.allProfileSettingInfo().bytes().data(), static_cast<int>(TALLGAMESINFO::kSize));
            const TMOUSEPROFILEINFO afterLate = dm.currentProfileInfo();
            dm.currentProfileInfo() = before;
            // These two hand calls are what SetData does for the eager pages.
            eagerAdvanced.RefreshReportAndLight();
            eagerSystem.RefreshMouseParams();
            EXPECT_EQ(dm.currentProfileInfo(), afterLate);
            rig.initializing = false;

            // A refresh during start-up leaves both hidden pages unbuilt, while a later refresh
            // builds them.
            EXPECT_EQ(late.advancedBuilt(), !duringStartUp);
            EXPECT_EQ(late.systemSettingBuilt(), !duringStartUp);
            // The pointer-settings block ends the same either way, so the start-up refresh still
            // set it without building the page.
            EXPECT_EQ(rig.state.PointerSettingsBlock, eagerState.PointerSettingsBlock);
            // Changed with no refresh (a reload from the registry does so):
            // the pages keep showing what they were filled with.
            config.setReportRate(250);
            config.setPointerSpeed(3);
            config.setVWheelSpeed(5);
            // A snapshot of the changed profile; comparing against it afterwards shows that
            // building the pages wrote nothing back.
            const TMOUSEPROFILEINFO changed = dm.currentProfileInfo();

            // In the start-up pass the page was still unbuilt just above. Its controls must now
            // show the refreshed values, the same as the eager page, and not the 250, 3 and 5 set
            // since.
            EXPECT_EQ(controlStates(late.advanced()), controlStates(eagerAdvanced));
            EXPECT_EQ(controlStates(late.systemSetting()), controlStates(eagerSystem));
            EXPECT_EQ(late.advanced().shownColorTag(), eagerAdvanced.shownColorTag());
            // Building touched nothing: no profile value, flag, setting or
            // preview.
            EXPECT_EQ(dm.currentProfileInfo(), changed);
            EXPECT_EQ(rig.state.SettingsChanged, eagerState.SettingsChanged);
            EXPECT_EQ(rig.state.PointerSettingsBlock, eagerState.PointerSettingsBlock);
            EXPECT_EQ(rig.scheduled, eagerScheduled);
            EXPECT_EQ(rig.previews, eagerPreviews);
        }
    }
}

// A hidden page is built when its tab is first shown, and its controls then
// show on the screen like those of a page built at once.
TEST_F(SettingsPagesTest, AHiddenPageIsBuiltWhenItsTabIsFirstShown) {
    window.show();
    // Even with the window shown and events processed, neither hidden page is built yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(pages.advancedBuilt());
    EXPECT_FALSE(pages.systemSettingBuilt());

    // Showing tab 2 builds only the system setting page; the advanced page stays unbuilt.
    tabs.setCurrentIndex(2);
    EXPECT_FALSE(pages.advancedBuilt());
    ASSERT_TRUE(pages.systemSettingBuilt());
    auto* bar = child<TTrackBar>(pages.systemSetting(), "TrackBarPointerSpeed");
    EXPECT_TRUE(bar->isVisible());

    // Showing tab 1 then builds the advanced page.
    tabs.setCurrentIndex(1);
    ASSERT_TRUE(pages.advancedBuilt());
    EXPECT_TRUE(child<QRadioButton>(pages.advanced(), "RD500HZ")->isVisible());
    // Hidden on purpose, also when built late.
    EXPECT_FALSE(child<TNumberBox>(pages.advanced(), "NBFIREKEYSPEED")->isVisible());
}
