#include "platform/setup/package_tool.h"

#include <QDebug>
#include <QEventLoop>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>

namespace px::setup {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long killed processes may take to go before the run gives up on them.
constexpr milliseconds kKillWait{5000};
constexpr milliseconds kPollStep{10};

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Reaps the members of the group that are this process's children (the
// orphans it adopted); true when no process of the group is left.
bool reapedAll(pid_t group) {
    int status = 0;
    while (::waitpid(-group, &status, WNOHANG) > 0) {
    }
    return ::kill(-group, 0) != 0 && errno == ESRCH;
}

bool groupGoneBy(pid_t group, Clock::time_point deadline) {
    for (;;) {
        if (reapedAll(group)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollStep);
    }
}

// While it lives, orphans of this process's children come to this process
// (not to init), so the run can reap what its tool left.
class AdoptedOrphans {
public:
    AdoptedOrphans() {
        if (::prctl(PR_GET_CHILD_SUBREAPER, &previous_) != 0) previous_ = 0;
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ~AdoptedOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, previous_); }
    AdoptedOrphans(const AdoptedOrphans&) = delete;
    AdoptedOrphans& operator=(const AdoptedOrphans&) = delete;

private:
    int previous_ = 0;
};

}  // namespace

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
    // Its own process group: giving it up reaches whatever it started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    abandoned_ = false;
    exitCode_ = -1;
    const AdoptedOrphans adopted;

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
    group_ = static_cast<pid_t>(process.processId());
    emit started();
    if (!ended && !abandoned_) loop.exec();
    // What the tool started and left running goes with it.
    endGroup();
    process_ = nullptr;
    if (abandoned_) return End::Abandoned;
    exitCode_ = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return End::Finished;
}

void PackageToolRun::abandon() {
    if (!isRunning()) return;
    abandoned_ = true;
    endGroup();
}

void PackageToolRun::endGroup() {
    if (group_ <= 0) return;
    const pid_t group = group_;
    // The tool is QProcess's child and only QProcess reaps it; the rest of
    // the group, adopted, is reaped here once the tool is gone.
    const auto toolEnded = [this] { return !process_ || process_->state() == QProcess::NotRunning; };
    const auto goneBy = [&](Clock::time_point deadline) {
        if (!toolEnded()) process_->waitForFinished(millisecondsLeft(deadline));
        return toolEnded() && groupGoneBy(group, deadline);
    };
    if (!toolEnded() || !reapedAll(group)) {
        ::kill(-group, SIGTERM);
        if (!goneBy(Clock::now() + kTermGrace)) {
            ::kill(-group, SIGKILL);
            if (!toolEnded()) process_->kill();
            if (!goneBy(Clock::now() + kKillWait)) qWarning() << "the package tool's processes did not end";
        }
    }
    group_ = 0;
}

}  // namespace px::setup
