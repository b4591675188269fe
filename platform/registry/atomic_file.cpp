#include "platform/registry/atomic_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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

// Makes the rename itself durable. Takes `folderFd` (closed here); a folder
// that could not be opened for this (-1) does not make the write fail, the
// data is already in place.
void syncFolder(int folderFd) {
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

// A temporary file of an earlier write that never reached its rename (the
// process was killed): its process is gone, or it is older than any write
// takes. A write in progress of a live process is left alone.
constexpr time_t kStaleTemporaryAge = 60;

bool isStaleTemporary(const char* name, const struct stat& st, time_t now) {
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if (now - st.st_mtime >= kStaleTemporaryAge) return true;
    // The name ends in -<pid>-<counter>-<random>.
    const QList<QByteArray> parts = QByteArray(name).split('-');
    if (parts.size() < 4) return false;
    bool ok = false;
    const long pid = parts[parts.size() - 3].toLong(&ok);
    if (!ok || pid <= 0 || pid == ::getpid()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes what interrupted writes left in the folder open as `folderFd`
// (closed here; -1 for none).
void removeStaleTemporaries(int folderFd) {
    if (folderFd < 0) return;
    DIR* dir = ::fdopendir(folderFd);
    if (dir == nullptr) {
        ::close(folderFd);
        return;
    }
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

constexpr int kMaxLinks = 40;  // as the system's own limit

// Where a write of a path lands: the folder, held open so that nothing
// swapped in after the walk can redirect the write, and the name in it.
struct WriteTarget {
    int folderFd = -1;
    QByteArray folder;  // its path, for messages ("" for the root)
    QByteArray name;
    bool exists = false;
    struct stat st {};

    WriteTarget() = default;
    WriteTarget(const WriteTarget&) = delete;
    WriteTarget& operator=(const WriteTarget&) = delete;
    ~WriteTarget() {
        if (folderFd >= 0) ::close(folderFd);
    }
    void moveTo(int fd, const QByteArray& path) {
        if (folderFd >= 0) ::close(folderFd);
        folderFd = fd;
        folder = path;
    }
};

// A link is followed only where this user owns it, or root does: anyone
// else's link may point wherever its owner likes, at this user's files
// included, and be changed at any moment. The kernel has that rule for the
// links in shared sticky folders (fs.protected_symlinks); the walk below
// resolves links itself, so it keeps the rule, everywhere and whether or
// not the system does.
bool mayFollow(const struct stat& link) { return link.st_uid == ::geteuid() || link.st_uid == 0; }

// Walks `path` one name at a time from the root, following links with the
// rule above, to the folder and name the write replaces. A link as the last
// name is followed to its final target, so that the rename replaces the
// target in its own folder and the link stays a link (a dangling link gets
// its target made). `foreignLink` gets the link of another user that
// stopped the walk.
FileStatus findWriteTarget(const QString& path, WriteTarget& target, QByteArray* foreignLink = nullptr) {
    const QByteArray absolute = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    std::deque<QByteArray> todo;
    for (const QByteArray& part : absolute.split('/'))
        if (!part.isEmpty()) todo.push_back(part);
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return failureFromErrno(QStringLiteral("Cannot open"), QStringLiteral("/"));
    target.moveTo(root, QByteArray());
    int links = 0;
    while (!todo.empty()) {
        const QByteArray part = todo.front();
        todo.pop_front();
        const bool last = todo.empty();
        if (part == "." || part == "..") {
            if (last) return failure(FileStatus::Code::NotAFile, 0, QStringLiteral("No file name in"), path);
            if (part == "..") {
                const int up = ::openat(target.folderFd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (up < 0) return failureFromErrno(QStringLiteral("Cannot open"), path);
                target.moveTo(up, target.folder.left(std::max<qsizetype>(target.folder.lastIndexOf('/'), 0)));
            }
            continue;
        }
        const QByteArray here = target.folder + '/' + part;
        struct stat st {};
        if (::fstatat(target.folderFd, part.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (last && errno == ENOENT) {
                target.name = part;
                target.exists = false;
                return {};
            }
            return failureFromErrno(QStringLiteral("Cannot create a file in"), QFile::decodeName(target.folder));
        }
        if (S_ISLNK(st.st_mode)) {
            if (!mayFollow(st)) {
                if (foreignLink) *foreignLink = here;
                return failure(FileStatus::Code::LinkOfAnotherUser, 0, QStringLiteral("Not following the link of another user"),
                               QFile::decodeName(here));
            }
            if (++links > kMaxLinks) return failure(FileStatus::Code::Failed, ELOOP, QStringLiteral("Cannot follow the links of"), path);
            std::vector<char> text(static_cast<std::size_t>(std::max<off_t>(st.st_size, 255)) + 1);
            const ssize_t n = ::readlinkat(target.folderFd, part.constData(), text.data(), text.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= text.size())
                return failureFromErrno(QStringLiteral("Cannot follow the link"), path);
            const QByteArray next(text.data(), n);
            const QList<QByteArray> parts = next.split('/');
            for (auto it = parts.crbegin(); it != parts.crend(); ++it)
                if (!it->isEmpty()) todo.push_front(*it);
            if (next.startsWith('/')) {
                const int top = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (top < 0) return failureFromErrno(QStringLiteral("Cannot open"), QStringLiteral("/"));
                target.moveTo(top, QByteArray());
            }
            if (todo.empty()) return failure(FileStatus::Code::NotAFile, 0, QStringLiteral("No file name in"), path);
            continue;
        }
        if (last) {
            target.name = part;
            target.exists = true;
            target.st = st;
            return {};
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return failureFromErrno(QStringLiteral("Cannot create a file in"), QFile::decodeName(here));
        }
        // The folder itself is opened, never a link swapped in since it was
        // looked at: that is refused, and so is anything else in its place.
        const int down = ::openat(target.folderFd, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (down < 0) return failureFromErrno(QStringLiteral("Cannot create a file in"), QFile::decodeName(here));
        struct stat opened {};
        if (::fstat(down, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
            ::close(down);
            return failure(FileStatus::Code::Failed, EAGAIN, QStringLiteral("Changed while written:"), QFile::decodeName(here));
        }
        target.moveTo(down, here);
    }
    return failure(FileStatus::Code::NotAFile, 0, QStringLiteral("No file name in"), path);
}

// A descriptor of the folder that can be read and synced (the walk's is a
// path handle only).
int openFolder(const WriteTarget& target) { return ::openat(target.folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

}  // namespace

QString linkOfAnotherUserOnTheWay(const QString& path) {
    WriteTarget target;
    QByteArray link;
    findWriteTarget(path, target, &link);
    return QFile::decodeName(link);
}

FileStatus writeFileAtomically(const QString& path, std::span<const std::uint8_t> data, unsigned newFileMode) {
    if (QFileInfo(path).fileName().isEmpty()) return failure(FileStatus::Code::NotAFile, 0, QStringLiteral("No file name in"), path);
    WriteTarget target;
    if (const FileStatus found = findWriteTarget(path, target); !found.ok()) return found;
    const QString folder = target.folder.isEmpty() ? QStringLiteral("/") : QFile::decodeName(target.folder);
    const QString name = QFile::decodeName(target.name);

    mode_t mode = static_cast<mode_t>(newFileMode & 07777);
    if (target.exists) {
        if (!S_ISREG(target.st.st_mode)) return failure(FileStatus::Code::NotAFile, 0, QStringLiteral("Not a regular file:"), path);
        mode = target.st.st_mode & 07777;
    }

    removeStaleTemporaries(openFolder(target));
    const QByteArray tempName = QFile::encodeName(tempNameFor(name));
    const int raw = ::openat(target.folderFd, tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (raw < 0) return failureFromErrno(QStringLiteral("Cannot create a file in"), folder);
    Fd fd(raw);
    auto abandon = [&](const QString& what) {
        FileStatus s = failureFromErrno(what, path);
        if (s.code == FileStatus::Code::NotFound) s.code = FileStatus::Code::Failed;
        ::unlinkat(target.folderFd, tempName.constData(), 0);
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

    // Replaces whatever has the name now, a link included: a link swapped in
    // after the walk is replaced, never followed.
    if (::renameat(target.folderFd, tempName.constData(), target.folderFd, target.name.constData()) != 0)
        return abandon(QStringLiteral("Cannot replace"));
    syncFolder(openFolder(target));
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

FileStatus readFileStart(const QString& path, std::vector<std::uint8_t>& out, std::size_t atMost, std::uint64_t* fileSize) {
    int raw = -1;
    struct stat st {};
    if (const FileStatus opened = openRegularFile(path, raw, st); !opened.ok()) return opened;
    Fd fd(raw);
    if (fileSize) *fileSize = static_cast<std::uint64_t>(st.st_size);
    // Room for the file as fstat gave it, so that a short file read with a
    // large limit takes no more memory than it holds; a file that has grown
    // since is read on, within the limit.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(atMost, static_cast<std::uint64_t>(st.st_size))));
    std::size_t filled = 0;
    std::array<std::uint8_t, 4096> more;
    while (filled < atMost) {
        const bool full = filled == buffer.size();
        std::uint8_t* into = full ? more.data() : buffer.data() + filled;
        const std::size_t room = full ? std::min(more.size(), atMost - filled) : buffer.size() - filled;
        const ssize_t n = ::read(fd.get(), into, room);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failureFromErrno(QStringLiteral("Cannot read"), path);
        }
        if (n == 0) break;
        if (full) buffer.insert(buffer.end(), more.begin(), more.begin() + n);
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

KeptCopy keepCopyBeside(const QString& path, std::size_t maxSize) {
    KeptCopy kept;
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // The folder itself is the lock: every keeper opens it anew, so the lock
    // holds between the threads of one program as between programs. Only a
    // folder of this user's alone is waited for, and for a few seconds at
    // most (a hung program of the user's must not hang this one): anyone who
    // can open a folder can hold its lock for ever, so elsewhere the lock is
    // taken when free and the work done unlocked when not, as it is in a
    // folder that cannot be locked at all.
    Fd lock(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat folderStat {};
    if (lock.get() >= 0 && ::fstat(lock.get(), &folderStat) == 0) {
        const bool private_ = folderStat.st_uid == ::geteuid() && (folderStat.st_mode & 077) == 0;
        // A copy holds the lock for the moment of one read and one write.
        constexpr int kTries = 300;
        constexpr timespec kBetweenTries{0, 10'000'000};
        for (int tries = private_ ? kTries : 1; tries > 0; --tries) {
            if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) break;
            if (tries > 1) ::nanosleep(&kBetweenTries, nullptr);
        }
    }

    std::vector<std::uint8_t> bytes;
    kept.status = readWholeFile(path, bytes, maxSize);
    if (!kept.status.ok()) return kept;
    kept.bytesRead = true;
    const QString prefix = info.fileName() + QStringLiteral(".damaged-");
    for (const QString& entry : QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString earlierPath = folder + QLatin1Char('/') + entry;
        std::vector<std::uint8_t> earlier;
        if (readWholeFile(earlierPath, earlier, bytes.size()).ok() && earlier == bytes) {
            kept.path = earlierPath;
            return kept;
        }
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(copy); ++n) copy = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    kept.status = writeFileAtomically(copy, bytes, 0600);
    if (kept.status.ok()) kept.path = copy;
    return kept;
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
