#pragma once
// One run of a driver package's install tool: the program is started with
// its parameter line (split as a shell would) in the package folder, hidden,
// and waited for without a time limit. The wait runs the event loop, so the
// caller's window keeps painting and taking input; abandon() (from a handler
// that runs meanwhile) ends the tool and the wait.
//
// The tool runs in a process group of its own, and everything it started
// belongs to the run: whenever the run ends (the tool ended by itself or was
// given up), what is left of the group is asked to end (SIGTERM), killed
// after a short grace time (SIGKILL) and reaped before run() or abandon()
// returns. While the tool runs, this process adopts the tool's orphans, so
// that it can reap them itself.

#include <QObject>
#include <QProcess>
#include <QString>

#include <sys/types.h>

#include <chrono>

namespace px::setup {

class PackageToolRun : public QObject {
    Q_OBJECT
public:
    enum class End {
        Finished,    // the tool ended by itself (whatever its exit code)
        Abandoned,   // abandon() ended it
        NotStarted,  // the program is missing or could not be started
    };

    // How long the tool's processes have after SIGTERM before SIGKILL.
    static constexpr std::chrono::milliseconds kTermGrace{1000};

    explicit PackageToolRun(QObject* parent = nullptr);
    ~PackageToolRun() override;

    // Starts `program` with `parameters` in `folder` and waits for its end.
    End run(const QString& program, const QString& parameters, const QString& folder);
    // Ends the running tool, everything it started, and its wait; nothing
    // when none runs.
    void abandon();
    bool isRunning() const;
    // The exit code of the last finished run.
    int exitCode() const { return exitCode_; }

signals:
    void started();

private:
    // Ends every process of the tool's group (TERM, then KILL after the
    // grace time) and reaps them.
    void endGroup();

    QProcess* process_ = nullptr;
    pid_t group_ = 0;
    bool abandoned_ = false;
    int exitCode_ = -1;
};

}  // namespace px::setup
