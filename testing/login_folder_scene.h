#pragma once
// The system's runtime folder of the user, /run/user/<uid>, comes with the
// user's first login and goes with the last logout; a program of the user
// may start on either side of both. A test starts a program in a scene of
// its own where that folder is there or not, whatever this machine's
// sessions do: a private mount namespace (in a user namespace of the same
// user, so no privilege is needed) with an empty /run/user of its own, the
// user's folder made in it or not, and the user's cache folder replaced by
// the test's, so that what the programs keep there stays in the sandbox.
// Programs in two scenes of one cache folder see the same files there and
// nothing else of each other's /run/user.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <pwd.h>
#include <unistd.h>

namespace px::testing {

enum class SystemRuntimeFolder { Present, Absent };

namespace login_scene_detail {

inline QString cacheOfTheUser() {
    const passwd* user = ::getpwuid(::geteuid());
    return user == nullptr || user->pw_dir == nullptr ? QString() : QFile::decodeName(user->pw_dir) + QStringLiteral("/.cache");
}

inline QStringList launcher(SystemRuntimeFolder folder, const QString& cacheFolder) {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    const QString cache = cacheOfTheUser();
    if (unshare.isEmpty() || cache.isEmpty() || !QFileInfo(QStringLiteral("/run/user")).isDir() || !QDir().mkpath(cache)) return {};
    // The scene is set up by a shell that then becomes the program.
    const QString script = QStringLiteral(
        "set -e; mount -t tmpfs -o mode=0755 px740-scene /run/user; "
        "if [ \"$1\" = present ]; then mkdir -m 0700 \"/run/user/$(id -u)\"; fi; "
        "mount --bind \"$2\" \"$3\"; shift 3; exec \"$@\"");
    return {unshare, QStringLiteral("--user"), QStringLiteral("--map-current-user"), QStringLiteral("--keep-caps"),
            QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
            QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, QStringLiteral("scene"),
            folder == SystemRuntimeFolder::Present ? QStringLiteral("present") : QStringLiteral("absent"), cacheFolder, cache};
}

}  // namespace login_scene_detail

// The command to put in front of a program's own (program first) that
// starts it in the scene; empty when this machine cannot make one (the test
// then skips).
inline QStringList loginFolderScene(SystemRuntimeFolder folder, const QString& cacheFolder) {
    const QStringList command = login_scene_detail::launcher(folder, cacheFolder);
    if (command.isEmpty()) return {};
    static const bool works = [&] {
        QProcess probe;
        probe.start(command.first(), command.mid(1) + QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                                  QStringLiteral("test -d /run/user")});
        return probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }();
    return works ? command : QStringList();
}

}  // namespace px::testing
