/*
 * Decides whether the emulation folder named by the environment may be used, and whether each
 * connection to one of its sockets reaches a process of this user. folderProblem checks the
 * folder's own entry, then walks its tree depth first with lstat. The walk stops at the first
 * entry that is a link, belongs to another user or is writable by group or others, and is bounded
 * by depth and entry count. selection creates a missing folder with mode 0700 and records the
 * verdict; acceptPeer checks a socket's peer credentials and reports each new refusal once.
 */
#include "platform/emulation/emulation_folder.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace px::emulation {

namespace {

// The emulation's trees are small; a folder far larger is not one of ours.
constexpr int kMaxDepth = 8;
// Counted across the whole tree, not per folder: treeProblem passes one counter down through its
// recursion.
constexpr int kMaxEntries = 10000;

QString sentence(const char* english) { return QString::fromLatin1(english); }

// Empty when the entry at `path` (not followed) may be used, else why not.
QString entryProblem(const QByteArray& path, const struct stat& st) {
    // The order decides the reason given: a link is reported as a link before its owner or mode
    // are looked at.
    const QString name = QFile::decodeName(path);
    if (S_ISLNK(st.st_mode)) return sentence(reason::kSymbolicLink).arg(name);
    if (st.st_uid != ::getuid()) return sentence(reason::kOtherOwner).arg(name);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return sentence(reason::kOthersWrite).arg(name);
    return {};
}

QString treeProblem(const QByteArray& folder, int depth, int& entries) {
    DIR* dir = ::opendir(folder.constData());
    // An unreadable subfolder refuses the whole folder, with the system's error text as %2.
    if (dir == nullptr) return sentence(reason::kUnreadable).arg(QFile::decodeName(folder), QString::fromLocal8Bit(std::strerror(errno)));
    QString problem;
    while (problem.isEmpty()) {
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (++entries > kMaxEntries) {
            problem = sentence(reason::kTooMany).arg(QFile::decodeName(folder));
            break;
        }
        const QByteArray path = folder + '/' + entry->d_name;
        struct stat st {};
        // An entry that vanishes between readdir and lstat is skipped rather than refused.
        if (::lstat(path.constData(), &st) != 0) continue;  // gone meanwhile
        problem = entryProblem(path, st);
        if (problem.isEmpty() && S_ISDIR(st.st_mode)) {
            // The top folder is scanned at depth 1; a subfolder met while scanning at depth 8 is
            // refused rather than entered, so seven levels of subfolders are walked.
            if (depth >= kMaxDepth) problem = sentence(reason::kTooDeep).arg(QFile::decodeName(path));
            else problem = treeProblem(path, depth + 1, entries);
        }
    }
    ::closedir(dir);
    return problem;
}

}  // namespace

QString folderProblem(const QString& folder) {
    if (folder.isEmpty() || !folder.startsWith(QLatin1Char('/')))
        return sentence(reason::kNotAbsolute).arg(folder);
    QByteArray path = QFile::encodeName(folder);
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return sentence(reason::kCannotBeUsed).arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    // The folder itself must pass the same link, owner and mode tests as its contents.
    if (const QString problem = entryProblem(path, st); !problem.isEmpty()) return sentence(reason::kFolderEntry).arg(problem);
    if (!S_ISDIR(st.st_mode)) return sentence(reason::kNotAFolder).arg(folder);
    int entries = 0;
    if (const QString problem = treeProblem(path, 1, entries); !problem.isEmpty()) return sentence(reason::kInFolder).arg(problem);
    return {};
}

Selection selection() {
    Selection s;
    const char* value = std::getenv(kVariable);
    if (value == nullptr || *value == '\0') return s;
    s.folder = QDir(QFile::decodeName(value)).absolutePath();
    // A folder that is not there yet (the emulator starts later) becomes one
    // of this user's alone, as the emulator makes it.
    const QByteArray path = QFile::encodeName(s.folder);
    struct stat st {};
    // Only a missing folder is created; mkpath also makes missing parents, but only the last
    // folder is set to 0700, and it is then checked like any existing folder.
    if (::lstat(path.constData(), &st) != 0 && errno == ENOENT && QDir().mkpath(s.folder)) ::chmod(path.constData(), 0700);
    s.problem = folderProblem(s.folder);
    s.state = s.problem.isEmpty() ? Selection::State::Trusted : Selection::State::Refused;
    return s;
}

QString peerProblem(int fd, const QString& path) {
    ucred peer {};
    socklen_t size = sizeof peer;
    // The returned size must match the whole ucred; a short answer counts as an unknown peer.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return sentence(reason::kPeerUnknown).arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    // Compared with the effective uid, whereas the folder's entries are compared with the real
    // uid.
    if (peer.uid != ::geteuid())
        return sentence(reason::kPeerForeign).arg(path);
    return {};
}

namespace {

// Guards lastPeer(), which acceptPeer writes and lastPeerProblem reads.
std::mutex& peerMutex() {
    static std::mutex m;
    return m;
}
QString& lastPeer() {
    static QString problem;
    return problem;
}

}  // namespace

bool acceptPeer(int fd, const QString& path) {
    const QString problem = peerProblem(fd, path);
    if (problem.isEmpty()) return true;
    std::lock_guard lock(peerMutex());
    // Said once, not on every retry of a connection.
    if (lastPeer() != problem) std::fprintf(stderr, "%s\n", qPrintable(problem));
    // Stored even when unchanged, so lastPeerProblem gives the latest refusal; a different reason
    // in between makes an earlier one print again.
    lastPeer() = problem;
    return false;
}

QString lastPeerProblem() {
    std::lock_guard lock(peerMutex());
    return lastPeer();
}

}  // namespace px::emulation
