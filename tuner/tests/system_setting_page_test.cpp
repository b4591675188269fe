/*
 * Tests the mouse settings page through a PageRig, which holds the profile config, the
 * pointer-settings block, the stored profile and the list of scheduled desktop actions. Each test
 * writes the profile with setProfile, pushes it into the controls with RefreshMouseParams, and
 * clears the schedule. It then clicks radios or the checkbox, or moves bars, and checks the
 * config, the block, the stored copy and the scheduled keywords in order. None of these edits sets
 * SettingsChanged.
 */
#include "tuner/pages/system_setting_page.h"

#include "tuner/tests/page_rig.h"

#include <gtest/gtest.h>

#include <QSequentialAnimationGroup>

using namespace px;
using namespace px::testing;

namespace {

class SystemSettingPageTest : public ::testing::Test {
protected:
    // page is declared after rig, so rig is built first and its context exists when the page takes
    // it. Swapping the two members would hand the page an unbuilt rig.
    SystemSettingPageTest() : page(rig.context()) {}

    // Controls are looked up by their object names as the page spells them, in upper and mixed
    // case alike.
    TTrackBar* bar(const char* name) { return child<TTrackBar>(page, name); }
    QRadioButton* radio(const char* name) { return child<QRadioButton>(page, name); }
    // Copies rig.scheduled in its order into a QStringList, so whole sequences compare with
    // EXPECT_EQ.
    QStringList scheduled() const {
        QStringList out;
        for (const QString& k : rig.scheduled) out << k;
        return out;
    }
    // Writes only the rig's config. The controls show these values only after the next
    // RefreshMouseParams.
    void setProfile(std::uint16_t lines, std::uint16_t doubleClick, std::uint16_t speed, std::uint16_t acceleration) {
        rig.config().setVWheelSpeed(lines);
        rig.config().setDoubleClickSpeed(doubleClick);
        rig.config().setPointerSpeed(speed);
        rig.config().setPointerAcceleration(acceleration);
    }

    PageRig rig;
    TSystemSettingPage page;
};

}  // namespace

TEST_F(SystemSettingPageTest, TheScrollRadiosStoreOnePageOrTheBarsValue) {
    setProfile(20, 500, 10, 0);
    page.RefreshMouseParams();
    // Cleared after the refresh, so only the clicks' actions remain.
    rig.scheduled.clear();

    radio("RDSCROLL")->click();
    EXPECT_TRUE(bar("TRACKBARSCROLLSPEED")->isEnabled());
    EXPECT_EQ(rig.config().vWheelSpeed(), bar("TRACKBARSCROLLSPEED")->trackValue());
    bar("TRACKBARSCROLLSPEED")->setTrackValue(7);
    EXPECT_EQ(rig.config().vWheelSpeed(), 7);
    EXPECT_EQ(rig.state.PointerSettingsBlock.view().wheelScrollLines(), 7);
    EXPECT_EQ(rig.stored().view().configInfo().vWheelSpeed(), 7);

    // One page stores 20 wheel lines whatever the bar holds. The bar is disabled but keeps 7.
    radio("RDSCROLLONEPAGE")->click();
    EXPECT_EQ(rig.config().vWheelSpeed(), 20);
    EXPECT_EQ(rig.state.PointerSettingsBlock.view().wheelScrollLines(), 20);
    EXPECT_FALSE(bar("TRACKBARSCROLLSPEED")->isEnabled());
    EXPECT_EQ(bar("TRACKBARSCROLLSPEED")->trackValue(), 7);
    // The loop also passes when nothing was scheduled; it only forbids other keywords.
    for (const QString& k : scheduled()) EXPECT_EQ(k, QStringLiteral("SETSCROLLSPEED"));
    // The desktop settings are not profile edits for OK and Cancel.
    EXPECT_FALSE(rig.state.SettingsChanged);
}

