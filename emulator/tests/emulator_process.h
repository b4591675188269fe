#pragma once
// Runs the px740-emulator program on a folder of the test's sandbox, for
// tests of the emulator and of the backends that talk to it.

#include "emulator/emulator_server.h"
#include "platform/hid/hid.h"
#include "platform/hid/stop_signal.h"
#include "testing/event_loop.h"
#include "testing/sandbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace px::emulator::testing {

class EmulatorProcess {
public:
    explicit EmulatorProcess(QString folder = px::testing::makeTempDir(QStringLiteral("emulator"))) : folder_(std::move(folder)) {}
    ~EmulatorProcess() { stop(); }

    const QString& folder() const { return folder_; }
    QProcess& process() { return process_; }

    // Starts the program and waits for its "ready" line.
    bool start(const QStringList& options = {}) {
        process_.setProgram(px::testing::programDir() + QStringLiteral("/px740-emulator"));
        process_.setArguments(options + QStringList{folder_});
        process_.start();
        if (!process_.waitForStarted(10000)) return false;
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("ready\n") && t.elapsed() < 10000 && process_.state() == QProcess::Running) {
            process_.waitForReadyRead(100);
            out += process_.readAllStandardOutput();
        }
        return out.contains("ready\n");
    }

    QString control(const QString& command) const { return sendControlCommand(folder_, command); }

    // SIGTERM, then the exit code (-1 when it did not end in time).
    int terminate() {
        if (process_.state() == QProcess::NotRunning) return process_.exitCode();
        process_.terminate();
        if (!process_.waitForFinished(10000)) return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(10000);
    }

private:
    QString folder_;
    QProcess process_;
};

// Reads one report with a deadline, so that a missing report fails the test
// instead of hanging it.
inline px::hid::ReadResult readWithin(px::hid::HidHandle& handle, std::span<std::uint8_t> buffer,
                                      std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
    px::hid::StopSignal stop;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, deadline, [&] { return done; })) stop.set();
    });
    const auto r = handle.read(buffer, stop.fd());
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    return r;
}

using px::testing::processEventsUntil;

}  // namespace px::emulator::testing
