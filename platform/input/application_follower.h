#pragma once
// Makes a program of ours follow the stored double-click time and wheel lines
// in its own widgets (Qt's double-click interval and wheel scroll lines), also
// when another of our programs changes them.

#include "platform/input/pointer_settings.h"

#include <QObject>
#include <QString>

class QFileSystemWatcher;

namespace px::input {

// Hands the double-click time and wheel lines to this process's Qt
// application. Safe from any thread: off the main thread the change is
// queued to it. Does nothing without a QGuiApplication.
void applyToApplication(const PointerState& state);

class ApplicationFollower : public QObject {
    Q_OBJECT

public:
    // Applies the stored values now and again whenever the state file changes.
    explicit ApplicationFollower(const QString& stateFile = PointerSettings::defaultStateFile(),
                                 QObject* parent = nullptr);

private:
    void reload();

    QString stateFile_;
    QFileSystemWatcher* watcher_;
};

}  // namespace px::input
