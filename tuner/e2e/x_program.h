#pragma once
// What the end-to-end tests need to run a program on their X server and to
// judge its pictures.
#include <QImage>
#include <QProcessEnvironment>
#include <QSet>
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

// How many distinct colours a picture has (every other pixel): a blank or
// failed drawing has one.
inline int colourCount(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

}  // namespace px::testing
