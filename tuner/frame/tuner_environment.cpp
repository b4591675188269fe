/*
 * Resolves the program folder: the one set, else the application's folder, else empty without an
 * application object.
 */
#include "tuner/frame/tuner_environment.h"

#include <QCoreApplication>

namespace px {

QString TunerEnvironment::resolvedProgramFolder() const {
    if (!programFolder.isEmpty()) return programFolder;
    return QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QString();
}

}  // namespace px
