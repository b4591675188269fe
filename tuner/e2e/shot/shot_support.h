#pragma once
// What the screenshot programs share: waiting until the X server shows a
// window, and saving an area of the screen as a PNG.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace px::shot {

// Lets the X server map and paint the window.
inline bool waitUntilExposed(QWidget* window) {
    QDeadlineTimer deadline(10000);
    while (window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QDeadlineTimer settle(400);
    while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return true;
}

// What the screen of `anyWindow` shows in `area`, saved as a PNG.
inline bool saveScreenArea(QWidget* anyWindow, const QRect& area, const QString& output) {
    const QPixmap shot = anyWindow->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return !shot.isNull() && shot.save(output, "PNG");
}

}  // namespace px::shot
