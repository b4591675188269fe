#pragma once
// Runs the px740-emulator program on a folder of the test's sandbox, for
// tests of the emulator and of the backends and programs that talk to it.
#include "platform/hid/hid.h"
#include "testing/event_loop.h"
#include "testing/sandbox.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <span>

namespace px::testing {

class EmulatorProcess {
public:
    explicit EmulatorProcess(QString folder = makeTempDir(QStringLiteral("emulator")));
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    const QString& folder() const { return folder_; }
    QProcess& process() { return process_; }
    // The emulator program to run: the build's, unless set before start(),
    // e.g. a copy that another user may run.
    void setProgram(const QString& path) { program_ = path; }

    // Starts the program and waits for its "ready" line.
    bool start(const QStringList& options = {});

    // One command of the emulator's control socket; its answer.
    QString control(const QString& command) const;

    // SIGTERM, then the exit code (-1 when it did not end in time).
    int terminate();
    // Kills it (when it runs) and waits for its end.
    void stop();

private:
    QString folder_;
    QString program_ = programDir() + QStringLiteral("/px740-emulator");
    QProcess process_;
};

// Reads one report with a deadline, so that a missing report fails the test
// instead of hanging it.
hid::ReadResult readWithin(hid::HidHandle& handle, std::span<std::uint8_t> buffer,
                           std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));

}  // namespace px::testing
