/*
 * Starts a checked file of a folder as a detached process with no arguments, running in that
 * folder.
 */
#include "platform/ipc/program_launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace px::ipc {

bool startProgram(const QString& folder, const QString& fileName) {
    if (folder.isEmpty() || fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..") ||
        fileName.contains(QLatin1Char('/')) || fileName.contains(QChar(0)))
        return false;
    const QString dir = QDir(folder).absolutePath();
    const QFileInfo program(dir + QLatin1Char('/') + fileName);
    // isFile refuses a folder of that name, such as "sub".
    if (!program.isFile() || !program.isExecutable()) return false;
    return QProcess::startDetached(program.absoluteFilePath(), QStringList(), dir);
}

}  // namespace px::ipc
