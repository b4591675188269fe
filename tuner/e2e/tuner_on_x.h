#pragma once
// Starts the Tuner program on a private X server against the emulator
// process's folder, as the end-to-end tests run it.
#include "testing/sandbox.h"

#include <QProcess>
#include <QString>

namespace px::testing {

inline bool startTunerOnX(QProcess& tuner, const QString& display, const QString& emulationFolder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PX740_EMULATION"), emulationFolder);
    // The X11 platform's own libraries keep buffers to the end in a sanitizer
    // build: not leaks of ours.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    tuner.setProcessEnvironment(env);
    tuner.setProcessChannelMode(QProcess::ForwardedChannels);
    tuner.start(programDir() + QStringLiteral("/Tuner"), QStringList());
    return tuner.waitForStarted(10000);
}

}  // namespace px::testing
