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
#include "emulator/tests/emulator_process.h"
#include "platform/ipc/window_messages.h"
#include "testing/sandbox.h"
#include "tuner/e2e/small_dialog_picture.h"
#include "tuner/e2e/tuner_process.h"
#include "tuner/e2e/x_program.h"
#include "tuner/e2e/xvfb_display.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRect>

#include "testing/x_display.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace {

using px::emulator::testing::processEventsUntil;

void pause(int ms) { processEventsUntil([] { return false; }, ms); }

// The viewable top-level windows of the server, in stacking order.
std::vector<QRect> topLevels(Display* x) {
    std::vector<QRect> out;
    Window root = DefaultRootWindow(x);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x, root, &root, &parent, &children, &count) == 0) return out;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(x, children[i], &a) == 0 || a.map_state != IsViewable) continue;
        out.emplace_back(a.x, a.y, a.width, a.height);
    }
    if (children != nullptr) XFree(children);
    return out;
}

// The last-stacked viewable window that `accept` takes, waited for.
std::optional<QRect> waitForWindow(Display* x, const std::function<bool(const QRect&)>& accept, int ms = 10000) {
    std::optional<QRect> found;
    processEventsUntil(
        [&] {
            found.reset();
            for (const QRect& r : topLevels(x))
                if (accept(r)) found = r;
            return found.has_value();
        },
        ms);
    return found;
}

bool noWindow(Display* x, const std::function<bool(const QRect&)>& accept, int ms = 10000) {
    return processEventsUntil(
        [&] {
            for (const QRect& r : topLevels(x))
                if (accept(r)) return false;
            return true;
        },
        ms);
}

QImage grab(Display* x, const QRect& area) {
    XImage* image = XGetImage(x, DefaultRootWindow(x), area.x(), area.y(), static_cast<unsigned>(area.width()),
                              static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (image == nullptr) return QImage();
    QImage out(area.width(), area.height(), QImage::Format_RGB32);
    for (int row = 0; row < area.height(); ++row)
        for (int col = 0; col < area.width(); ++col) out.setPixel(col, row, static_cast<QRgb>(XGetPixel(image, col, row)) | 0xFF000000u);
    XDestroyImage(image);
    return out;
}

struct Pointer {
    Display* x;
    void moveTo(QPoint p) {
        XTestFakeMotionEvent(x, -1, p.x(), p.y(), CurrentTime);
        XFlush(x);
        pause(150);
    }
    void click(QPoint p) {
        moveTo(p);
        XTestFakeButtonEvent(x, 1, True, CurrentTime);
        XFlush(x);
        pause(60);
        XTestFakeButtonEvent(x, 1, False, CurrentTime);
        XFlush(x);
        pause(250);
    }
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down ? True : False, CurrentTime);
        XFlush(x);
    }
    void tap(KeySym sym) {
        key(sym, true);
        pause(40);
        key(sym, false);
        pause(150);
    }
};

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

    Display* x = px::testing::openTestDisplay(xvfb_.display());
    ASSERT_NE(x, nullptr);
    Pointer pointer{x};
    const auto isMain = [](const QRect& r) { return r.size() == kMainSize; };
    const auto isDialog = [](const QRect& r) { return r.size() == kDialogSize; };
    const std::optional<QRect> main = waitForWindow(x, isMain, 30000);
    ASSERT_TRUE(main.has_value());
    pause(800);
    const QPoint origin = main->topLeft();
    const auto box = [&](int n) {
        static const QPoint at[] = {{24, 196}, {290, 196}, {290, 246}, {24, 246}, {24, 296}, {24, 346}, {24, 396}, {290, 296}, {290, 346}};
        return origin + at[n - 1] + QPoint(56, 15);
    };
    // The menu levels: the windows that are neither the main window nor a dialog.
    const auto isLevel = [&](const QRect& r) { return !isMain(r) && !isDialog(r) && r.width() > 100 && r.height() > 40; };
    const auto openMenuOf = [&](int n) {
        pointer.click(box(n));
        return waitForWindow(x, isLevel);
    };

    // Box 3: hover Basic, choose Copy.
    std::optional<QRect> top = openMenuOf(3);
    ASSERT_TRUE(top.has_value());
    EXPECT_GT(top->left(), box(3).x());
    pointer.moveTo(row(*top, 7));
    const std::optional<QRect> basic = waitForWindow(x, [&](const QRect& r) { return isLevel(r) && r != *top; });
    ASSERT_TRUE(basic.has_value());
    EXPECT_EQ(basic->top(), top->top() + 4 + 7 * 30);
    pause(300);
    const QImage menuShot = grab(x, main->united(*top).united(*basic) & QRect(0, 0, 1024, 768));
    EXPECT_TRUE(menuShot.save(shotFile(QStringLiteral("tuner-button-menu-basic.png")), "PNG"));
    pointer.click(row(*basic, 1));
    ASSERT_TRUE(noWindow(x, isLevel));

    // Box 4: Single Key, then A pressed in its dialog.
    top = openMenuOf(4);
    ASSERT_TRUE(top.has_value());
    pointer.click(row(*top, 5));
    std::optional<QRect> dialog = waitForWindow(x, isDialog);
    ASSERT_TRUE(dialog.has_value());
    pause(300);
    pointer.tap(XK_a);
    pointer.click(dialog->topLeft() + QPoint(167, 195));
    ASSERT_TRUE(noWindow(x, isDialog));

    // Box 5: Combo Key, then Ctrl+Shift+F held together.
    top = openMenuOf(5);
    ASSERT_TRUE(top.has_value());
    pointer.click(row(*top, 6));
    dialog = waitForWindow(x, isDialog);
    ASSERT_TRUE(dialog.has_value());
    pause(300);
    pointer.key(XK_Control_L, true);
    pointer.key(XK_Shift_L, true);
    pointer.key(XK_f, true);
    pause(60);
    pointer.key(XK_f, false);
    pointer.key(XK_Shift_L, false);
    pointer.key(XK_Control_L, false);
    pause(300);
    pointer.click(dialog->topLeft() + QPoint(167, 195));
    ASSERT_TRUE(noWindow(x, isDialog));

    // Box 6: Fire Key..., a delay of 25 typed in.
    top = openMenuOf(6);
    ASSERT_TRUE(top.has_value());
    pointer.click(row(*top, 14));
    dialog = waitForWindow(x, isDialog);
    ASSERT_TRUE(dialog.has_value());
    pause(300);
    pointer.click(dialog->topLeft() + QPoint(225, 131));
    pointer.key(XK_Control_L, true);
    pointer.tap(XK_a);
    pointer.key(XK_Control_L, false);
    pointer.tap(XK_2);
    pointer.tap(XK_5);
    pointer.click(dialog->topLeft() + QPoint(167, 195));
    ASSERT_TRUE(noWindow(x, isDialog));

    const QImage boxes = grab(x, *main);
    EXPECT_TRUE(boxes.save(shotFile(QStringLiteral("tuner-buttons-assigned.png")), "PNG"));

    // Apply.
    pointer.click(origin + QPoint(536 + 46, 614 + 15));
    EXPECT_TRUE(processEventsUntil([&] { return emulator.control(QStringLiteral("status")).contains(QStringLiteral("applies=1")); }, 20000));
    pause(500);
    XCloseDisplay(x);
    program.stop();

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
