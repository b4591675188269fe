// Tuner's main window as the X server shows it: the program started on a
// private X server against the emulator process, its window read back from
// the server and saved as a PNG into the build folder.
#include "core/records/button_function_table.h"
#include "core/store/data_module.h"
#include "core/records/profile_records.h"
#include "tuner/buttons/button_assignment.h"
#include "testing/picture_checks.h"
#include "testing/xvfb_display.h"
#include "tuner/e2e/tuner_process.h"

#include <gtest/gtest.h>

#include "assets/skin/skin_palette.h"

#include <QDir>
#include <QStringList>

#include "testing/x_session.h"

namespace {

using px::testing::Band;

// The nine button boxes, as the window places them (112 x 30).
const QRect kBoxes[] = {{24, 196, 112, 30},  {290, 196, 112, 30}, {290, 246, 112, 30}, {24, 246, 112, 30}, {24, 296, 112, 30},
                        {24, 346, 112, 30},  {24, 396, 112, 30},  {290, 296, 112, 30}, {290, 346, 112, 30}};

// What a user sees wrong with a caption in its box: none, more than one
// line, or text that reaches the box's edge. Empty when nothing is.
QStringList captionFaults(const QImage& shot, const QRect& box, int number) {
    const QRect inside = box.adjusted(3, 3, -3, -3);
    const QColor face = shot.pixelColor(inside.topLeft());
    const std::vector<Band> lines = px::testing::inkBands(shot, inside, face);
    if (lines.size() != 1) return {QStringLiteral("box %1 shows %2 lines of caption").arg(number).arg(lines.size())};
    if (lines.front().height() < 7) return {QStringLiteral("box %1's caption is %2 rows high").arg(number).arg(lines.front().height())};
    QStringList faults;
    for (const int x : {inside.left(), inside.right()})
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            if (px::testing::inked(shot.pixel(x, y), face)) {
                faults << QStringLiteral("box %1's caption reaches its edge at column %2").arg(number).arg(x);
                break;
            }
    return faults;
}

// How many pixels of `area` are amber: the accent, in any of its shades.
int amberPixels(const QImage& shot, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            n += qRed(p) > 170 && qGreen(p) > 100 && qGreen(p) < 200 && qBlue(p) < 100 ? 1 : 0;
        }
    return n;
}

// What a user sees wrong with the main window: its size, the title above
// the accent rule, the first mode and profile lit in the accent, the other
// mode not, Apply enabled (drawn as OK beside it), each box's caption inside
// it. Empty when nothing is.
QStringList mainWindowFaults(const QImage& shot) {
    const px::skin::Palette& c = px::skin::palette();
    if (shot.size() != QSize(850, 655)) return {QStringLiteral("the window is %1 x %2").arg(shot.width()).arg(shot.height())};
    // The title, right of the mouse icon and left of the buttons.
    QStringList faults = px::testing::titleFaults(shot, QRect(44, 4, 300, 40), c.accent, c.text);
    // Mode 1 and PROFILE1 lit, Mode 2 not.
    const QRect mode1(32, 76, 112, 26);
    const QRect mode2(154, 76, 112, 26);
    const QRect profile1(30, 120, 72, 28);
    if (amberPixels(shot, mode1) < mode1.width() * mode1.height() / 2) faults << QStringLiteral("Mode 1 is not lit");
    if (amberPixels(shot, profile1) < profile1.width() * profile1.height() / 2) faults << QStringLiteral("PROFILE1 is not lit");
    if (amberPixels(shot, mode2) > mode2.width() * mode2.height() / 10) faults << QStringLiteral("Mode 2 is lit");
    const QRect ok(436 + 2, 614 + 2, 8, 26);
    if (shot.copy(ok) != shot.copy(ok.translated(100, 0))) faults << QStringLiteral("Apply is not drawn as OK");
    for (int n = 1; n <= 9; ++n) faults << captionFaults(shot, kBoxes[n - 1], n);
    return faults;
}