TEST_F(SystemSettingPageTest, EachBarStoresItsSettingAndSchedulesItLast) {
    struct Case {
        const char* control;
        int value;
        // The expected stored values. The double-click bar runs backwards, as the table traces:
        // the bar at 900 stores 200, at 200 stores 900, and at 604 stores 500.
        std::uint16_t doubleClick, speed, acceleration;
        int blockSpeed, blockLevel;
        const char* keyword;
    };
    // The double-click bar shows a speed: its right end is the shortest time.
    const Case cases[] = {
        {"TrackBarDoubleClickSpeed", 900, 200, 10, 0, 10, 0, "SETDOUBLECLICKSPEED"},
        {"TrackBarDoubleClickSpeed", 200, 900, 10, 0, 10, 0, "SETDOUBLECLICKSPEED"},
        {"TrackBarDoubleClickSpeed", 604, 500, 10, 0, 10, 0, "SETDOUBLECLICKSPEED"},
        {"TrackBarPointerSpeed", 17, 550, 17, 0, 17, 0, "SETPOINTERSPEED"},
        {"CHKENHANCEPOINTER", 1, 550, 10, 1, 10, 1, "SETACCELARATION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.control)).arg(c.value).toStdString());
        setProfile(3, 550, 10, 0);
        page.RefreshMouseParams();
        // Zeroed after the refresh, so in the checkbox case the level of 1 comes from the click,
        // not from the refresh.
        rig.state.PointerSettingsBlock.view().setAccelerationLevel(0);
        rig.scheduled.clear();

        // One click turns acceleration from 0 to 1. The other cases set their bar to the case's
        // value.
        if (QByteArray(c.control) == "CHKENHANCEPOINTER") child<QCheckBox>(page, c.control)->click();
        else bar(c.control)->setTrackValue(c.value);

        // Held in a local for the whole loop body, so the view below is never taken from a
        // temporary.
        const TMOUSEPROFILEINFO storedProfile = rig.stored();

        const auto stored = storedProfile.view().configInfo();
        EXPECT_EQ(stored.doubleClickSpeed(), c.doubleClick);
        EXPECT_EQ(stored.pointerSpeed(), c.speed);
        EXPECT_EQ(stored.pointerAcceleration(), c.acceleration);
        EXPECT_EQ(rig.state.PointerSettingsBlock.view().pointerSpeed(), c.blockSpeed);
        EXPECT_EQ(rig.state.PointerSettingsBlock.view().accelerationLevel(), c.blockLevel);
        // The wheel lines are scheduled on every event; the control's own
        // setting comes after them, so it is the one that runs.
        EXPECT_EQ(scheduled(), (QStringList{QStringLiteral("SETSCROLLSPEED"), QString::fromLatin1(c.keyword)}));
        // No control here touches the wheel lines, which stay at the 3 each case began with.
        EXPECT_EQ(stored.vWheelSpeed(), 3);
        EXPECT_FALSE(rig.state.SettingsChanged);
    }
}

TEST_F(SystemSettingPageTest, TheRefreshShowsTheProfileAndKeepsIt) {
    struct Case {
        const char* what;
        std::uint16_t lines, doubleClick, speed, acceleration;
        const char* scrollRadio;
        bool barEnabled;
        // The controls expected after the refresh. In the third case, the profile's 40 lines
        // selects one page, a speed of 30 shows as 20, and a double click of 900 shows as 200. The
        // scroll bar stays at the 5 the case before left.
        int scrollBar, doubleClickBar, pointerBar;
        std::uint16_t linesAfter;
        const char* scheduledLast;
    };
    // In order: each case starts from the controls the one before left. The
    // handlers the refresh raises fill the pointer-settings block as the
    // controls show it (one page is 20), so a change to the scroll radio
    // takes the wheel lines of the profile itself, not the scroll bar's old
    // value; the profile keeps what it holds, also where no control can show
    // it.
    const Case cases[] = {
        {"one page", 20, 550, 10, 0, "RDSCROLLONEPAGE", false, 1, 550, 10, 20, "SETDOUBLECLICKSPEED"},
        {"lines after one page", 5, 300, 4, 1, "RDSCROLL", true, 5, 800, 4, 5, "SETACCELARATION"},
        {"more than one page", 40, 900, 30, 0, "RDSCROLLONEPAGE", false, 5, 200, 20, 20, "SETACCELARATION"},
        {"lines again, the bar at the same value", 5, 200, 1, 1, "RDSCROLL", true, 5, 900, 1, 5, "SETACCELARATION"},
        {"nothing changes", 5, 200, 1, 1, "RDSCROLL", true, 5, 900, 1, 5, nullptr},
    };
    // Cases share one page and build on each other, so reordering the table changes what each
    // expects.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setProfile(c.lines, c.doubleClick, c.speed, c.acceleration);
        // Cleared before the refresh, so the schedule holds only what this refresh raised. An
        // unchanged profile, as in the last case, raises nothing.
        rig.scheduled.clear();
        page.RefreshMouseParams();
        // Each control the refresh changes schedules its desktop setting;
        // the last one is the one that will run.
        if (c.scheduledLast == nullptr) EXPECT_TRUE(rig.scheduled.empty());
        else EXPECT_EQ(scheduled().value(scheduled().size() - 1), QString::fromLatin1(c.scheduledLast));
        EXPECT_TRUE(radio(c.scrollRadio)->isChecked());
        EXPECT_EQ(bar("TRACKBARSCROLLSPEED")->isEnabled(), c.barEnabled);
        EXPECT_EQ(bar("TRACKBARSCROLLSPEED")->trackValue(), c.scrollBar);
        EXPECT_EQ(bar("TrackBarDoubleClickSpeed")->trackValue(), c.doubleClickBar);
        EXPECT_EQ(bar("TrackBarPointerSpeed")->trackValue(), c.pointerBar);
        EXPECT_EQ(child<QCheckBox>(page, "CHKENHANCEPOINTER")->isChecked(), c.acceleration == 1);
        // The block follows the controls, not the profile: a profile speed of 30 gives 20 here, as
        // on the bar.
        EXPECT_EQ(rig.state.PointerSettingsBlock.view().pointerSpeed(), c.pointerBar);
        EXPECT_EQ(rig.state.PointerSettingsBlock.view().wheelScrollLines(), c.linesAfter);
        const TMOUSEPROFILEINFO stored = rig.stored();
        // Both the live config and the stored copy must keep what setProfile wrote, including
        // values such as 40 lines or speed 30 that no control can show.
        for (const auto& profile : {MouseConfigInfoView<const std::uint8_t>(rig.config().bytes()), stored.view().configInfo()}) {
            EXPECT_EQ(profile.vWheelSpeed(), c.lines);
            EXPECT_EQ(profile.doubleClickSpeed(), c.doubleClick);
            EXPECT_EQ(profile.pointerSpeed(), c.speed);
            EXPECT_EQ(profile.pointerAcceleration(), c.acceleration);
        }
    }
    EXPECT_FALSE(rig.state.SettingsChanged);
}

