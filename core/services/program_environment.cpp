/*
 * Resolves the program folder: the folder set in the environment, or else the running executable's
 * folder.
 */
#include "core/services/program_environment.h"

#include <QCoreApplication>

namespace px {

QString ProgramEnvironment::resolvedProgramFolder() const {
    if (!programFolder.isEmpty()) return programFolder;
    // Before a QCoreApplication exists, applicationDirPath is not asked, and the result is empty.
    return QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QString();
}

}  // namespace px
