/*
 * Resolves the program folder: the environment's own folder when set, else the running
 * application's folder, else empty.
 */
#include "refit/main_window/refit_environment.h"

#include <QCoreApplication>

namespace px {

QString RefitEnvironment::resolvedProgramFolder() const {
    if (!programFolder.isEmpty()) return programFolder;
    return QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QString();
}

}  // namespace px
