// Tuner's main window as the X server shows it: the program started on a
// private X server against the emulator process, its window read back from
// the server and saved as a PNG into the build folder.
#include "emulator/tests/emulator_process.h"
#include "platform/ipc/window_messages.h"
#include "testing/sandbox.h"
#include "tuner/e2e/x_program.h"
#include "tuner/e2e/xvfb_display.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>

namespace {

// The viewable top-level window of the given size, read from the server.
std::optional<QImage> grabTopLevel(Display* x, QSize size) {
    Window root = DefaultRootWindow(x);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x, root, &root, &parent, &children, &count) == 0) return std::nullopt;
    std::optional<QImage> picture;
    for (unsigned int i = 0; i < count && !picture; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(x, children[i], &a) == 0) continue;
        if (a.map_state != IsViewable || a.width != size.width() || a.height != size.height()) continue;
        XImage* image = XGetImage(x, children[i], 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (image == nullptr) continue;
        QImage out(a.width, a.height, QImage::Format_RGB32);
        for (int row = 0; row < a.height; ++row)
            for (int col = 0; col < a.width; ++col) out.setPixel(col, row, static_cast<QRgb>(XGetPixel(image, col, row)) | 0xFF000000u);
        XDestroyImage(image);
        picture = out;
    }
    if (children != nullptr) XFree(children);
    return picture;
}

}  // namespace

TEST(TunerOnAnXServer, TheMainWindowIsDrawnInTheSkin) {
    px::testing::XvfbDisplay xvfb;
    if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
    px::emulator::testing::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.start());
    // Stands in for Sentry, so that none is started.
    px::ipc::Endpoint sentry(QStringLiteral("TPX740MonMain"));
    ASSERT_TRUE(sentry.listen());

    QProcess tuner;
    tuner.setProcessEnvironment(px::testing::xProgramEnvironment(xvfb.display(), emulator.folder()));
    tuner.setProcessChannelMode(QProcess::ForwardedChannels);
    tuner.start(px::testing::programDir() + QStringLiteral("/Tuner"), QStringList());
    ASSERT_TRUE(tuner.waitForStarted(10000));

    Display* x = XOpenDisplay(xvfb.display().toLocal8Bit().constData());
    ASSERT_NE(x, nullptr);
    std::optional<QImage> shot;
    px::emulator::testing::processEventsUntil(
        [&] {
            shot = grabTopLevel(x, QSize(850, 655));
            return shot.has_value();
        },
        30000);
    // Let it finish painting, then take the picture that is kept.
    px::emulator::testing::processEventsUntil([] { return false; }, 800);
    shot = grabTopLevel(x, QSize(850, 655));
    XCloseDisplay(x);
    px::ipc::postMessage(QStringLiteral("TPX740CfgMain"), {px::ipc::WM_MONITOR_EXIT, 0, 0});
    px::emulator::testing::processEventsUntil([&] { return tuner.state() == QProcess::NotRunning; }, 15000);
    if (tuner.state() != QProcess::NotRunning) tuner.kill();

    ASSERT_TRUE(shot.has_value());
    const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(shot->save(folder + QStringLiteral("/main-window.png"), "PNG"));
    EXPECT_GT(px::testing::colourCount(*shot), 50);
    // The title row and the settings panel are drawn in different colours
    // (a blank or half-drawn window has one).
    EXPECT_NE(shot->pixel(600, 20), shot->pixel(600, 400));
    EXPECT_EQ(tuner.exitCode(), 0);
}
