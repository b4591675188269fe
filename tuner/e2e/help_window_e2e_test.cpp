// The help window of the real Tuner on an X server, driven with the pointer
// and the keyboard: opened from the help button, the language chosen in its
// box one after the other, a picture of it in each language written into the
// build folder.
#include "core/store/default_profiles.h"
#include "core/store/ko_profile.h"
#include "core/records/profile_records.h"
#include "tuner/e2e/tuner_process.h"
#include "tuner/e2e/x_session.h"
#include "tuner/e2e/xvfb_display.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace px;
using namespace px::testing;
using emulator::testing::processEventsUntil;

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

void pause(int ms) {
    processEventsUntil([] { return false; }, ms);
}

}  // namespace

TEST(HelpWindowOnAnXServer, TheLanguageBoxSwitchesTunerAndEveryLanguageIsPictured) {
    XvfbDisplay xvfb;
    if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
    TunerProcess tuner;
    ASSERT_TRUE(tuner.start(xvfb.display()));
    XSession x(xvfb.display());
    ASSERT_TRUE(x.ok());

    std::optional<QRect> main;
    processEventsUntil([&] { return (main = x.findTopLevel(QSize(850, 655))).has_value(); }, 30000);
    ASSERT_TRUE(main.has_value());
    pause(500);
    tuner.sentryReceived.clear();

    const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    std::vector<QImage> helpShots, menuShots;
    const QStringList languages = {QStringLiteral("0409"), QStringLiteral("0804"), QStringLiteral("0404")};
    for (int item = 0; item < languages.size(); ++item) {
        // The help button in the title row.
        x.click(main->topLeft() + QPoint(759, 23));
        std::optional<QRect> help;
        processEventsUntil([&] { return (help = x.findTopLevel(QSize(446, 446))).has_value(); }, 15000);
        ASSERT_TRUE(help.has_value());
        // Opening stored the language and told Sentry.
        const std::size_t told = item == 0 ? 1 : 2 * static_cast<std::size_t>(item);  // openings and choices so far
        processEventsUntil([&] { return tuner.sentryReceived.size() >= told; }, 10000);
        EXPECT_EQ(tuner.sentryReceived.size(), told);
        EXPECT_EQ(storedLanguage(), item == 0 ? 0 : item - 1);
        if (item > 0) {
            // Open the box, move to the item, take it.
            x.click(help->topLeft() + QPoint(130, 378));
            pause(400);
            x.key(XK_Home);
            for (int k = 0; k < item; ++k) x.key(XK_Down);
            x.key(XK_Return);
            processEventsUntil([&] { return storedLanguage() == item; }, 10000);
            EXPECT_EQ(storedLanguage(), item);
        }
        pause(600);
        const std::optional<QImage> helpShot = x.grab(*help);
        ASSERT_TRUE(helpShot.has_value());
        EXPECT_TRUE(helpShot->save(folder + QStringLiteral("/help-window-%1.png").arg(languages[item]), "PNG"));
        helpShots.push_back(*helpShot);
        // OK closes it; Tuner stays in the language chosen.
        x.click(help->topLeft() + QPoint(342, 426));
        processEventsUntil([&] { return !x.findTopLevel(QSize(446, 446)).has_value(); }, 10000);
        ASSERT_FALSE(x.findTopLevel(QSize(446, 446)).has_value());

        // The PRESET menu in that language, over the main window.
        pause(300);
        x.click(main->topLeft() + QPoint(350, 90));
        std::optional<QRect> menu;
        processEventsUntil([&] { return (menu = x.findOtherTopLevel({*main})).has_value(); }, 10000);
        ASSERT_TRUE(menu.has_value());
        pause(400);
        const std::optional<QImage> menuShot = x.grab(main->united(*menu).intersected(QRect(0, 0, 1024, 768)));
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
    EXPECT_EQ(storedLanguage(), 2);
    EXPECT_EQ(tuner.stop(), 0);
}

// After every language switch the window manager reads exactly the
// translated application title from the main window and from the help
// window that made the switch: nothing of the language before is left.
TEST(HelpWindowOnAnXServer, EverySwitchRetitlesEveryWindowExactly) {
    XvfbDisplay xvfb;
    if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
    TunerProcess tuner;
    ASSERT_TRUE(tuner.start(xvfb.display()));
    XSession x(xvfb.display());
    ASSERT_TRUE(x.ok());
    std::optional<QRect> main;
    processEventsUntil([&] { return (main = x.findTopLevel(QSize(850, 655))).has_value(); }, 30000);
    ASSERT_TRUE(main.has_value());
    const std::optional<Window> mainId = x.findTopLevelWindow(QSize(850, 655));
    ASSERT_TRUE(mainId.has_value());
    pause(500);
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
        x.click(main->topLeft() + QPoint(759, 23));
        std::optional<QRect> help;
        processEventsUntil([&] { return (help = x.findTopLevel(QSize(446, 446))).has_value(); }, 15000);
        ASSERT_TRUE(help.has_value());
        const std::optional<Window> helpId = x.findTopLevelWindow(QSize(446, 446));
        ASSERT_TRUE(helpId.has_value());
        pause(300);
        x.click(help->topLeft() + QPoint(130, 378));
        pause(400);
        x.key(XK_Home);
        for (int k = 0; k < s.item; ++k) x.key(XK_Down);
        x.key(XK_Return);
        processEventsUntil([&] { return storedLanguage() == s.item; }, 10000);
        ASSERT_EQ(storedLanguage(), s.item);
        exactly(*mainId, title);
        exactly(*helpId, title);
        x.click(help->topLeft() + QPoint(342, 432));
        processEventsUntil([&] { return !x.findTopLevel(QSize(446, 446)).has_value(); }, 10000);
        ASSERT_FALSE(x.findTopLevel(QSize(446, 446)).has_value());
        exactly(*mainId, title);
    }
    EXPECT_EQ(tuner.stop(), 0);
}
