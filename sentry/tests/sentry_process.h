#pragma once
// The Sentry program as a process of a test: started against the emulator
// serving a folder, with its debug log (standard error) collected so that
// tests can wait for its lines. The road tests start it on their own
// environment (a stand-in or a real kernel) and wait longer.

#include "emulator/process/emulator_process.h"
#include "platform/ipc/window_messages.h"
#include "testing/event_loop.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>

namespace px::testing {

class SentryProcess {
public:
    ~SentryProcess() {
        stop();
        // A Tuner that Sentry started is not ours to leave behind.
        if (ipc::findWindow(QStringLiteral("TPX740CfgMain")))
            ipc::postMessage(QStringLiteral("TPX740CfgMain"), {ipc::WM_MONITOR_EXIT, 0, 0});
    }

    // `extra`: variables to add (DISPLAY, QT_QPA_PLATFORM, ...).
    bool start(const QString& emulationFolder, const QProcessEnvironment& extra = QProcessEnvironment()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PX740_EMULATION"), emulationFolder);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
        return startIn(env);
    }
    // On exactly `env`. `deadlineMs` also bounds each wait for a line that
    // is not given a deadline of its own. `launcher`: a command (program
    // first) that starts Sentry, else none.
    bool startIn(const QProcessEnvironment& env, int deadlineMs = 20000, const QStringList& launcher = {}) {
        deadlineMs_ = deadlineMs;
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process_, &QProcess::readyReadStandardError, [this] { log_ += process_.readAllStandardError(); });
        const QStringList command = launcher + QStringList{programDir() + QStringLiteral("/Sentry")};
        process_.start(command.first(), command.mid(1));
        return process_.waitForStarted(deadlineMs);
    }

    // The lines of its debug log so far.
    QStringList lines() {
        log_ += process_.readAllStandardError();
        return QString::fromLocal8Bit(log_).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The whole log so far, as it came.
    QByteArray log() {
        log_ += process_.readAllStandardError();
        return log_;
    }
    int count(const QString& line) { return static_cast<int>(lines().count(line)); }
    // A line that does not come fails the test with what Sentry said instead.
    bool waitForLine(const QString& line, int times = 1, int deadlineMs = -1) {
        const bool ok = processEventsUntil([&] { return count(line) >= times; }, deadlineMs < 0 ? deadlineMs_ : deadlineMs);
        if (!ok) ADD_FAILURE() << "Sentry did not say \"" << line.toStdString() << "\" " << times << " time(s); it said:\n" << log_.toStdString();
        return ok;
    }
    bool waitForEnd(int deadlineMs = 15000) {
        return processEventsUntil([&] { return process_.state() == QProcess::NotRunning; }, deadlineMs);
    }
    // SIGTERM, as a session or a shell ends it.
    void terminate() {
        if (process_.state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(10000);
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QByteArray log_;
    int deadlineMs_ = 20000;
};

}  // namespace px::testing
