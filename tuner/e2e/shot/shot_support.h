#pragma once
// What the screenshot programs share: waiting until the X server shows a
// window, and saving an area of the screen as a PNG.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace px::shot {

// Waits until the X server shows the window, then puts on the screen what
// every window of the program holds now: what was posted to them (layouts,
// a hovered row) handled, and each painted at once, rather than left to a
// paint that may or may not have come by the time the screen is read.
inline bool waitUntilExposed(QWidget* window) {
    QDeadlineTimer deadline(10000);
    while (window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QCoreApplication::sendPostedEvents();
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown->isVisible() && shown->windowHandle() != nullptr && shown->windowHandle()->isExposed()) shown->repaint();
    return true;
}

// What the screen of `anyWindow` shows in `area`, saved as a PNG.
inline bool saveScreenArea(QWidget* anyWindow, const QRect& area, const QString& output) {
    const QPixmap shot = anyWindow->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return !shot.isNull() && shot.save(output, "PNG");
}

}  // namespace px::shot
