/*
 * Keeps one process-wide title and puts it on top-level widgets that have no title or got theirs
 * from here, marking each with a dynamic property so the next title can find and replace it.
 * setApplicationTitle stores the text, installs one application-wide filter on first use and
 * retitles open windows; the filter titles each window as it is shown. Without a QApplication only
 * the string is stored.
 */
#include "ui/language/application_title.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace px {

namespace {

// Marks windows titled here, which tells them apart from windows whose own title happens to be the
// same text.
constexpr const char* kTitledProperty = "pxApplicationTitled";

QString& currentTitle() {
    static QString title;
    return title;
}

bool isTopLevelWindow(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (widget == nullptr || !widget->isWindow()) return false;
    // Menus and tips are not windows the desktop names.
    const Qt::WindowType type = widget->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
}

void giveTitle(QWidget& window) {
    window.setProperty(kTitledProperty, true);
    window.setWindowTitle(currentTitle());
}

// Titles each window of ours that comes up without one, before it maps.
class Watcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An empty title is never given, so windows keep what they have until a title is set.
        if (event->type() == QEvent::Show && isTopLevelWindow(watched) && !currentTitle().isEmpty()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->windowTitle().isEmpty() || carriesApplicationTitle(*window)) giveTitle(*window);
        }
        return QObject::eventFilter(watched, event);
    }
};

void watchWindows() {
    // QPointer turns null if the watcher dies with its application, so a later call installs a
    // fresh filter instead of reusing a dangling one.
    static QPointer<Watcher> watcher;
    QCoreApplication* app = QCoreApplication::instance();
    if (watcher != nullptr || qobject_cast<QApplication*>(app) == nullptr) return;
    watcher = new Watcher(app);
    app->installEventFilter(watcher);
}

}  // namespace

void setApplicationTitle(const QString& title) {
    currentTitle() = title;
    watchWindows();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (isTopLevelWindow(window) && (window->windowTitle().isEmpty() || carriesApplicationTitle(*window))) giveTitle(*window);
}

QString applicationTitle() { return currentTitle(); }

bool carriesApplicationTitle(const QWidget& window) { return window.property(kTitledProperty).toBool(); }

}  // namespace px
