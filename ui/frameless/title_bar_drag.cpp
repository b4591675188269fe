#include "ui/frameless/title_bar_drag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace px {

TitleBarDrag::TitleBarDrag(QWidget* window, int bandHeight) : QObject(window), window_(window), bandHeight_(bandHeight) {
    window_->installEventFilter(this);
}

bool TitleBarDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
        // A press soon after the last one comes as a double click: it takes
        // hold of the window all the same.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return pressed(static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove: {
            auto* move = static_cast<QMouseEvent*>(event);
            if (!following_) return false;
            // A release the window never saw (the button let go elsewhere).
            if (!(move->buttons() & Qt::LeftButton)) {
                following_ = false;
                return false;
            }
            window_->move(move->globalPosition().toPoint() - grip_);
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (!following_ || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
            following_ = false;
            return true;
        default:
            return false;
    }
}

bool TitleBarDrag::pressed(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || event->position().y() >= bandHeight_) return false;
    // The window manager's own move, where it has one; it follows the
    // pointer from here and ends the move with the button.
    if (QWindow* handle = window_->windowHandle(); handle != nullptr && handle->startSystemMove()) {
        following_ = false;
        return true;
    }
    following_ = true;
    grip_ = event->globalPosition().toPoint() - window_->frameGeometry().topLeft();
    return true;
}

}  // namespace px
