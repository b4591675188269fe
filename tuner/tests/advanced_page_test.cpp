/*
 * Tests TAdvancedPage through a PageRig. The fixture builds the page from the rig's context and
 * loads the skin pictures. The tests drive the page by clicking its radios and swatches, moving
 * the breathing bar or calling RefreshReportAndLight. Each then checks the working config, the
 * stored profile, the SettingsChanged flag and the rig's preview count.
 */
#include "tuner/pages/advanced_page.h"

#include "tuner/widgets/image_data_base.h"
#include "tuner/tests/page_rig.h"

#include <gtest/gtest.h>


using namespace px;
using namespace px::testing;

namespace {

class AdvancedPageTest : public ::testing::Test {
protected:
    // rig and cache are declared before page, so both exist when the page is built from
    // rig.context().
    AdvancedPageTest() : page(rig.context()) {
        // The swatch pictures must be loaded before any test compares the chosen-colour picture
        // with a swatch's.
        cache.SetImageBasePath(programDir() + QStringLiteral("/Images/0409/"));
        page.LoadSkinImages(cache);
    }

    QRadioButton* radio(const char* name) { return child<QRadioButton>(page, name); }
    TTrackBar* breathing() { return child<TTrackBar>(page, "TrackBarLIGHTSPEED"); }
    // Writes only the rig's config; the page shows the values after the next
    // RefreshReportAndLight.
    void setLight(std::int8_t onOff, std::uint8_t bright, std::uint8_t breath) {
        rig.config().setWheelLedOnOff(onOff);
        rig.config().ledConfig().setBrightLevel(bright);
        rig.config().ledConfig().setBreathSpeed(breath);
    }
    // Returns on/off, brightness and breathing speed as ints, so a whole light compares against
    // one literal vector.
    std::vector<int> light() {
        const auto c = rig.config();
        return {c.wheelLedOnOff(), c.ledConfig().brightLevel(), c.ledConfig().breathSpeed()};
    }

    PageRig rig;
    TImageDataBase cache;
    TAdvancedPage page;
};

}  // namespace

TEST_F(AdvancedPageTest, EachRateRadioStoresItsRate) {
    rig.config().setReportRate(125);
    page.RefreshReportAndLight();
    // Reset after the refresh, because a refresh can itself raise a preview.
    rig.previews = 0;
    for (const auto& [name, rate] : {std::pair{"RD1000HZ", 1000}, std::pair{"RD250HZ", 250}, std::pair{"RD500HZ", 500},
                                     std::pair{"RD125HZ", 125}}) {
        // Cleared per radio, so each click has to set the flag again on its own.
        rig.state.SettingsChanged = false;
        radio(name)->click();
        EXPECT_EQ(rig.config().reportRate(), rate) << name;
        EXPECT_EQ(rig.stored().view().configInfo().reportRate(), rate) << name;
        EXPECT_TRUE(rig.state.SettingsChanged) << name;
    }
    // Rate radios store the rate but never preview the light.
    EXPECT_EQ(rig.previews, 0);
}

