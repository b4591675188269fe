#include "platform/ipc/runtime_folder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace px::ipc {

namespace {

// Makes `path` a folder of ours with rights 0700, or says it cannot.
bool ensurePrivateFolder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat: a symbolic link planted in a shared temp folder must not lead us
    // into someone else's folder.
    if (::lstat(path.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
}

}  // namespace

namespace {

// The user's home folder from the password database, not from HOME.
QByteArray homeOfTheUser() {
    const passwd* user = ::getpwuid(::geteuid());
    const QByteArray home = user != nullptr && user->pw_dir != nullptr ? QByteArray(user->pw_dir) : QByteArray();
    return home.startsWith('/') ? home : QByteArray();
}

// Where the folder is, and whether the folder above it must be made first.
struct Place {
    QByteArray folder;  // empty: no place at all
    QByteArray above;   // made (0700) when missing, if not empty
};

Place place() {
    const QByteArray chosen = qgetenv(kRuntimeVariable);
    if (!chosen.isEmpty()) return {chosen + "/px740", {}};
    // Always the same folder of the user's own: never one that the login
    // manager makes and removes (a program started on the other side of a
    // login would miss this one), nor one in the shared temporary folder,
    // where someone else's folder could come and go.
    const QByteArray home = homeOfTheUser();
    if (home.isEmpty()) return {};
    return {home + "/.cache/px740-runtime", home + "/.cache"};
}

}  // namespace

QString runtimeFolder() {
    const Place where = place();
    if (where.folder.isEmpty()) return QString();
    if (!where.above.isEmpty()) ::mkdir(where.above.constData(), 0700);
    return ensurePrivateFolder(where.folder) ? QFile::decodeName(where.folder) : QString();
}

QString runtimeFolderProblem() {
    const Place where = place();
    if (where.folder.isEmpty()) return QString::fromLatin1(reason::kNoHome);
    return QString::fromLatin1(reason::kNotPrivate).arg(QFile::decodeName(where.folder));
}

bool isValidEndpointName(const QString& name) {
    if (name.isEmpty() || name.size() > 64 || name.startsWith(QLatin1Char('.'))) return false;
    for (const QChar c : name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'_' || c == u'-' || c == u'.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace px::ipc
