/*
 * Runs an Xvfb server with `-displayfd 1`, so the server picks a free display and writes its
 * number to standard output. start() waits for that line and keeps it as ":N". The destructor
 * stops the server: terminate first, then kill if it is still running after five seconds.
 */
#include "testing/xvfb_display.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

namespace px::testing {

XvfbDisplay::~XvfbDisplay() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
        server_.kill();
        server_.waitForFinished(5000);
    }
}

bool XvfbDisplay::start() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) return false;
    server_.setProgram(program);
    server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start();
    if (!server_.waitForStarted(10000)) return false;
    // The server writes its display number once it accepts clients.
    const QDeadlineTimer deadline(15000);
    QByteArray out;
    // Reads until a whole line has arrived, and gives up once the 15-second deadline passes or the
    // server exits.
    while (!out.contains('\n')) {
        if (deadline.hasExpired() || server_.state() != QProcess::Running) return false;
        server_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        out += server_.readAllStandardOutput();
    }
    bool ok = false;
    // Output such as "99\n" trims to 99, which gives ":99". Non-numeric output fails start().
    const int number = out.trimmed().toInt(&ok);
    if (!ok) return false;
    display_ = QStringLiteral(":%1").arg(number);
    return true;
}

}  // namespace px::testing
