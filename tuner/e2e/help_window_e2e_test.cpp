// The help window of the real Tuner on an X server, driven with the pointer
// and the keyboard: opened from the help button, the language chosen in its
// box one after the other, a picture of it in each language written into the
// build folder.
#include "core/store/default_profiles.h"
#include "core/store/ko_profile.h"
#include "core/records/profile_records.h"
#include "assets/skin/skin_palette.h"
#include "testing/picture_checks.h"
#include "testing/xvfb_display.h"
#include "tuner/e2e/tuner_process.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

#include "testing/x_session.h"

using namespace px;
using namespace px::testing;
using px::testing::processEventsUntil;

namespace {

// The language position stored in the user's registry; -1 when none.
int storedLanguage() {
    TkoProfile all;
    all.SetRootKey(registry::HKEY_CURRENT_USER);
    all.SetKeyPath(defaults::kRegistryKeyPath.toString());
    all.SetFileName(defaults::kAllSettingValue.toString());
    if (!all.LoadStreamFromRegistry() || all.stream().size() < TALLGAMESINFO::kSize) return -1;
    TALLGAMESINFO record;
    std::copy_n(all.stream().begin(), TALLGAMESINFO::kSize, record.raw.begin());
    return record.view().currentLanguage();
}

constexpr QSize kHelpSize(446, 446);

// The help button in the title row, then the help window, drawn.
std::optional<QRect> openHelp(XSession& x, const QRect& main) {
    x.click(main.topLeft() + QPoint(759, 23));
    const std::optional<QRect> help = x.waitForTopLevel(kHelpSize, 15000);
    if (!help || !x.waitForDrawn(*help)) return std::nullopt;
    return help;
}

// The language box of the help window clicked: its list, drawn.
std::optional<QRect> openLanguageList(XSession& x, const QRect& main, const QRect& help) {
    x.click(help.topLeft() + QPoint(130, 378));
    std::optional<QRect> list;
    processEventsUntil([&] { return (list = x.findOtherTopLevel({main, help})).has_value(); }, 10000);
    if (!list || !x.waitForDrawn(*list)) return std::nullopt;
    return list;
}

// Item `item` of the open list taken with the keys.
void chooseLanguage(XSession& x, int item) {
    x.key(XK_Home);
    for (int k = 0; k < item; ++k) x.key(XK_Down);
    x.key(XK_Return);
}

using HelpWindowOnAnXServer = TunerOnAnXServerTest;

}  // namespace

