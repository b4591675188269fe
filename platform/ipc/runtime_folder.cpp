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

}  // namespace

QString runtimeFolder() {
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    QByteArray folder;
    if (!xdg.isEmpty() && QDir(QFile::decodeName(xdg)).exists())
        folder = xdg + "/px740";
    else
        folder = QFile::encodeName(QDir::tempPath()) + "/px740-" + QByteArray::number(::getuid());
    if (!ensurePrivateFolder(folder)) return QString();
    return QFile::decodeName(folder);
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
