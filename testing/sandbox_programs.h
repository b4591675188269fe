#pragma once
// Programs that run in this test's sandbox but are no child of it: Sentry
// starts Tuner detached when a mouse is plugged, and Tuner starts Sentry, so
// killing the test's own process leaves the other one running, adopted by
// init. A test's teardown ends them with endSandboxPrograms (teardowns run
// also when an assertion ends the test early); what a test still leaves is
// ended when it ends, with a note, and what a suite's set-up left when the
// test process ends.
#include "testing/sandbox.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace px::testing {

// The processes of `programs` (file names in the build's program folder;
// empty: any program at all, of the build or not: a helper's sleep, an X
// server) whose HOME is this test process's sandbox home.
inline std::vector<pid_t> sandboxPrograms(const QStringList& programs) {
    std::vector<pid_t> found;
    const QByteArray home = QByteArray("HOME=") + qgetenv("HOME");
    const QString folder = QFileInfo(programDir()).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || pid == getpid()) continue;
        const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(pid));
        const QString target = exe.symLinkTarget();
        if (target.isEmpty()) continue;  // gone, or a zombie
        if (!programs.isEmpty() && (QFileInfo(target).path() != folder || !programs.contains(QFileInfo(target).fileName())))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly)) continue;
        if (environ.readAll().split('\0').contains(home)) found.push_back(pid);
    }
    return found;
}

// Waits up to `ms` for a process that is no child of ours to end.
inline bool waitForEnd(pid_t pid, int ms) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return true;  // already gone
    pollfd p{fd, POLLIN, 0};
    const bool ended = poll(&p, 1, ms) > 0;
    close(fd);
    return ended;
}

// TERM, then KILL what does not end. Returns what it ended.
inline std::vector<pid_t> endSandboxPrograms(const QStringList& programs = {}) {
    const std::vector<pid_t> found = sandboxPrograms(programs);
    for (pid_t pid : found) {
        kill(pid, SIGTERM);
        if (!waitForEnd(pid, 5000)) {
            kill(pid, SIGKILL);
            waitForEnd(pid, 5000);
        }
    }
    return found;
}

}  // namespace px::testing
