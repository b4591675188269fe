#pragma once
// The environment of a program the end-to-end tests run on their X server.
#include <QProcessEnvironment>
#include <QString>

namespace px::testing {

// The environment of a program shown on `display` (and, when given, talking
// to the emulator of `emulationFolder`).
inline QProcessEnvironment xProgramEnvironment(const QString& display, const QString& emulationFolder = QString()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!emulationFolder.isEmpty()) env.insert(QStringLiteral("PX740_EMULATION"), emulationFolder);
    // In a sanitizer build, the X11 platform's own libraries keep buffers to
    // the end: not leaks of ours, and no reason to fail the program.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    return env;
}

}  // namespace px::testing
