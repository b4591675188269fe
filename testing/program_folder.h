#pragma once
// Program folders for tests of the programs that start each other: a folder
// of the sandbox with the build's files linked in, and stand-in programs
// that only note that they were started (one line "started" per start in
// the file `noteFile` beside them, after the folder they ran in).

#include "testing/sandbox.h"

#include <QFile>
#include <QProcess>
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

// Where the test runs a stand-in itself as a marker (below): the root
// folder, where no program under test starts one.
inline const QString kStandInMarkFolder = QStringLiteral("/");

// The lines the stand-in wrote into `noteFile` of `folder` (one per start),
// without the test's own marker runs.
inline QStringList standInStarts(const QString& folder, const QString& noteFile) {
    QFile f(folder + QLatin1Char('/') + noteFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList starts = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    starts.removeAll(kStandInMarkFolder);
    return starts;
}

// How often the test ran the stand-in itself.
inline int standInMarks(const QString& folder, const QString& noteFile) {
    QFile f(folder + QLatin1Char('/') + noteFile);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return static_cast<int>(QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).count(kStandInMarkFolder));
}

// What a test that wants no (further) start waits on instead of a fixed
// time: the test runs the stand-in itself once and waits until it has noted
// its run. A start the program under test made earlier had its stand-in
// running before this one was even launched, so its line is in the file by
// then. Returns the starts, without the marker.
inline QStringList standInStartsBeforeMark(const QString& folder, const QString& program, const QString& noteFile) {
    const int marks = standInMarks(folder, noteFile);
    QProcess mark;
    mark.setWorkingDirectory(kStandInMarkFolder);
    mark.start(folder + QLatin1Char('/') + program, QStringList());
    if (!mark.waitForFinished(10000) || standInMarks(folder, noteFile) != marks + 1) return {QStringLiteral("(no marker run)")};
    return standInStarts(folder, noteFile);
}

}  // namespace px::testing