// Tuner started on `display`, its main window's picture once drawn with the
// mouse announced (what a user sees), Tuner ended again.
std::optional<QImage> shotOfTuner(const QString& display) {
    px::testing::TunerProcess tuner;
    if (!tuner.start(display)) return std::nullopt;
    px::testing::XSession x(display);
    if (!x.ok()) return std::nullopt;
    const std::optional<QRect> window = px::testing::waitForTunerWindow(x, true);
    const std::optional<QImage> shot = window ? x.waitForDrawn(*window) : std::nullopt;
    EXPECT_EQ(tuner.stop(), 0);
    return shot;
}

}  // namespace

TEST(TunerOnAnXServer, TheMainWindowIsDrawnInTheSkin) {
    px::testing::XvfbDisplay xvfb;
    if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
    const std::optional<QImage> shot = shotOfTuner(xvfb.display());
    ASSERT_TRUE(shot.has_value());
    const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(shot->save(folder + QStringLiteral("/main-window.png"), "PNG"));
    EXPECT_GT(px::testing::colourCount(*shot), 50);
    // The title row and the settings panel are drawn in different colours
    // (a blank or half-drawn window has one).
    EXPECT_NE(shot->pixel(600, 20), shot->pixel(600, 400));
    const QStringList faults = mainWindowFaults(*shot);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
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
        const std::optional<QImage> shot = shotOfTuner(xvfb.display());
        ASSERT_TRUE(shot.has_value());
        EXPECT_TRUE(shot->save(folder + QStringLiteral("/main-window-long-captions-%1.png").arg(QLatin1String(id)), "PNG"));
        EXPECT_GT(px::testing::colourCount(*shot), 50);
        // Each long caption is cut to its box, on one line, in either language.
        const QStringList faults = mainWindowFaults(*shot);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
    }
}

// Box 6 holding the macro "mac1", pictured in each language: "6.Macro<mac1>"
// fits its box and is drawn whole, as "6.宏<mac1>" and "6.巨集<mac1>" are.
TEST(TunerOnAnXServer, AShortMacroNameIsPicturedWholeInEveryLanguage) {
    px::testing::XvfbDisplay xvfb;
    if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
    const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    for (const auto& [position, id] : {std::pair{0, "0409"}, std::pair{1, "0804"}, std::pair{2, "0404"}}) {
        SCOPED_TRACE(id);
        {
            px::TDM dm(px::TDM::Environment{{}, {}, px::testing::programDir()});
            dm.allProfileSettingInfo().view().setCurrentLanguage(position);
            const auto config = dm.currentProfileInfo().view().configInfo();
            auto list = dm.currentProfileInfo().view().macroKeyInfoList();
            const auto raw = list.macroInfos(0).bytes();
            const QString name = QStringLiteral("mac1");
            for (int i = 0; i < name.size(); ++i) {
                raw[px::MacroKeyInfoView<std::uint8_t>::kSzMacroName + 2 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(name[i].unicode());
                raw[px::MacroKeyInfoView<std::uint8_t>::kSzMacroName + 2 * static_cast<std::size_t>(i) + 1] = 0;
            }
            ASSERT_EQ(list.macroInfos(0).szMacroName(), name);
            list.setNMacroInfoCount(1);
            bool changed = false;
            px::TButtonAssignment buttons(dm, changed);
            px::TBUTTONFUNCINFO r = px::TBUTTONFUNCINFO::fromBytes(config.buttonFuncInfo(5).bytes());
            buttons.makeMacroAssignment(r, 0);
            config.buttonFuncInfo(5).assign(r.bytes());
            dm.SaveBackToCurrentProfileInfo();
            ASSERT_TRUE(dm.SaveBackAllProfileSettingInfo());
            ASSERT_TRUE(dm.SaveCurrentProfileInfoToRegistry());
            ASSERT_TRUE(dm.SaveCurrentProfileInfoToFile());
        }
        const std::optional<QImage> shot = shotOfTuner(xvfb.display());
        ASSERT_TRUE(shot.has_value());
        EXPECT_TRUE(shot->save(folder + QStringLiteral("/main-window-macro-mac1-%1.png").arg(QLatin1String(id)), "PNG"));
        EXPECT_TRUE(shot->copy(kBoxes[5]).save(folder + QStringLiteral("/box-macro-mac1-%1.png").arg(QLatin1String(id)), "PNG"));
        const QStringList faults = mainWindowFaults(*shot);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
    }
}
