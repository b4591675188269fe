// Tuner's main window as the X server shows it: the program started on a
// private X server against the emulator process, its window read back from
// the server and saved as a PNG into the build folder.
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
