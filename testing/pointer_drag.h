#pragma once
// A pointer drag as the window system delivers it to a widget, for tests
// that run without an X server: the button pressed at `from` (in `target`),
// the pointer moved by `by` in `steps` moves and the button let go. Every
// event goes to the widget the press went to, which passes on to its parents
// what it does not take, and carries where the pointer is on the screen at
// that moment, so a window that moves meanwhile sees the pointer where it is.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace px::testing {

inline void dragPointer(QWidget* target, QPoint from, QPoint by, Qt::MouseButton button, int steps = 1) {
    const QPoint pressedAt = target->mapToGlobal(from);
    QPoint global = pressedAt;
    QPoint local = from;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(global), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    for (int i = 1; i <= steps; ++i) {
        global = pressedAt + by * i / steps;
        local = target->mapFromGlobal(global);
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(global), Qt::NoButton, button, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), QPointF(global), button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

}  // namespace px::testing
