#pragma once
// One run of a driver package's install tool: the program is started with
// its parameter line (split as a shell would) in the package folder, hidden,
// and waited for without a time limit. The wait runs the event loop, so the
// caller's window keeps painting and taking input; abandon() (from a handler
// that runs meanwhile) ends the tool and the wait.
//
// Everything the tool started belongs to the run, in whatever session or
// process group it went: whenever the run ends (the tool ended by itself or
// was given up), every process left under this one since the run began is
// asked to end (SIGTERM), killed after a short grace time (SIGKILL) and
// reaped before run() or abandon() returns. While the tool runs, this
// process adopts the tool's orphans (the children of a process that ended),
// so that none of them escapes to init.

#include <QObject>
#include <QProcess>
#include <QString>

#include <sys/types.h>

#include <chrono>
#include <set>
#include <vector>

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
    // Ends every process the run started (TERM, then KILL after the grace
    // time) and reaps the ones this process adopted.
    void endAllItStarted();
    // The run's processes still alive; reaps the adopted ones that ended.
    std::vector<pid_t> processesLeft() const;

    QProcess* process_ = nullptr;
    pid_t tool_ = 0;
    std::set<pid_t> keptChildren_;  // this process's children from before the run
    bool abandoned_ = false;
    int exitCode_ = -1;
};

}  // namespace px::setup
