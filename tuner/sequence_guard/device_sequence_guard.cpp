/*
 * Implements the guard as a filter on the whole application, added in the constructor and removed
 * in the destructor. The sequences call sequenceStarted and sequenceEnded around each run, which
 * clears the list of windows the run opened and sets or restores the wait cursor once. While the
 * running predicate answers true, eventFilter records each window shown under the guarded window
 * and swallows user input aimed at the guarded window or anything it owns.
 */
#include "tuner/sequence_guard/device_sequence_guard.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>

namespace px {

TDeviceSequenceGuard::TDeviceSequenceGuard(QWidget& window, std::function<bool()> running, QObject* parent)
    : QObject(parent), window_(window), running_(std::move(running)) {
    // Installed on the application rather than on the window, so that dialogs, menus and popups,
    // which are windows of their own, are seen as well.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(this);
}

TDeviceSequenceGuard::~TDeviceSequenceGuard() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
    // Restores the cursor if the guard is destroyed mid-sequence, so the wait cursor does not
    // outlive it.
    if (cursorSet_) QGuiApplication::restoreOverrideCursor();
}

void TDeviceSequenceGuard::sequenceStarted() {
    openedBySequence_.clear();
    // cursorSet_ keeps the override stack at one entry, so the single restore in sequenceEnded
    // always pops it. With only a QCoreApplication there is no cursor to set.
    if (cursorSet_ || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    cursorSet_ = true;
}

void TDeviceSequenceGuard::sequenceEnded() {
    openedBySequence_.clear();
    if (!cursorSet_) return;
    QGuiApplication::restoreOverrideCursor();
    cursorSet_ = false;
}

bool TDeviceSequenceGuard::isUserInput(const QEvent& event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    case QEvent::Close:
        // The window manager's close request; the program's own close()
        // calls are its own decision.
        return event.spontaneous();
    default:
        return false;
    }
}

bool TDeviceSequenceGuard::isGuarded(const QWidget* widget) const {
    // Walks up the parent chain. The first window found in openedBySequence_ ends the walk as
    // unguarded, before window_ is reached. A message box the sequence opened under window_
    // therefore takes input, while a menu opened earlier is passed over and the walk reaches
    // window_.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (w->isWindow() && std::find(openedBySequence_.begin(), openedBySequence_.end(), w) != openedBySequence_.end())
            return false;
        if (w == &window_) return true;
    }
    return false;
}

bool TDeviceSequenceGuard::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType() || !running_ || !running_()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show) {
        // Only windows that are still guarded are recorded, so a window under one already recorded
        // is not added. The Show event itself always passes.
        if (widget->isWindow() && widget != &window_ && isGuarded(widget)) openedBySequence_.emplace_back(widget);
        return false;
    }
    if (!isUserInput(*event) || !isGuarded(widget)) return false;
    // Ignored as well as swallowed: a close event left accepted would still
    // close the window.
    event->ignore();
    return true;
}

}  // namespace px
