// The title-bar drag where no window manager takes the move (Qt's offscreen
// platform has none): the window follows the pointer itself, for the left
// button on its title band only.
#include "ui/frameless/title_bar_drag.h"

#include "testing/pointer_drag.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

namespace px {
namespace {

using px::testing::dragPointer;

struct Window {
    Window() : top(nullptr, Qt::Window | Qt::FramelessWindowHint) {
        top.setFixedSize(400, 300);
        top.move(100, 80);
        title = new QLabel(QStringLiteral("Title"), &top);
        title->setGeometry(20, 5, 200, 30);
        button = new QPushButton(QStringLiteral("x"), &top);
        button->setGeometry(360, 5, 30, 30);
        drag = new TitleBarDrag(&top, kBand);
        top.show();
    }
    static constexpr int kBand = 40;
    QWidget top;
    QLabel* title;
    QPushButton* button;
    TitleBarDrag* drag;
};

TEST(TitleBarDrag, TheLeftButtonOnTheTitleBandMovesTheWindowAndNothingElseDoes) {
    struct Case {
        const char* what;
        QWidget* (*target)(Window&);
        QPoint from;
        Qt::MouseButton button;
        bool moves;
    };
    const auto window = [](Window& w) -> QWidget* { return &w.top; };
    const auto title = [](Window& w) -> QWidget* { return w.title; };
    const auto button = [](Window& w) -> QWidget* { return w.button; };
    for (const Case& c : {
             Case{"left on the band", window, QPoint(300, 20), Qt::LeftButton, true},
             Case{"left on the band's last row", window, QPoint(300, Window::kBand - 1), Qt::LeftButton, true},
             Case{"left on the title label", title, QPoint(50, 10), Qt::LeftButton, true},
             Case{"left below the band", window, QPoint(300, Window::kBand), Qt::LeftButton, false},
             Case{"right on the band", window, QPoint(300, 20), Qt::RightButton, false},
             Case{"middle on the band", window, QPoint(300, 20), Qt::MiddleButton, false},
             Case{"left on a button in the band", button, QPoint(10, 10), Qt::LeftButton, false},
         }) {
        SCOPED_TRACE(c.what);
        Window w;
        QWidget* target = c.target(w);
        const QPoint start = w.top.pos();
        dragPointer(target, c.from, QPoint(60, 35), c.button, 3);
        EXPECT_EQ(w.top.pos(), c.moves ? start + QPoint(60, 35) : start);
        EXPECT_FALSE(w.drag->following());
        // The pointer no longer drags it once the button is up.
        const QPoint after = w.top.pos();
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(w.top.mapToGlobal(QPoint(500, 500))), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&w.top, &move);
        EXPECT_EQ(w.top.pos(), after);
    }
}

// A release the window never saw ends the drag at the next move without the
// button (a window that tracks the pointer gets such moves).
TEST(TitleBarDrag, AMoveWithoutTheButtonEndsTheDrag) {
    Window w;
    w.top.setMouseTracking(true);
    const QPoint global = w.top.mapToGlobal(QPoint(300, 20));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 20), QPointF(global), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w.top, &press);
    EXPECT_TRUE(w.drag->following());
    const QPoint start = w.top.pos();
    QMouseEvent loose(QEvent::MouseMove, QPointF(330, 40), QPointF(global + QPoint(30, 20)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&w.top, &loose);
    EXPECT_FALSE(w.drag->following());
    EXPECT_EQ(w.top.pos(), start);
}

}  // namespace
}  // namespace px

namespace px {
namespace {

// The second press of a double click on the band takes hold of the window
// too: a quick second drag moves it as the first did.
TEST(TitleBarDrag, ThePressOfADoubleClickDragsToo) {
    Window w;
    const QPoint start = w.top.pos();
    dragPointer(&w.top, QPoint(300, 20), QPoint(10, 5), Qt::LeftButton);
    const QPoint global = w.top.mapToGlobal(QPoint(300, 20));
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(300, 20), QPointF(global), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w.top, &twice);
    QMouseEvent move(QEvent::MouseMove, QPointF(330, 40), QPointF(global + QPoint(30, 20)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w.top, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(300, 20), QPointF(global + QPoint(30, 20)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&w.top, &release);
    EXPECT_EQ(w.top.pos(), start + QPoint(10, 5) + QPoint(30, 20));
}

}  // namespace
}  // namespace px
