/*
 * Checks which of three pictures an ImageButton paints for each mix of checkable, checked,
 * hovered, pressed and enabled states. Each state is read two ways: the Face value from face(),
 * and one pixel of the rendered widget. Every picture is a single solid colour, so that one pixel
 * tells which face was drawn. Further tests cover the fallback when a picture is missing, the size
 * hint, and ImageView scaling its picture to its own size.
 */
#include "tuner/widgets/image_button.h"

#include "tuner/widgets/image_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>

using px::ImageButton;

namespace {

// The 20 by 10 size matches the buttons resized below, so the face picture covers the whole
// widget.
QPixmap solid(QColor colour) {
    QPixmap p(20, 10);
    p.fill(colour);
    return p;
}

// grab() renders the button offscreen. Pixel (2, 2) lies well inside the 20 by 10 face, so its
// colour names the picture that was painted.
QColor shownColour(ImageButton& button) { return button.grab().toImage().pixelColor(2, 2); }

// Sends enter or leave events straight to the button, so the hot state changes without moving a
// real pointer.
void hover(ImageButton& button, bool over) {
    if (over) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&button, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&button, &leave);
    }
}

}  // namespace

// A checked toggle keeps the Down face even with the pointer over it, and a disabled button
// ignores the pointer and stays Normal.
TEST(ImageButton, ShowsNormalHotDownAndDownWhileChecked) {
    struct Case {
        const char* what;
        bool checkable, checked, hovered, pressed, enabled;
        ImageButton::Face face;
        QColor colour;
    };
    const Case cases[] = {
        {"idle", false, false, false, false, true, ImageButton::Face::Normal, Qt::red},
        {"pointer over it", false, false, true, false, true, ImageButton::Face::Hot, Qt::green},
        {"pressed", false, false, true, true, true, ImageButton::Face::Down, Qt::blue},
        {"toggle released", true, false, false, false, true, ImageButton::Face::Normal, Qt::red},
        {"toggle checked", true, true, false, false, true, ImageButton::Face::Down, Qt::blue},
        {"toggle checked, pointer over it", true, true, true, false, true, ImageButton::Face::Down, Qt::blue},
        {"disabled under the pointer", false, false, true, false, false, ImageButton::Face::Normal, Qt::red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageButton button;
        button.resize(20, 10);
        // The picture accessors return references, so plain assignment installs each picture.
        button.normalImage() = solid(Qt::red);
        button.hotImage() = solid(Qt::green);
        button.downImage() = solid(Qt::blue);
        button.setCheckable(c.checkable);
        button.setChecked(c.checked);
        button.setEnabled(c.enabled);
        hover(button, c.hovered);
        // Pressing comes after hovering, so the pressed case shows Down winning over Hot.
        button.setDown(c.pressed);
        EXPECT_EQ(button.face(), c.face);
        if (c.enabled) {
            EXPECT_EQ(shownColour(button), c.colour);
        }
    }
}

// After an enter and a leave, the face is Normal again. On a checkable button each click() flips
// the checked state, so the shown colour alternates between blue and red.
TEST(ImageButton, LeavingEndsTheHotFaceAndClickingTogglesTheDownFace) {
    ImageButton button;
    button.resize(20, 10);
    button.normalImage() = solid(Qt::red);
    button.hotImage() = solid(Qt::green);
    button.downImage() = solid(Qt::blue);
    hover(button, true);
    hover(button, false);
    EXPECT_EQ(button.face(), ImageButton::Face::Normal);

    button.setCheckable(true);
    button.click();
    EXPECT_EQ(shownColour(button), QColor(Qt::blue));
    button.click();
    EXPECT_EQ(shownColour(button), QColor(Qt::red));
}

// With only the normal picture set, the down face falls back to it (red). Once a hot picture
// exists, down falls back to hot (green) before normal.
TEST(ImageButton, MissingPicturesFallBackToTheNextPlainerOne) {
    ImageButton button;
    button.normalImage() = solid(Qt::red);
    button.setDown(true);
    // facePixmap() is read directly because this button is never resized, so a grab would not show
    // the whole face.
    EXPECT_EQ(button.facePixmap().toImage().pixelColor(0, 0), QColor(Qt::red));
    button.hotImage() = solid(Qt::green);
    EXPECT_EQ(button.facePixmap().toImage().pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(button.sizeHint(), QSize(20, 10));  // sized by its normal picture
}

// The 20 by 10 picture is stretched over 40 by 40. Point (35, 35) lies outside the picture's own
// size, yet it is expected to be magenta, which shows the picture was scaled.
TEST(ImageView, DrawsItsPictureScaledToItsSize) {
    px::ImageView view;
    view.resize(40, 40);
    EXPECT_TRUE(view.image().isNull());
    view.image() = solid(Qt::magenta);
    const QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.pixelColor(35, 35), QColor(Qt::magenta));
}
