#pragma once
// Program folders for tests of the programs that start each other: a folder
// of the sandbox with the build's files linked in, and stand-in programs
// that only note that they were started (one line "started" per start in
// the file `noteFile` beside them, after the folder they ran in).

#include "testing/sandbox.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace px::testing {

// A new folder of the sandbox with links to the named files of the build's
// program folder.
inline QString makeLinkedProgramFolder(const QStringList& names) {
    const QString folder = makeTempDir(QStringLiteral("program"));
    for (const QString& name : names) QFile::link(programDir() + QLatin1Char('/') + name, folder + QLatin1Char('/') + name);
    return folder;
}

// Writes the executable stand-in `program` into `folder`: each start appends
// the folder it was started in to `noteFile` beside it.
inline void writeStandInProgram(const QString& folder, const QString& program, const QString& noteFile) {
    QFile f(folder + QLatin1Char('/') + program);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(QStringLiteral("#!/bin/sh\npwd >> \"$(dirname \"$0\")/%1\"\n").arg(noteFile).toLocal8Bit());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The lines the stand-in wrote into `noteFile` of `folder` (one per start).
inline QStringList standInStarts(const QString& folder, const QString& noteFile) {
    QFile f(folder + QLatin1Char('/') + noteFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace px::testing
