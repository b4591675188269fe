// The button assignment driven as a user does it, on a private X server:
// Tuner run against the emulator process, the pointer and the keyboard
// moved and pressed through XTest. Box 3 gets Copy from its Basic sub-menu,
// box 4 a single key, box 5 a combination and box 6 a fire key; Apply then
// writes the button map that the encoder gives for the saved profile. The
// dialogs and the menu are also drawn in English and in Simplified Chinese
// by the screenshot program.
#include "core/store/data_module.h"
#include "core/device/device_encoders.h"
#include "core/device/device_protocol.h"
#include "emulator/process/emulator_process.h"
#include "testing/picture_checks.h"
#include "testing/sandbox.h"
#include "testing/x_program.h"
#include "testing/xvfb_display.h"
#include "tuner/e2e/small_dialog_picture.h"
#include "tuner/e2e/tuner_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRect>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "testing/x_session.h"

namespace {

using px::testing::processEventsUntil;

constexpr QSize kMainSize(850, 655);
constexpr QSize kDialogSize(446, 230);

// Row n of a menu level (rows of 30 inside margins of 4).
QPoint row(const QRect& level, int n) { return QPoint(level.left() + 40, level.top() + 4 + 30 * n + 15); }

class ButtonAssignmentOnAnXServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb_.start()) GTEST_SKIP() << "no X server could be started";
    }
    px::testing::XvfbDisplay xvfb_;
};

QString shotFile(const QString& name) {
    const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

}  // namespace

