#include "platform/registry/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace px::files {

namespace {

const QString kTempPrefix = QStringLiteral(".px-tmp-");

std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}
std::function<bool(const QString&)>& hook() {
    static std::function<bool(const QString&)> h;
    return h;
}

FileStatus failure(FileStatus::Code code, int err, const QString& what, const QString& path) {
    FileStatus s;
    s.code = code;
    s.sysError = err;
    s.message = err ? QStringLiteral("%1 \"%2\": %3").arg(what, path, QString::fromLocal8Bit(std::strerror(err)))
                    : QStringLiteral("%1 \"%2\"").arg(what, path);
    return s;
}

FileStatus failureFromErrno(const QString& what, const QString& path) {
    const int err = errno;
    const auto code = err == ENOENT || err == ENOTDIR ? FileStatus::Code::NotFound : FileStatus::Code::Failed;
    return failure(code, err, what, path);
}

// Closes a descriptor on every path out of a function.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether the close itself succeeded (it can
    // report a delayed write error).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

QString tempNameFor(const QString& fileName) {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 rng{std::random_device{}()};
    return kTempPrefix + fileName.left(40) + QLatin1Char('-') + QString::number(::getpid()) + QLatin1Char('-') +
           QString::number(counter++) + QLatin1Char('-') + QString::number(rng(), 16);
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void syncFolder(const QByteArray& folder) {
    // Makes the rename itself durable; a folder that cannot be opened for this
    // does not make the write fail, the data is already in place.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A temporary file of an earlier write that never reached its rename (the
// process was killed): its process is gone, or it is older than any write
// takes. A write in progress of a live process is left alone.
constexpr time_t kStaleTemporaryAge = 60;

bool isStaleTemporary(const char* name, const struct stat& st, time_t now) {
    if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid()) return false;
    if (now - st.st_mtime >= kStaleTemporaryAge) return true;
    // The name ends in -<pid>-<counter>-<random>.
    const QList<QByteArray> parts = QByteArray(name).split('-');
    if (parts.size() < 4) return false;
    bool ok = false;
    const long pid = parts[parts.size() - 3].toLong(&ok);
    if (!ok || pid <= 0 || pid == ::getpid()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes what interrupted writes left in `folder`.
void removeStaleTemporaries(const QByteArray& folder) {
    DIR* dir = ::opendir(folder.constData());
    if (dir == nullptr) return;
    const QByteArray prefix = kTempPrefix.toLatin1();
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.constData(), static_cast<std::size_t>(prefix.size())) != 0) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (isStaleTemporary(entry->d_name, st, now)) ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

void setBeforeRenameHookForTesting(std::function<bool(const QString& targetPath)> h) {
    std::lock_guard lock(hookMutex());
    hook() = std::move(h);
}

bool isTemporaryName(const QString& fileName) { return fileName.startsWith(kTempPrefix); }

namespace {

// The file a write of `path` replaces. A symbolic link, or a chain of them,
// is followed to its final target: the rename then replaces the target in
// its own folder and the link stays a link (a dangling link gets its target
// made). Links among the folders above are the system's to follow.
FileStatus finalTarget(const QString& path, QByteArray& target) {
    constexpr int kMaxLinks = 40;  // as the system's own limit
    target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(target.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
        if (links == kMaxLinks) return failure(FileStatus::Code::Failed, ELOOP, QStringLiteral("Cannot follow the links of"), path);
        std::vector<char> text(static_cast<std::size_t>(std::max<off_t>(st.st_size, 255)) + 1);
        const ssize_t n = ::readlink(target.constData(), text.data(), text.size());
        if (n < 0 || static_cast<std::size_t>(n) >= text.size())
            return failureFromErrno(QStringLiteral("Cannot follow the link"), path);
        const QByteArray next(text.data(), n);
        target = next.startsWith('/') ? next : target.left(target.lastIndexOf('/') + 1) + next;
    }
}

}  // namespace

FileStatus writeFileAtomically(const QString& path, std::span<const std::uint8_t> data, unsigned newFileMode) {
    if (QFileInfo(path).fileName().isEmpty()) return failure(FileStatus::Code::NotAFile, 0, QStringLiteral("No file name in"), path);
    QByteArray targetPath;
    if (const FileStatus followed = finalTarget(path, targetPath); !followed.ok()) return followed;
    const QString target = QFile::decodeName(targetPath);
    const QString name = target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
    const QString folder = target.left(std::max<qsizetype>(target.lastIndexOf(QLatin1Char('/')), 1));
    if (name.isEmpty()) return failure(FileStatus::Code::NotAFile, 0, QStringLiteral("No file name in"), path);
    const QByteArray folderPath = QFile::encodeName(folder);

    mode_t mode = static_cast<mode_t>(newFileMode & 07777);
    struct stat existing {};
    if (::stat(targetPath.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            return failure(FileStatus::Code::NotAFile, 0, QStringLiteral("Not a regular file:"), path);
        mode = existing.st_mode & 07777;
    }

    removeStaleTemporaries(folderPath);
    const QByteArray tempPath = QFile::encodeName(folder + QLatin1Char('/') + tempNameFor(name));
    const int raw = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (raw < 0) return failureFromErrno(QStringLiteral("Cannot create a file in"), folder);
    Fd fd(raw);
    auto abandon = [&](const QString& what) {
        FileStatus s = failureFromErrno(what, path);
        if (s.code == FileStatus::Code::NotFound) s.code = FileStatus::Code::Failed;
        ::unlink(tempPath.constData());
        return s;
    };
    if (!writeAll(fd.get(), data.data(), data.size())) return abandon(QStringLiteral("Cannot write"));
    if (::fchmod(fd.get(), mode) != 0) return abandon(QStringLiteral("Cannot set the permissions of"));
    if (::fsync(fd.get()) != 0) return abandon(QStringLiteral("Cannot flush"));
    if (!fd.close()) return abandon(QStringLiteral("Cannot write"));

    std::function<bool(const QString&)> before;
    {
        std::lock_guard lock(hookMutex());
        before = hook();
    }
    if (before && !before(path))
        return failure(FileStatus::Code::Interrupted, 0, QStringLiteral("Write interrupted before replacing"), path);

    if (::rename(tempPath.constData(), targetPath.constData()) != 0) return abandon(QStringLiteral("Cannot replace"));
    syncFolder(folderPath);
    return {};
}

namespace {

// Opens a regular file for reading. O_NONBLOCK: opening a named pipe must
// not hang the program; anything but a regular file is refused before a
// byte is read.
FileStatus openRegularFile(const QString& path, int& fd, struct stat& st) {
    fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return failureFromErrno(QStringLiteral("Cannot open"), path);
    FileStatus s;
    if (::fstat(fd, &st) != 0) s = failureFromErrno(QStringLiteral("Cannot read"), path);
    else if (!S_ISREG(st.st_mode)) s = failure(FileStatus::Code::NotAFile, 0, QStringLiteral("Not a regular file:"), path);
    if (!s.ok()) {
        ::close(fd);
        fd = -1;
    }
    return s;
}

}  // namespace

FileStatus readFileStart(const QString& path, std::vector<std::uint8_t>& out, std::size_t atMost) {
    int raw = -1;
    struct stat st {};
    if (const FileStatus opened = openRegularFile(path, raw, st); !opened.ok()) return opened;
    Fd fd(raw);
    std::vector<std::uint8_t> buffer(atMost);
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t n = ::read(fd.get(), buffer.data() + filled, buffer.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failureFromErrno(QStringLiteral("Cannot read"), path);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    buffer.resize(filled);
    out = std::move(buffer);
    return {};
}

FileStatus readWholeFile(const QString& path, std::vector<std::uint8_t>& out, std::size_t maxSize) {
    int raw = -1;
    struct stat st {};
    if (const FileStatus opened = openRegularFile(path, raw, st); !opened.ok()) return opened;
    Fd fd(raw);
    if (static_cast<std::uint64_t>(st.st_size) > maxSize)
        return failure(FileStatus::Code::TooLarge, 0,
                       QStringLiteral("File larger than %1 bytes:").arg(static_cast<qulonglong>(maxSize)), path);

    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(st.st_size));
    std::size_t filled = 0;
    std::array<std::uint8_t, 4096> more;
    for (;;) {
        // Filled to the size fstat gave: the file may have grown since. A
        // small read tells, so that a file that did not grow (nearly every
        // one) is read into exactly its own size and nothing more is
        // allocated; one that did is read on, within the limit.
        const bool full = filled == buffer.size();
        if (full && buffer.size() >= maxSize + 1) break;
        std::uint8_t* into = full ? more.data() : buffer.data() + filled;
        const std::size_t room = full ? std::min(more.size(), maxSize + 1 - buffer.size()) : buffer.size() - filled;
        const ssize_t n = ::read(fd.get(), into, room);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failureFromErrno(QStringLiteral("Cannot read"), path);
        }
        if (n == 0) break;
        if (full) buffer.insert(buffer.end(), more.begin(), more.begin() + n);
        filled += static_cast<std::size_t>(n);
    }
    if (filled > maxSize)
        return failure(FileStatus::Code::TooLarge, 0,
                       QStringLiteral("File larger than %1 bytes:").arg(static_cast<qulonglong>(maxSize)), path);
    buffer.resize(filled);
    out = std::move(buffer);
    return {};
}

FileStatus makeDirectory(const QString& path, unsigned mode) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), static_cast<mode_t>(mode & 07777)) == 0) return {};
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return failure(FileStatus::Code::NotAFile, 0, QStringLiteral("Not a folder:"), path);
    }
    errno = err;
    return failureFromErrno(QStringLiteral("Cannot create the folder"), path);
}

FileStatus makeDirectories(const QString& path, unsigned mode) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        // Existing levels are passed by without mkdir: the caller may not be
        // allowed to create anything there (a parent like /home).
        struct stat st {};
        if (::stat(QFile::encodeName(current).constData(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        const FileStatus s = makeDirectory(current, mode);
        if (!s.ok()) return s;
    }
    return {};
}

}  // namespace px::files