TEST_F(SystemSettingPageTest, WhileTheWindowFillsTheHandlerIgnoresItsEvents) {
    // While initializing is set, the page's handlers do nothing: the bar move below reaches
    // neither the config nor the schedule.
    rig.initializing = true;
    setProfile(6, 400, 12, 1);
    page.RefreshMouseParams();
    bar("TrackBarPointerSpeed")->setTrackValue(3);
    EXPECT_TRUE(rig.scheduled.empty());
    EXPECT_EQ(rig.config().pointerSpeed(), 12);
    // Nothing was stored, so the store still holds the default wheel speed rather than the 6
    // given.
    EXPECT_EQ(rig.stored().view().configInfo().vWheelSpeed(), defaults::kDefaultVWheelSpeed);
}

TEST_F(SystemSettingPageTest, ADoubleClickOnTheTestAreaTurnsItsPicture) {
    auto* image = child<TPageImage>(page, "imageTest");
    EXPECT_EQ(page.testAnimation().state(), QAbstractAnimation::Stopped);
    clickOn(image, true);
    EXPECT_EQ(page.testAnimation().state(), QAbstractAnimation::Running);
    // The animation is two turns long, 2 × kTurnMilliseconds in all.
    EXPECT_EQ(page.testAnimation().totalDuration(), 2 * TSystemSettingPage::kTurnMilliseconds);
}
