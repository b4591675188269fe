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
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
}

}  // namespace

QString userCacheFolder() {
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (!cache.isEmpty() && cache.startsWith('/')) return QFile::decodeName(cache);
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty() || !home.startsWith('/')) {
        // A start without HOME (from a service, say) still has a home.
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr && user->pw_dir != nullptr ? QByteArray(user->pw_dir) : QByteArray();
    }
    if (home.isEmpty() || !home.startsWith('/')) return QString();
    return QFile::decodeName(home) + QStringLiteral("/.cache");
}

namespace {

bool usableXdgRuntimeDir(const QByteArray& xdg) { return !xdg.isEmpty() && QDir(QFile::decodeName(xdg)).exists(); }

}  // namespace

QString runtimeFolder() {
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (usableXdgRuntimeDir(xdg)) {
        const QByteArray folder = xdg + "/px740";
        return ensurePrivateFolder(folder) ? QFile::decodeName(folder) : QString();
    }
    // Always the same folder of the user's own, never one in the shared
    // temporary folder: a choice that followed what /tmp holds at each start
    // would let two programs of one user miss each other when someone else's
    // folder comes and goes there.
    const QString cache = userCacheFolder();
    if (cache.isEmpty() || !QDir().mkpath(cache)) return QString();
    const QByteArray own = QFile::encodeName(cache) + "/px740-runtime";
    return ensurePrivateFolder(own) ? QFile::decodeName(own) : QString();
}

QString runtimeFolderProblem() {
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (usableXdgRuntimeDir(xdg))
        return QStringLiteral("%1/px740 is not a folder of this user's alone").arg(QFile::decodeName(xdg));
    const QString cache = userCacheFolder();
    if (cache.isEmpty()) return QStringLiteral("this user has no home folder for a private folder");
    return QStringLiteral("%1/px740-runtime cannot be a folder of this user's alone").arg(cache);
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
