// Tuner's main window as the X server shows it: the program started on a
// private X server against the emulator process, its window read back from
// the server and saved as a PNG into the build folder.
#include "core/records/button_function_table.h"
#include "core/store/data_module.h"
#include "core/records/profile_records.h"
#include "tuner/buttons/button_assignment.h"
#include "tuner/e2e/tuner_process.h"
#include "tuner/e2e/x_session.h"
#include "tuner/e2e/xvfb_display.h"

#include <gtest/gtest.h>

#include <QDir>

TEST(TunerOnAnXServer, TheMainWindowIsDrawnInTheSkin) {
    px::testing::XvfbDisplay xvfb;
    if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
    px::testing::TunerProcess tuner;
    ASSERT_TRUE(tuner.start(xvfb.display()));

    px::testing::XSession x(xvfb.display());
    ASSERT_TRUE(x.ok());
    std::optional<QRect> window;
    px::emulator::testing::processEventsUntil(
        [&] {
            window = x.findTopLevel(QSize(850, 655));
            return window.has_value();
        },
        30000);
    ASSERT_TRUE(window.has_value());
    // Let it finish painting, then take the picture that is kept.
    px::emulator::testing::processEventsUntil([] { return false; }, 800);
    const std::optional<QImage> shot = x.grab(*window);
    EXPECT_EQ(tuner.stop(), 0);

    ASSERT_TRUE(shot.has_value());
    const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(shot->save(folder + QStringLiteral("/main-window.png"), "PNG"));
    EXPECT_GT(px::testing::colourCount(*shot), 50);
    // The title row and the settings panel are drawn in different colours
    // (a blank or half-drawn window has one).
    EXPECT_NE(shot->pixel(600, 20), shot->pixel(600, 400));
}

// Button boxes whose captions are wider than the box, pictured in English
// and in Simplified Chinese: RIGHT ARROW on box 4, a combination on box 5,
// one macro with a name of 50 characters on boxes 6 and 7.
TEST(TunerOnAnXServer, LongButtonCaptionsArePicturedInBothLanguages) {
    px::testing::XvfbDisplay xvfb;
    if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
    const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    for (const auto& [position, id] : {std::pair{0, "0409"}, std::pair{1, "0804"}}) {
        SCOPED_TRACE(id);
        {
            px::TDM dm(px::TDM::Environment{{}, {}, px::testing::programDir()});
            dm.allProfileSettingInfo().view().setCurrentLanguage(position);
            const auto config = dm.currentProfileInfo().view().configInfo();
            config.buttonFuncInfo(3).setFunctionId(px::ButtonFunction::kSingleKey);
            config.buttonFuncInfo(3).setKind(px::ButtonKind::kSingleKey);
            config.buttonFuncInfo(3).setFunctionType(px::FunctionType::kSingleKey);
            config.buttonFuncInfo(3).setItemId(6);
            config.buttonFuncInfo(3).singleKey().setNKeyValue1(0x27);
            config.buttonFuncInfo(3).singleKey().setNKey1Extended(1);
            config.buttonFuncInfo(4).setFunctionId(px::ButtonFunction::kComboKey);
            config.buttonFuncInfo(4).setKind(px::ButtonKind::kKeyCombination);
            config.buttonFuncInfo(4).setFunctionType(px::FunctionType::kKeyCombination);
            config.buttonFuncInfo(4).setItemId(7);
            config.buttonFuncInfo(4).comboKey().setNModifier(2 | 4);
            config.buttonFuncInfo(4).comboKey().setNKeyValue1(0x22);
            config.buttonFuncInfo(4).comboKey().setNKey1Extended(1);
            config.buttonFuncInfo(4).comboKey().setNKeyValue2(0x46);
            auto list = dm.currentProfileInfo().view().macroKeyInfoList();
            // All 50 characters, no terminator: as a file or the manager can hold it.
            const auto raw = list.macroInfos(0).bytes();
            for (std::size_t i = 0; i < 50; ++i) {
                raw[px::MacroKeyInfoView<std::uint8_t>::kSzMacroName + 2 * i] = 'N';
                raw[px::MacroKeyInfoView<std::uint8_t>::kSzMacroName + 2 * i + 1] = 0;
            }
            ASSERT_EQ(list.macroInfos(0).szMacroName(), QString(50, QLatin1Char('N')));
            list.setNMacroInfoCount(1);
            bool changed = false;
            px::TButtonAssignment buttons(dm, changed);
            for (const std::size_t record : {std::size_t{5}, std::size_t{6}}) {
                px::TBUTTONFUNCINFO r = px::TBUTTONFUNCINFO::fromBytes(config.buttonFuncInfo(record).bytes());
                buttons.makeMacroAssignment(r, 0);
                config.buttonFuncInfo(record).assign(r.bytes());
            }
            dm.SaveBackToCurrentProfileInfo();
            ASSERT_TRUE(dm.SaveBackAllProfileSettingInfo());
            ASSERT_TRUE(dm.SaveCurrentProfileInfoToRegistry());
            ASSERT_TRUE(dm.SaveCurrentProfileInfoToFile());
        }
        px::testing::TunerProcess tuner;
        ASSERT_TRUE(tuner.start(xvfb.display()));
        px::testing::XSession x(xvfb.display());
        ASSERT_TRUE(x.ok());
        std::optional<QRect> window;
        px::emulator::testing::processEventsUntil([&] { return (window = x.findTopLevel(QSize(850, 655))).has_value(); }, 30000);
        ASSERT_TRUE(window.has_value());
        px::emulator::testing::processEventsUntil([] { return false; }, 800);
        const std::optional<QImage> shot = x.grab(*window);
        EXPECT_EQ(tuner.stop(), 0);
        ASSERT_TRUE(shot.has_value());
        EXPECT_TRUE(shot->save(folder + QStringLiteral("/main-window-long-captions-%1.png").arg(QLatin1String(id)), "PNG"));
        EXPECT_GT(px::testing::colourCount(*shot), 50);
    }
}
