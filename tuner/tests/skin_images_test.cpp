// The skin the build draws: every picture the windows ask for, by sub-folder
// and name, exists and loads; the button states differ; the colour choices
// have their exact colours; the style file is a valid style sheet.
#include "testing/sandbox.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>

namespace {

// Joins the skin folder under the program directory with a relative path.
QString skinPath(const QString& relative) { return px::skinFolder(px::testing::programDir()) + QLatin1Char('/') + relative; }

// The pictures the windows load, "<sub-folder>/<name>" (no sub-folder: the
// skin folder itself).
const char* const kAskedFor[] = {
    // main window
    "buttons/preset-1.png", "buttons/preset-2.png", "buttons/preset-3.png",
    "buttons/profile1-1.png", "buttons/profile1-2.png", "buttons/profile1-3.png",
    "buttons/Profile5-1.png", "buttons/Profile5-2.png", "buttons/Profile5-3.png",
    "buttons/ButtonAssign-1.png", "buttons/ButtonAssign-2.png", "buttons/ButtonAssign-3.png",
    "buttons/help-1.png", "buttons/help-2.png", "buttons/help-3.png",
    "buttons/min-1.png", "buttons/min-2.png", "buttons/min-3.png",
    "buttons/close-1.png", "buttons/close-2.png", "buttons/close-3.png",
    "buttons/mode-1.png", "buttons/mode-2.png",
    "buttons/c1.png", "buttons/c2.png", "buttons/c3.png", "buttons/c4.png", "buttons/c5.png", "buttons/c6.png",
    "dialog/mainback.png", "dialog/DLG-OK-1.png", "dialog/DLG-OK-2.png", "dialog/DLG-OK-3.png",
    "controls/DPISetting-back.png", "controls/Trackbar-back.png", "controls/testarea.png",
    // message, key, fire-key and new-macro dialogs, help window
    "dialog/messagedialog.png", "dialog/close-1.png", "dialog/close-2.png", "dialog/close-3.png",
    "dialog/warning-icon.png", "dialog/HelpPage-back.png",
    // macro manager
    "dialog/macrodialog.png", "dialog/startrecord-1.png", "dialog/startrecord-2.png",
    "dialog/stoprecord-1.png", "dialog/stoprecord-2.png",
    "min-1.png", "min-2.png", "min-3.png", "radio-unchecked.png", "radio-checked.png",
};

// Gives a null image when the file is missing or does not decode.
QImage load(const char* relative) { return QImage(skinPath(QString::fromLatin1(relative))); }

}  // namespace

TEST(SkinImages, EveryPictureTheWindowsAskForExistsAndLoads) {
    for (const char* relative : kAskedFor) {
        const QImage image = load(relative);
        EXPECT_FALSE(image.isNull()) << relative;
        // Beyond not being null, the image must have a positive area.
        EXPECT_GT(image.width() * image.height(), 0) << relative;
    }
    const QIcon trayIcon(skinPath(QStringLiteral("icons/mainicon.ico")));
    EXPECT_FALSE(trayIcon.isNull());
    // The icon file must work both as a QIcon and as a single QImage.
    EXPECT_FALSE(QImage(skinPath(QStringLiteral("icons/mainicon.ico"))).isNull());
}

// Each background must match its window's pixel size exactly; 850x655 is also the main window size
// used by the settings page tests.
TEST(SkinImages, WindowBackgroundsFitTheirWindows) {
    struct Case {
        const char* picture;
        QSize size;
    };
    for (const Case& c : {Case{"dialog/mainback.png", {850, 655}}, Case{"dialog/messagedialog.png", {448, 236}},
                          Case{"dialog/HelpPage-back.png", {446, 446}}, Case{"dialog/macrodialog.png", {753, 662}}})
        EXPECT_EQ(load(c.picture).size(), c.size) << c.picture;
}

// Three-state buttons have pictures 1, 2 and 3, and every pair of them must differ.
TEST(SkinImages, TheStatesOfEveryButtonLookDifferent) {
    for (const char* stem : {"buttons/preset-", "buttons/profile1-", "buttons/Profile5-", "buttons/ButtonAssign-",
                             "buttons/help-", "buttons/min-", "buttons/close-", "dialog/DLG-OK-", "dialog/close-",
                             "min-"}) {
        SCOPED_TRACE(stem);
        const QByteArray base(stem);
        const QImage normal = load(base + "1.png");
        const QImage hot = load(base + "2.png");
        const QImage down = load(base + "3.png");
        EXPECT_NE(normal, hot);
        EXPECT_NE(hot, down);
        EXPECT_NE(normal, down);
    }
    // These have only two pictures, so only 1 and 2 are compared.
    for (const char* pair : {"buttons/mode-", "dialog/startrecord-", "dialog/stoprecord-"})
        EXPECT_NE(load(QByteArray(pair) + "1.png"), load(QByteArray(pair) + "2.png")) << pair;
    EXPECT_NE(load("radio-unchecked.png"), load("radio-checked.png"));
}

TEST(SkinImages, TheColourChoicesShowTheirExactColours) {
    struct Case {
        const char* picture;
        QColor colour;
    };
    const Case cases[] = {{"buttons/c1.png", QColor(255, 0, 0)},   {"buttons/c2.png", QColor(255, 255, 0)},
                          {"buttons/c3.png", QColor(0, 255, 0)},   {"buttons/c4.png", QColor(3, 97, 96)},
                          {"buttons/c5.png", QColor(255, 0, 255)}, {"buttons/c6.png", QColor(0, 0, 255)}};
    // A 3-pixel border is skipped on every side, and ASSERT_EQ stops at the first wrong pixel
    // rather than reporting every one.
    for (const Case& c : cases) {
        const QImage image = load(c.picture);
        ASSERT_FALSE(image.isNull()) << c.picture;
        // The whole inside of the swatch, not just one pixel.
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 3; x < image.width() - 3; ++x)
                ASSERT_EQ(image.pixelColor(x, y), c.colour) << c.picture << " at " << x << ',' << y;
    }
}

namespace {

// Filled by collect while the style sheet is applied; the test clears it first.
QStringList g_warnings;
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug and info messages are dropped; warnings and anything more severe are kept.
    if (type != QtDebugMsg && type != QtInfoMsg) g_warnings << message;
}

}  // namespace

TEST(SkinImages, TheStyleFileIsAStyleSheetThatStylesTheImageButtons) {
    QFile file(px::skinStyleFile(px::testing::programDir()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString css = QString::fromUtf8(file.readAll());
    ASSERT_FALSE(css.isEmpty());

    g_warnings.clear();
    // Qt messages are captured only while the sheet is applied and polished, and the previous
    // handler is put back straight after.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    QWidget window;
    window.setStyleSheet(css);
    auto* tabs = new QTabWidget(&window);
    tabs->addTab(new QSlider(Qt::Horizontal), QStringLiteral("Sensitivity"));
    new QLabel(QStringLiteral("Label"), &window);
    auto* button = new px::ImageButton(&window);
    window.grab();  // polishes every child
    qInstallMessageHandler(previous);

    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
    // The image button's text colours come from the style sheet and must be these exact values.
    EXPECT_EQ(button->textColor(), QColor(0xe6, 0xe8, 0xeb));
    EXPECT_EQ(button->downTextColor(), QColor(0x15, 0x17, 0x1b));
}