TEST_F(HelpWindowOnAnXServer, TheLanguageBoxSwitchesTunerAndEveryLanguageIsPictured) {
    XSession& x = *TunerOnAnXServerTest::x;

    tuner.sentryReceived.clear();

    const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    std::vector<QImage> helpShots, menuShots;
    const QStringList languages = {QStringLiteral("0409"), QStringLiteral("0804"), QStringLiteral("0404")};
    for (int item = 0; item < languages.size(); ++item) {
        const std::optional<QRect> help = openHelp(x, *main);
        ASSERT_TRUE(help.has_value());
        // Opening stored the language and told Sentry.
        const std::size_t told = item == 0 ? 1 : 2 * static_cast<std::size_t>(item);  // openings and choices so far
        processEventsUntil([&] { return tuner.sentryReceived.size() >= told; }, 10000);
        EXPECT_EQ(tuner.sentryReceived.size(), told);
        EXPECT_EQ(storedLanguage(), item == 0 ? 0 : item - 1);
        std::optional<QImage> helpShot = x.grab(*help);
        if (item > 0) {
            // Open the box, move to the item, take it: the window is drawn
            // again in the language taken.
            ASSERT_TRUE(openLanguageList(x, *main, *help).has_value());
            chooseLanguage(x, item);
            processEventsUntil([&] { return storedLanguage() == item; }, 10000);
            EXPECT_EQ(storedLanguage(), item);
            ASSERT_TRUE(x.waitForNoWindow([&](const QRect& r) { return r != *main && r != *help; }));
            ASSERT_TRUE(helpShot.has_value());
            helpShot = x.waitForChange(*help, *helpShot);
        }
        ASSERT_TRUE(helpShot.has_value());
        EXPECT_TRUE(helpShot->save(folder + QStringLiteral("/help-window-%1.png").arg(languages[item]), "PNG"));
        helpShots.push_back(*helpShot);
        // OK closes it; Tuner stays in the language chosen.
        x.click(help->topLeft() + QPoint(342, 426));
        ASSERT_TRUE(x.waitForNoTopLevel(kHelpSize));

        // The PRESET menu in that language, over the main window.
        x.click(main->topLeft() + QPoint(350, 90));
        std::optional<QRect> menu;
        processEventsUntil([&] { return (menu = x.findOtherTopLevel({*main})).has_value(); }, 10000);
        ASSERT_TRUE(menu.has_value());
        const std::optional<QImage> menuShot = x.waitForDrawn(main->united(*menu));
        ASSERT_TRUE(menuShot.has_value());
        EXPECT_TRUE(menuShot->save(folder + QStringLiteral("/preset-menu-%1.png").arg(languages[item]), "PNG"));
        menuShots.push_back(menu->size() == QSize() ? QImage() : x.grab(*menu).value_or(QImage()));
        x.key(XK_Escape);
        processEventsUntil([&] { return !x.findOtherTopLevel({*main}).has_value(); }, 10000);
        EXPECT_FALSE(x.findOtherTopLevel({*main}).has_value());
    }
    // Three openings and two choices, each told to Sentry once.
    EXPECT_EQ(tuner.sentryReceived, std::vector<ipc::Message>(5, ipc::Message{ipc::WM_LANGUAGE_CHANGED, 0, 0}));
    // The same windows in other words.
    for (const auto* shots : {&helpShots, &menuShots}) {
        ASSERT_EQ(shots->size(), 3u);
        EXPECT_GT(colourCount((*shots)[0]), 8);
        EXPECT_NE((*shots)[0], (*shots)[1]);
        EXPECT_NE((*shots)[1], (*shots)[2]);
    }
    EXPECT_EQ(helpShots[0].copy(0, 0, 20, 20), helpShots[2].copy(0, 0, 20, 20));
    // In each language the title stands above the accent rule, one line in
    // the text colour.
    const skin::Palette& c = skin::palette();
    for (std::size_t n = 0; n < helpShots.size(); ++n) {
        const QStringList faults = titleFaults(helpShots[n], QRect(20, 4, 406, 40), c.accent, c.text);
        EXPECT_TRUE(faults.isEmpty()) << languages[static_cast<qsizetype>(n)].toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
    }
    EXPECT_EQ(storedLanguage(), 2);
    EXPECT_EQ(tuner.stop(), 0);
}

// After every language switch the window manager reads exactly the
// translated application title from the main window and from the help
// window that made the switch: nothing of the language before is left.
TEST_F(HelpWindowOnAnXServer, EverySwitchRetitlesEveryWindowExactly) {
    XSession& x = *TunerOnAnXServerTest::x;
    const std::optional<Window> mainId = x.findTopLevelWindow(QSize(850, 655));
    ASSERT_TRUE(mainId.has_value());
    const auto exactly = [&](Window window, const QString& title) {
        XWindowTitles seen;
        processEventsUntil([&] { return (seen = x.titles(window)).netWmName == title && seen.wmName == title; }, 5000);
        EXPECT_EQ(seen.netWmName, title);
        EXPECT_EQ(seen.wmName, title);
    };
    exactly(*mainId, QStringLiteral("Gaming Mouse Driver"));

    struct Switch {
        int item;
        const char* title;
    };
    for (const Switch s : {Switch{1, "游戏鼠标驱动程序"}, Switch{2, "遊戲滑鼠驅動程式"}, Switch{0, "Gaming Mouse Driver"},
                           Switch{1, "游戏鼠标驱动程序"}}) {
        SCOPED_TRACE(s.title);
        const QString title = QString::fromUtf8(s.title);
        const std::optional<QRect> help = openHelp(x, *main);
        ASSERT_TRUE(help.has_value());
        const std::optional<Window> helpId = x.findTopLevelWindow(kHelpSize);
        ASSERT_TRUE(helpId.has_value());
        ASSERT_TRUE(openLanguageList(x, *main, *help).has_value());
        chooseLanguage(x, s.item);
        processEventsUntil([&] { return storedLanguage() == s.item; }, 10000);
        ASSERT_EQ(storedLanguage(), s.item);
        exactly(*mainId, title);
        exactly(*helpId, title);
        x.click(help->topLeft() + QPoint(342, 432));
        ASSERT_TRUE(x.waitForNoTopLevel(kHelpSize));
        exactly(*mainId, title);
    }
    EXPECT_EQ(tuner.stop(), 0);
}

