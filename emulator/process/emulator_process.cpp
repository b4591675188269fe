/*
 * Runs the emulator program as a child process for tests. start launches it with the folder as its
 * last argument and waits for its "ready" line. control talks to the control socket directly
 * rather than through the child. terminate and stop end the child by SIGTERM or by kill.
 * readWithin bounds a blocking HID read with a watchdog thread.
 */
#include "emulator/process/emulator_process.h"

#include "emulator/server/emulator_server.h"
#include "platform/hid/stop_signal.h"

#include <QDeadlineTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace px::testing {

EmulatorProcess::EmulatorProcess(QString folder) : folder_(std::move(folder)) {}

EmulatorProcess::~EmulatorProcess() { stop(); }

bool EmulatorProcess::start(const QStringList& options) {
    process_.setProgram(program_);
    // The folder goes last, as the program's one positional argument.
    process_.setArguments(options + QStringList{folder_});
    process_.start();
    if (!process_.waitForStarted(10000)) return false;
    QByteArray out;
    const QDeadlineTimer deadline(10000);
    // Output is gathered across reads because "ready\n" may arrive in pieces; the loop also ends
    // when the child exits or the ten seconds run out.
    while (!out.contains("ready\n") && !deadline.hasExpired() && process_.state() == QProcess::Running) {
        process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        out += process_.readAllStandardOutput();
    }
    return out.contains("ready\n");
}

QString EmulatorProcess::control(const QString& command) const { return emulator::sendControlCommand(folder_, command); }

int EmulatorProcess::terminate() {
    if (process_.state() == QProcess::NotRunning) return process_.exitCode();
    process_.terminate();
    // -1 covers both a child still running after ten seconds and one that crashed.
    if (!process_.waitForFinished(10000)) return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void EmulatorProcess::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(10000);
}

hid::ReadResult readWithin(hid::HidHandle& handle, std::span<std::uint8_t> buffer, std::chrono::milliseconds deadline) {
    hid::StopSignal stop;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // The watchdog waits up to the deadline for done; if it is still false then, it raises the
    // stop signal whose descriptor the read is given.
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, deadline, [&] { return done; })) stop.set();
    });
    const auto r = handle.read(buffer, stop.fd());
    {
        // done is set under the mutex so the watchdog's predicate sees it, and the notify wakes
        // the watchdog at once instead of after the full deadline.
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    return r;
}

}  // namespace px::testing