TEST_F(AdvancedPageTest, TurningTheLightOffClearsItAndOnSetsTheFixedLevels) {
    setLight(1, 2, 3);
    page.RefreshReportAndLight();
    // Fixes the bar at 3, so the later check shows that turning the light on does not move it.
    ASSERT_EQ(breathing()->trackValue(), 3);

    radio("RDLIGHTOFF")->click();
    EXPECT_EQ(light(), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(rig.state.SettingsChanged);

    // On: 1, 3, 1 whatever the breathing bar shows.
    radio("RDLIGHTON")->click();
    // The fixed "on" levels replace the stored ones, and the breath speed becomes 1 even though
    // the bar still shows 3.
    EXPECT_EQ(light(), (std::vector<int>{1, 3, 1}));
    EXPECT_EQ(breathing()->trackValue(), 3);
    EXPECT_EQ(rig.stored().view().configInfo().ledConfig().brightLevel(), 3);
}

TEST_F(AdvancedPageTest, TheBreathingBarStoresItsSpeedAndPreviewsTheLight) {
    page.RefreshReportAndLight();
    rig.previews = 0;
    rig.state.SettingsChanged = false;
    breathing()->setTrackValue(3);
    EXPECT_EQ(rig.config().ledConfig().breathSpeed(), 3);
    EXPECT_EQ(rig.previews, 1);
    EXPECT_TRUE(rig.state.SettingsChanged);
    // Setting the bar to its current value raises no change, so the count stays at 1.
    breathing()->setTrackValue(3);  // no change, no event
    EXPECT_EQ(rig.previews, 1);
}

TEST_F(AdvancedPageTest, AColourClickStoresTheTableColourAndPreviewsIt) {
    struct Case {
        const char* image;
        int red, green, blue;
    };
    // Each swatch's expected colour. C4 is the one with uneven channels, which the refresh test
    // uses as a known colour.
    const Case cases[] = {{"C1", 255, 0, 0}, {"C2", 255, 255, 0}, {"C3", 0, 255, 0},
                          {"C4", 3, 97, 96}, {"C5", 255, 0, 255}, {"C6", 0, 0, 255}};
    page.RefreshReportAndLight();
    rig.previews = 0;
    int tag = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        rig.state.SettingsChanged = false;
        auto* image = child<TPageImage>(page, c.image);
        clickOn(image);
        const TMOUSEPROFILEINFO storedProfile = rig.stored();
        const auto led = storedProfile.view().configInfo().ledConfig();
        EXPECT_EQ((std::vector<int>{led.r(), led.g(), led.b()}), (std::vector<int>{c.red, c.green, c.blue}));
        EXPECT_TRUE(rig.state.SettingsChanged);
        // previews counts clicks from 1, while shownColorTag is the zero-based swatch index. After
        // C1, for example, previews is 1 and the tag is 0.
        EXPECT_EQ(rig.previews, ++tag);
        EXPECT_EQ(page.shownColorTag(), tag - 1);
        // The chosen-colour picture is the swatch's own.
        EXPECT_EQ(child<TPageImage>(page, "ImageLightColor")->image().toImage(), image->image().toImage());
    }
}