TEST_F(ButtonAssignmentOnAnXServer, MenusAndKeyDialogsAssignButtonsThatApplyWrites) {
    px::testing::TunerProcess program;
    ASSERT_TRUE(program.start(xvfb_.display()));
    auto& emulator = program.emulator();

    px::testing::XSession x(xvfb_.display());
    ASSERT_TRUE(x.ok());
    const auto isMain = [](const QRect& r) { return r.size() == kMainSize; };
    const auto isDialog = [](const QRect& r) { return r.size() == kDialogSize; };
    const std::optional<QRect> main = px::testing::waitForTunerWindow(x, true);
    ASSERT_TRUE(main.has_value());
    const QPoint origin = main->topLeft();
    const auto box = [&](int n) {
        static const QPoint at[] = {{24, 196}, {290, 196}, {290, 246}, {24, 246}, {24, 296}, {24, 346}, {24, 396}, {290, 296}, {290, 346}};
        return origin + at[n - 1] + QPoint(56, 15);
    };
    // The menu levels: the windows that are neither the main window nor a dialog.
    const auto isLevel = [&](const QRect& r) { return !isMain(r) && !isDialog(r) && r.width() > 100 && r.height() > 40; };
    const auto waitForLevel = [&](const std::function<bool(const QRect&)>& fits) -> std::optional<QRect> {
        const auto level = x.waitForWindow(fits);
        if (!level || !x.waitForDrawn(level->rect)) return std::nullopt;
        return level->rect;
    };
    const auto openMenuOf = [&](int n) {
        x.click(box(n));
        return waitForLevel(isLevel);
    };
    // A dialog that is mapped and drawn, so that the keys go to it.
    const auto waitForDialog = [&]() -> std::optional<QRect> {
        const auto dialog = x.waitForWindow(isDialog);
        if (!dialog || !x.waitForDrawn(dialog->rect)) return std::nullopt;
        return dialog->rect;
    };
    // What the dialog shows now, to wait for what a key changes in it.
    const auto looks = [&](const QRect& dialog) { return x.grab(dialog).value_or(QImage()); };

    // Box 3: hover Basic, choose Copy.
    std::optional<QRect> top = openMenuOf(3);
    ASSERT_TRUE(top.has_value());
    EXPECT_GT(top->left(), box(3).x());
    x.moveTo(row(*top, 7));
    const std::optional<QRect> basic = waitForLevel([&](const QRect& r) { return isLevel(r) && r != *top; });
    ASSERT_TRUE(basic.has_value());
    EXPECT_EQ(basic->top(), top->top() + 4 + 7 * 30);
    // The row under the pointer is lit before the picture is kept.
    const std::optional<QImage> menuShot = x.waitForDrawn(main->united(*top).united(*basic));
    ASSERT_TRUE(menuShot.has_value());
    EXPECT_TRUE(menuShot->save(shotFile(QStringLiteral("tuner-button-menu-basic.png")), "PNG"));
    x.click(row(*basic, 1));
    ASSERT_TRUE(x.waitForNoWindow(isLevel));

    // Box 4: Single Key, then A pressed in its dialog: the dialog shows it.
    top = openMenuOf(4);
    ASSERT_TRUE(top.has_value());
    x.click(row(*top, 5));
    std::optional<QRect> dialog = waitForDialog();
    ASSERT_TRUE(dialog.has_value());
    QImage before = looks(*dialog);
    x.key(XK_a);
    EXPECT_TRUE(x.waitForChange(*dialog, before)) << "the single-key dialog did not show the key";
    x.click(dialog->topLeft() + QPoint(167, 195));
    ASSERT_TRUE(x.waitForNoWindow(isDialog));

    // Box 5: Combo Key, then Ctrl+Shift+F held together: the dialog shows
    // the combination while the keys are still down.
    top = openMenuOf(5);
    ASSERT_TRUE(top.has_value());
    x.click(row(*top, 6));
    dialog = waitForDialog();
    ASSERT_TRUE(dialog.has_value());
    before = looks(*dialog);
    x.press(XK_Control_L);
    x.press(XK_Shift_L);
    x.press(XK_f);
    EXPECT_TRUE(x.waitForChange(*dialog, before)) << "the combination dialog did not show the keys";
    x.release(XK_f);
    x.release(XK_Shift_L);
    x.release(XK_Control_L);
    x.click(dialog->topLeft() + QPoint(167, 195));
    ASSERT_TRUE(x.waitForNoWindow(isDialog));

    // Box 6: Fire Key..., a delay of 25 typed in.
    top = openMenuOf(6);
    ASSERT_TRUE(top.has_value());
    x.click(row(*top, 14));
    dialog = waitForDialog();
    ASSERT_TRUE(dialog.has_value());
    x.click(dialog->topLeft() + QPoint(225, 131));
    x.press(XK_Control_L);
    x.key(XK_a);
    x.release(XK_Control_L);
    before = looks(*dialog);
    x.key(XK_2);
    x.key(XK_5);
    EXPECT_TRUE(x.waitForChange(*dialog, before)) << "the delay typed in is not shown";
    x.click(dialog->topLeft() + QPoint(167, 195));
    ASSERT_TRUE(x.waitForNoWindow(isDialog));

    const std::optional<QImage> boxes = x.waitForDrawn(*main);
    ASSERT_TRUE(boxes.has_value());
    EXPECT_TRUE(boxes->save(shotFile(QStringLiteral("tuner-buttons-assigned.png")), "PNG"));

    // Apply, then wait for the mouse to have taken it and its session to close.
    x.click(origin + QPoint(536 + 46, 614 + 15));
    EXPECT_TRUE(processEventsUntil(
        [&] {
            const QString status = emulator.control(QStringLiteral("status"));
            return status.contains(QStringLiteral("applies=1")) && status.contains(QStringLiteral("session=0"));
        },
        20000));
    EXPECT_EQ(program.stop(), 0);

    // What Apply saved, and what the mouse holds.
    px::TDM dm(px::TDM::Environment{{}, {}, px::testing::programDir()});
    const auto buttons = dm.currentProfileInfo().view().configInfo();
    EXPECT_EQ(buttons.buttonFuncInfo(2).itemId(), 802);
    EXPECT_EQ(buttons.buttonFuncInfo(3).functionId(), 5);
    EXPECT_EQ(buttons.buttonFuncInfo(3).singleKey().nKeyValue1(), 0x41);
    EXPECT_EQ(buttons.buttonFuncInfo(4).functionId(), 6);
    EXPECT_EQ(buttons.buttonFuncInfo(4).comboKey().nKeyValue1(), 0x46);
    EXPECT_EQ(buttons.buttonFuncInfo(4).comboKey().nModifier(), 2 | 4);
    EXPECT_EQ(buttons.buttonFuncInfo(5).functionId(), 32);
    EXPECT_EQ(buttons.buttonFuncInfo(5).fireKey().delyValue(), 25);
    // The map is encoded from the mouse's view of the profile.
    px::TMOUSEPROFILEINFO device = dm.currentProfileInfo();
    px::ToDeviceView(device);
    px::DeviceButtonMap expected{};
    px::EncodeButtonMap(device.view(), expected);
    const int address = dm.profileGroupIndex() == 0 ? px::device_map::kButtonMapMode1 : px::device_map::kButtonMapMode2;
    const QString reply = emulator.control(QStringLiteral("dump %1 %2").arg(address).arg(expected.size()));
    ASSERT_TRUE(reply.startsWith(QStringLiteral("ok "))) << reply.toStdString();
    const QByteArray memory = QByteArray::fromHex(reply.mid(3).toLatin1());
    EXPECT_EQ(memory, QByteArray(reinterpret_cast<const char*>(expected.data()), static_cast<int>(expected.size())));
    // Byte for byte: eight buttons; box 3's item, then box 5's key
    // combination with F and box 4's A traded into the mouse's fourth and
    // fifth places, box 6's fire key (delay 25), box 7, and the eighth of
    // type 13.
    const std::uint8_t head[] = {8, 1, 0, 0, 0, 2, 0, 0, 0, 15, 1, 6, 0, 15, 3, 9, 0, 16, 0, 4, 0,
                                 18, 2, 25, 0, 10, 0, 0, 0, 13, 0, 0, 0};
    QByteArray literalMap(static_cast<qsizetype>(px::kButtonMapSize), '\0');
    std::copy(std::begin(head), std::end(head), literalMap.begin());
    EXPECT_EQ(memory.toHex(), literalMap.toHex());
}

