#include "platform/setup/package_tool.h"

#include "platform/setup/process_tree.h"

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
    // Its own process group: the signals a terminal sends this program's
    // group (Ctrl+C) are not the tool's.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    abandoned_ = false;
    exitCode_ = -1;
    const AdoptedOrphans adopted;
    // This program's own children are not the tool's.
    keptChildren_ = childrenOf(listProcesses(), ::getpid());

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
    tool_ = static_cast<pid_t>(process.processId());
    emit started();
    if (!ended && !abandoned_) loop.exec();
    // What the tool started and left running goes with it.
    endAllItStarted();
    process_ = nullptr;
    if (abandoned_) return End::Abandoned;
    exitCode_ = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return End::Finished;
}

void PackageToolRun::abandon() {
    if (!isRunning()) return;
    abandoned_ = true;
    endAllItStarted();
}

std::vector<pid_t> PackageToolRun::processesLeft() const {
    const pid_t self = ::getpid();
    std::vector<pid_t> left;
    for (const ProcessEntry& p : descendantsOf(listProcesses(), self, keptChildren_)) {
        if (!p.zombie) {
            left.push_back(p.pid);
        } else if (p.parent == self && p.pid != tool_) {
            // An orphan this program adopted: its end is reaped here. The
            // tool is QProcess's child, and only QProcess reaps it.
            ::waitpid(p.pid, nullptr, WNOHANG);
        }
    }
    return left;
}

void PackageToolRun::endAllItStarted() {
    if (tool_ <= 0) return;
    // Everything under this program that came with the run: the tool, what
    // it started, in whatever session or group, and the orphans this
    // program adopted from them.
    const auto toolEnded = [this] { return !process_ || process_->state() == QProcess::NotRunning; };
    std::set<pid_t> termed;
    const auto signalLeft = [&](int signal, bool onlyNew) {
        const std::vector<pid_t> left = processesLeft();
        for (const pid_t pid : left)
            if (!onlyNew || termed.insert(pid).second) ::kill(pid, signal);
        return left.empty();
    };
    // True once none is left by `deadline`; the ones that come meanwhile (a
    // process starting one as it goes) get `signal` too.
    const auto goneBy = [&](Clock::time_point deadline, int signal) {
        for (;;) {
            const bool none = signalLeft(signal, signal == SIGTERM);
            if (none && toolEnded()) return true;
            if (Clock::now() >= deadline) return false;
            if (toolEnded())
                std::this_thread::sleep_for(kPollStep);
            else
                process_->waitForFinished(std::min(millisecondsLeft(deadline), static_cast<int>(kPollStep.count())));
        }
    };
    if (!goneBy(Clock::now() + kTermGrace, SIGTERM)) {
        if (!toolEnded()) process_->kill();
        if (!goneBy(Clock::now() + kKillWait, SIGKILL)) qWarning() << "the package tool's processes did not end";
    }
    tool_ = 0;
}

}  // namespace px::setup
