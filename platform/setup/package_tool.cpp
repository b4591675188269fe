#include "platform/setup/package_tool.h"

#include <QEventLoop>

namespace px::setup {

PackageToolRun::PackageToolRun(QObject* parent) : QObject(parent) {}

PackageToolRun::~PackageToolRun() { abandon(); }

bool PackageToolRun::isRunning() const { return process_ && process_->state() != QProcess::NotRunning; }

PackageToolRun::End PackageToolRun::run(const QString& program, const QString& parameters, const QString& folder) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(QProcess::splitCommand(parameters));
    process.setWorkingDirectory(folder);
    // Hidden: the tool's output goes to this program's log, it opens nothing.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    abandoned_ = false;
    exitCode_ = -1;

    QEventLoop loop;
    bool ended = false;
    connect(&process, &QProcess::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            ended = true;
            loop.quit();
        }
    });
    process_ = &process;
    process.start();
    if (!process.waitForStarted(-1) || process.state() == QProcess::NotRunning) {
        process_ = nullptr;
        return End::NotStarted;
    }
    emit started();
    if (!ended && !abandoned_) loop.exec();
    process_ = nullptr;
    if (abandoned_) return End::Abandoned;
    exitCode_ = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return End::Finished;
}

void PackageToolRun::abandon() {
    if (!isRunning()) return;
    abandoned_ = true;
    process_->kill();
    process_->waitForFinished(5000);
}

}  // namespace px::setup
