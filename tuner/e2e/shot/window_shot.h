#pragma once
// What the screenshot programs share: waiting until the X server shows a
// window, and saving what it shows of it.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QScreen>
#include <QString>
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
    QDeadlineTimer settle(300);
    while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return true;
}

// The window as the X server shows it, saved as a PNG.
inline bool saveShot(QWidget* window, const QString& file) {
    const QRect area = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return !shot.isNull() && shot.save(file, "PNG");
}

}  // namespace px::shot
