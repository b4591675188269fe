#pragma once
// One run of a driver package's install tool: the program is started with
// its parameter line (split as a shell would) in the package folder, hidden,
// and waited for without a time limit. The wait runs the event loop, so the
// caller's window keeps painting and taking input; abandon() (from a handler
// that runs meanwhile) ends the tool and the wait.

#include <QObject>
#include <QProcess>
#include <QString>

namespace px::setup {

class PackageToolRun : public QObject {
    Q_OBJECT
public:
    enum class End {
        Finished,    // the tool ended by itself (whatever its exit code)
        Abandoned,   // abandon() ended it
        NotStarted,  // the program is missing or could not be started
    };

    explicit PackageToolRun(QObject* parent = nullptr);
    ~PackageToolRun() override;

    // Starts `program` with `parameters` in `folder` and waits for its end.
    End run(const QString& program, const QString& parameters, const QString& folder);
    // Ends the running tool and its wait; nothing when none runs.
    void abandon();
    bool isRunning() const;
    // The exit code of the last finished run.
    int exitCode() const { return exitCode_; }

signals:
    void started();

private:
    QProcess* process_ = nullptr;
    bool abandoned_ = false;
    int exitCode_ = -1;
};

}  // namespace px::setup