TEST_F(AdvancedPageTest, TheRefreshShowsTheProfile) {
    struct Case {
        const char* what;
        std::uint16_t rate;
        std::int8_t onOff;
        std::uint8_t bright, breath, red, green, blue;
        const char* rateRadio;
        const char* lightRadio;
        int colorTag;
    };
    // First case: C4's colour gives tag 3. Second case: rate 300 falls back to the 125 Hz radio,
    // an unknown colour shows tag 0, and off with level 0 checks the off radio. Third case: the
    // on/off byte is 0 but brightness 2 checks the on radio, and pure blue is C6, tag 5.
    const Case cases[] = {
        {"a known colour", 250, 1, 3, 3, 3, 97, 96, "RD250HZ", "RDLIGHTON", 3},
        {"an unknown rate and colour", 300, 0, 0, 2, 1, 2, 3, "RD125HZ", "RDLIGHTOFF", 0},
        {"on by its level alone", 1000, 0, 2, 1, 0, 0, 255, "RD1000HZ", "RDLIGHTON", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.config().setReportRate(c.rate);
        setLight(c.onOff, c.bright, c.breath);
        rig.config().ledConfig().setR(c.red);
        rig.config().ledConfig().setG(c.green);
        rig.config().ledConfig().setB(c.blue);
        // The fire-key values are not part of any case; they show that the refresh also fills the
        // number boxes.
        rig.config().setFireKeySpeed(7);
        rig.config().setFireKeyCount(4);
        page.RefreshReportAndLight();
        EXPECT_TRUE(radio(c.rateRadio)->isChecked());
        EXPECT_TRUE(radio(c.lightRadio)->isChecked());
        EXPECT_EQ(breathing()->trackValue(), c.breath);
        EXPECT_EQ(page.shownColorTag(), c.colorTag);
        EXPECT_EQ(child<TNumberBox>(page, "NBFIREKEYSPEED")->value(), 7);
        EXPECT_EQ(child<TNumberBox>(page, "NBFIREKEYCOUNT")->value(), 4);
        EXPECT_FALSE(child<TNumberBox>(page, "NBFIREKEYCOUNT")->isVisible());
    }
}

// A refresh sets the radios and the bar from code, which raises their
// handlers: the rate is written back, the settings count as changed, and a
// breathing bar that moves previews the light. Showing a profile never
// changes its light, though: a light that is on keeps its own level and
// breathing speed (the radio's handler would give it the fixed "on" levels).
TEST_F(AdvancedPageTest, ARefreshRaisesTheHandlersButKeepsTheProfilesLight) {
    setLight(0, 0, 0);
    rig.config().setReportRate(125);
    page.RefreshReportAndLight();
    ASSERT_TRUE(radio("RDLIGHTOFF")->isChecked());
    rig.state.SettingsChanged = false;
    // Measured after the first refresh, so only the second refresh's effects are counted.
    const int previewsBefore = rig.previews;

    setLight(1, 2, 3);
    rig.config().setReportRate(500);
    page.RefreshReportAndLight();

    EXPECT_TRUE(radio("RDLIGHTON")->isChecked());
    // The refresh keeps brightness 2 and speed 3, not the fixed 1, 3, 1 the "on" radio's handler
    // writes.
    EXPECT_EQ(light(), (std::vector<int>{1, 2, 3}));
    const TMOUSEPROFILEINFO storedProfile = rig.stored();
    const auto stored = storedProfile.view().configInfo();
    EXPECT_EQ((std::vector<int>{stored.wheelLedOnOff(), stored.ledConfig().brightLevel(), stored.ledConfig().breathSpeed()}),
              (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(breathing()->trackValue(), 3);
    EXPECT_EQ(stored.reportRate(), 500);
    EXPECT_TRUE(rig.state.SettingsChanged);
    // One preview, raised by the bar moving from 0 to 3.
    EXPECT_EQ(rig.previews, previewsBefore + 1);

    // Back to a light that is off: it stays as stored too.
    setLight(0, 0, 2);
    page.RefreshReportAndLight();
    EXPECT_TRUE(radio("RDLIGHTOFF")->isChecked());
    EXPECT_EQ(light(), (std::vector<int>{0, 0, 2}));
}

TEST_F(AdvancedPageTest, WhileTheWindowFillsTheHandlersIgnoreTheirEvents) {
    // With initializing set, the handlers ignore their events. The bar moved to 2 leaves speed 1,
    // and a click on C2 (255, 255, 0) leaves green at 0.
    rig.initializing = true;
    setLight(1, 3, 1);
    rig.config().setReportRate(1000);
    page.RefreshReportAndLight();
    breathing()->setTrackValue(2);
    clickOn(child<TPageImage>(page, "C2"));
    EXPECT_EQ(rig.config().ledConfig().breathSpeed(), 1);
    EXPECT_EQ(rig.config().ledConfig().g(), 0);
    EXPECT_FALSE(rig.state.SettingsChanged);
    EXPECT_EQ(rig.previews, 0);
}

// Starts from values that all differ from the defaults (1000 Hz, light off, red 255), so each
// check below proves the button wrote it.
TEST_F(AdvancedPageTest, DefaultsRestoreRateAndLightAndShowThem) {
    rig.config().setReportRate(1000);
    setLight(0, 0, 0);
    rig.config().ledConfig().setR(255);
    page.RefreshReportAndLight();
    rig.state.SettingsChanged = false;

    child<QAbstractButton>(page, "BSBTNADVDEFAULTS")->click();

    const TMOUSEPROFILEINFO storedProfile = rig.stored();

    const auto config = storedProfile.view().configInfo();
    EXPECT_EQ(config.reportRate(), defaults::kDefaultReportRate);
    EXPECT_TRUE(radio("RD500HZ")->isChecked());
    EXPECT_TRUE(radio("RDLIGHTON")->isChecked());
    EXPECT_EQ(config.ledConfig().b(), defaults::kDefaultLedB);
    EXPECT_EQ(config.ledConfig().breathSpeed(), defaults::kDefaultBreathSpeed);
    // Tag 5 is C6, the pure blue swatch in the colour table above.
    EXPECT_EQ(page.shownColorTag(), 5);
    EXPECT_TRUE(rig.state.SettingsChanged);
}
