#include "platform/ipc/runtime_folder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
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

// The user's cache folder ($XDG_CACHE_HOME, else ~/.cache).
QString privateFallbackParent() {
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (!cache.isEmpty() && cache.startsWith('/')) return QFile::decodeName(cache);
    const QByteArray home = qgetenv("HOME");
    if (home.isEmpty()) return QString();
    return QFile::decodeName(home) + QStringLiteral("/.cache");
}

}  // namespace

QString runtimeFolder() {
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir(QFile::decodeName(xdg)).exists()) {
        const QByteArray folder = xdg + "/px740";
        return ensurePrivateFolder(folder) ? QFile::decodeName(folder) : QString();
    }
    // The shared temporary folder: another user may have taken the name
    // first (or planted a link there). Then a folder in the user's own
    // cache serves instead; every program of this user comes to the same
    // choice, so they still find each other.
    const QByteArray shared = QFile::encodeName(QDir::tempPath()) + "/px740-" + QByteArray::number(::getuid());
    if (ensurePrivateFolder(shared)) return QFile::decodeName(shared);
    const QString cache = privateFallbackParent();
    if (cache.isEmpty() || !QDir().mkpath(cache)) return QString();
    const QByteArray own = QFile::encodeName(cache) + "/px740-runtime";
    return ensurePrivateFolder(own) ? QFile::decodeName(own) : QString();
}

QString runtimeFolderProblem() {
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir(QFile::decodeName(xdg)).exists())
        return QStringLiteral("%1/px740 is not a folder of this user's alone").arg(QFile::decodeName(xdg));
    return QStringLiteral("neither %1/px740-%2 nor %3/px740-runtime can be a folder of this user's alone")
        .arg(QDir::tempPath())
        .arg(::getuid())
        .arg(privateFallbackParent());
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
