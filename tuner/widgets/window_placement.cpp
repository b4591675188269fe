/*
 * Keeps one process-wide guarded pointer to the main window, which turns null when that window is
 * destroyed. Dialogs are centred on that window or on the primary screen.
 */
#include "tuner/widgets/window_placement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace px {

namespace {

QPointer<QWidget>& mainWindowSlot() {
    static QPointer<QWidget> window;
    return window;
}

}  // namespace

void setMainWindow(QWidget* window) { mainWindowSlot() = window; }

QWidget* mainWindow() { return mainWindowSlot().data(); }

void centreOnMainWindow(QWidget* dialog) {
    QRect area;
    // A hidden main window, or the dialog itself, is skipped. With no screen either, the dialog
    // stays where it is.
    if (QWidget* main = mainWindow(); main != nullptr && main->isVisible() && main != dialog) {
        area = main->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    } else {
        return;
    }
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(area.center());
    dialog->move(frame.topLeft());
}

}  // namespace px
