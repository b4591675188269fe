/*
 * Keeps this process's Qt double-click interval and wheel scroll lines equal to those in the state
 * file. The constructor watches the file's folder, and each change there makes it reread the file
 * and pass the values to applyToApplication. applyToApplication sets them on the GUI thread.
 */
#include "platform/input/application_follower.h"

#include "platform/registry/atomic_file.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QMetaObject>
#include <QStyleHints>
#include <QThread>

namespace px::input {

void applyToApplication(const PointerState& state) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) return;
    // The state is captured by value, so a queued call holds its own copy after the caller has
    // returned.
    auto apply = [state] {
        QStyleHints* hints = QGuiApplication::styleHints();
        hints->setMouseDoubleClickInterval(state.doubleClickTime);
        hints->setWheelScrollLines(state.wheelScrollLines);
    };
    // On the GUI thread the values are set directly, so they already hold when the call returns.
    if (QThread::currentThread() == app->thread())
        apply();
    else
        QMetaObject::invokeMethod(app, apply, Qt::QueuedConnection);
}

ApplicationFollower::ApplicationFollower(const QString& stateFile, QObject* parent)
    : QObject(parent), stateFile_(stateFile), watcher_(new QFileSystemWatcher(this)) {
    // The file is replaced by a rename on every save, so its folder is
    // watched rather than the file itself.
    const QString folder = QFileInfo(stateFile_).absolutePath();
    // QFileSystemWatcher cannot watch a path that does not exist, so the folder is created first,
    // for the user alone.
    files::makeDirectories(folder, 0700);
    watcher_->addPath(folder);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &ApplicationFollower::reload);
    reload();
}

void ApplicationFollower::reload() { applyToApplication(readPointerState(stateFile_)); }

}  // namespace px::input