// What a picky user looks at in the help window: OK keeps a margin of the
// window's ground below it, and the language list opened from the box is
// drawn in the skin to its very edges, in each language.
TEST_F(HelpWindowOnAnXServer, OKKeepsAMarginAndTheLanguageListIsDrawnInTheSkin) {
    XSession& x = *TunerOnAnXServerTest::x;

    const skin::Palette& c = skin::palette();
    const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const QStringList languages = {QStringLiteral("0409"), QStringLiteral("0804"), QStringLiteral("0404")};
    for (int item = 0; item < languages.size(); ++item) {
        SCOPED_TRACE(languages[item].toStdString());
        const std::optional<QRect> help = openHelp(x, *main);
        ASSERT_TRUE(help.has_value());
        const std::optional<QImage> opened = x.grab(*help);
        ASSERT_TRUE(opened.has_value());
        // The list, opened with the pointer; the language taken with the keys.
        const std::optional<QRect> list = openLanguageList(x, *main, *help);
        ASSERT_TRUE(list.has_value());
        const std::optional<QImage> listShot = x.grab(*list);
        ASSERT_TRUE(listShot.has_value());
        EXPECT_TRUE(listShot->save(folder + QStringLiteral("/help-language-list-%1.png").arg(languages[item]), "PNG"));
        // No edge row of it is left white: the two outermost rows at the top
        // and at the bottom hold no near-white pixel at all.
        for (const int y : {0, 1, listShot->height() - 2, listShot->height() - 1}) {
            int white = 0;
            for (int col = 0; col < listShot->width(); ++col) white += nearWhite(listShot->pixel(col, y)) ? 1 : 0;
            EXPECT_EQ(white, 0) << "row " << y << " of the " << listShot->height() << "-row list";
        }
        chooseLanguage(x, item);
        processEventsUntil([&] { return storedLanguage() == item && !x.findOtherTopLevel({*main, *help}).has_value(); }, 10000);
        // In the language taken (the first is the one it opened in).
        const std::optional<QImage> shot = item == 0 ? x.waitForDrawn(*help) : x.waitForChange(*help, *opened);
        ASSERT_TRUE(shot.has_value());
        EXPECT_TRUE(shot->save(folder + QStringLiteral("/help-window-ok-%1.png").arg(languages[item]), "PNG"));
        // Down the middle of OK: its face, then at least five rows of bare
        // ground above the window's bottom edge.
        const int mid = 296 + 46;
        EXPECT_FALSE(near(shot->pixel(mid - 30, 420), c.deep)) << "OK is not at (296, 418)";
        int ground = 0;
        for (int y = shot->height() - 2; y > 418 && near(shot->pixel(mid - 30, y), c.deep); --y) ++ground;
        EXPECT_GE(ground, 5) << "rows of ground below OK";
        x.click(help->topLeft() + QPoint(mid, 428));
        ASSERT_TRUE(x.waitForNoTopLevel(kHelpSize));
    }
    EXPECT_EQ(tuner.stop(), 0);
}