// The menu and the three dialogs as the screenshot program draws them.
TEST_F(ButtonAssignmentOnAnXServer, MenuAndDialogsAreDrawnInEnglishAndSimplifiedChinese) {
    for (const char* what : {"menu", "single", "combo", "fire"}) {
        std::vector<QImage> pictures;
        for (const char* language : {"0409", "0804"}) {
            const QString file = shotFile(QStringLiteral("button-%1-%2.png").arg(QLatin1String(what), QLatin1String(language)));
            QFile::remove(file);
            QProcess shot;
            shot.setProcessEnvironment(px::testing::xProgramEnvironment(xvfb_.display()));
            shot.setProcessChannelMode(QProcess::ForwardedChannels);
            shot.start(QStringLiteral(PX_BUTTON_SHOT), {px::testing::programDir(), QLatin1String(language), QLatin1String(what), file});
            ASSERT_TRUE(shot.waitForFinished(60000));
            EXPECT_EQ(shot.exitCode(), 0) << what << " " << language;
            pictures.emplace_back(file);
            ASSERT_FALSE(pictures.back().isNull()) << what << " " << language;
            EXPECT_GT(px::testing::colourCount(pictures.back()), 20) << what;
            // The key and fire dialogs give their title and buttons room.
            if (QByteArray(what) != "menu") {
                const QStringList faults = px::testing::smallDialogFaults(pictures.back(), {117 + 20, 229 + 20});
                EXPECT_TRUE(faults.isEmpty()) << what << " " << language << ": " << faults.join(QStringLiteral("; ")).toStdString();
            }
        }
        EXPECT_NE(pictures[0], pictures[1]) << what << ": the texts differ";
    }
}
