#include "platform/ipc/single_instance.h"

#include "platform/ipc/runtime_folder.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace px::ipc {

SingleInstance::SingleInstance(const QString& name) : name_(name) {}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::tryAcquire() {
    problem_.clear();
    if (isHeld()) return true;
    if (!isValidEndpointName(name_)) {
        problem_ = QString::fromLatin1(reason::kNotALockName).arg(name_);
        return false;
    }
    const QString folder = runtimeFolder();
    if (folder.isEmpty()) {
        problem_ = runtimeFolderProblem();
        return false;
    }
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name_ + QStringLiteral(".lock"));
    // Close-on-exec: a program this one starts (Tuner starts Sentry) must not
    // inherit the lock and keep it alive after this process has ended.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        problem_ = QString::fromLatin1(reason::kLockNotOpened).arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void SingleInstance::release() {
    if (fd_ < 0) return;
    // The file stays: removing it would let a process that opened the old
    // file and one that creates a new one both believe they hold the lock.
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace px::ipc
