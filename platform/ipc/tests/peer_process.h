#pragma once
// Runs the test peer program as a second process and waits for it to be set
// up. The peer is killed when the object goes.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <functional>

namespace px::ipc::testing {

class PeerProcess {
public:
    ~PeerProcess() { stop(); }

    // Starts the peer and returns its first line ("ready" or "refused").
    // `environment`: the peer's own, else this process's; `launcher`: a
    // command (program first) that starts the peer, else none.
    QString start(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                  const QStringList& launcher = {}) {
        const QStringList command = launcher + QStringList{QStringLiteral(PX_IPC_TEST_PEER)} + arguments;
        process_.setProcessEnvironment(environment);
        process_.setProgram(command.first());
        process_.setArguments(command.mid(1));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10000)) return QString();
        QElapsedTimer t;
        t.start();
        while (!process_.canReadLine() && t.elapsed() < 10000)
            if (!process_.waitForReadyRead(10000)) break;
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    // Kills the peer, as a crash would, and waits until it is gone.
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(10000);
    }

private:
    QProcess process_;
};

// Waits (at most `deadlineMs`) for something another process does: a line
// in a file, a socket it hangs up. A plain poll of the test's thread: these
// tests keep no event loop running that the wait would have to serve.
inline bool eventually(const std::function<bool()>& condition, int deadlineMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > deadlineMs) return false;
        QThread::msleep(10);
    }
    return true;
}

inline QStringList fileLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace px::ipc::testing
