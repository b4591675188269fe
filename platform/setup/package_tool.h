#pragma once
// One run of a driver package's install tool: the program is started with
// its parameter line (split as a shell would) in the package folder, hidden,
// and waited for without a time limit. The wait runs the event loop, so the
// caller's window keeps painting and taking input; abandon() (from a handler
// that runs meanwhile) ends the tool and the wait.
//
// Everything the tool started belongs to the run, in whatever session or
// process group it went, and nothing else does: the tool is started by a
// keeper process of the run's own, whose one child is the tool and which
// adopts the tool's orphans (the children of a process that ended), so that
// none of them escapes to init. What this program's other children leave
// behind never comes to the keeper. Whenever the run ends (the tool ended by
// itself or was given up), every process left under the keeper is asked to
// end (SIGTERM) and killed after a short grace time (SIGKILL); the keeper
// reaps them and ends once none is left, before run() or abandon() returns.

#include <QObject>
#include <QString>

#include <sys/types.h>

#include <chrono>

class QEventLoop;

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
    // Takes in what the keeper has told so far; true once it told the tool's end.
    bool readKeeperNews();
    // Ends every process under the keeper (TERM, then KILL after the grace
    // time) and waits for the keeper's end.
    void endAllItStarted();

    pid_t keeper_ = 0;
    int news_ = -1;  // what the keeper tells: the tool's start, then its end
    bool toolEnded_ = false;
    int toolStatus_ = -1;  // as waitpid() gives it
    bool abandoned_ = false;
    int exitCode_ = -1;
    QEventLoop* wait_ = nullptr;
};

}  // namespace px::setup
