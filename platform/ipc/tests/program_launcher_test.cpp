/*
 * Tests startProgram against shell-script probes that record their working folder and argument
 * count, checking that a started probe runs in its folder without arguments and that names
 * reaching outside the folder, or naming files that cannot run, start nothing.
 */
#include "platform/ipc/program_launcher.h"

#include "platform/ipc/tests/peer_process.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace px::ipc;
using px::ipc::testing::eventually;

namespace {

// Writes an executable script into `folder` that records its working folder
// and its argument count into `report`.
void writeProbe(const QString& folder, const QString& name, const QString& report, bool executable = true) {
    QFile script(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The report is written to a .tmp file and then renamed, so a test polling for the report's
    // existence never reads it half written.
    script.write(QStringLiteral("#!/bin/sh\necho \"$(pwd) $#\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(report).toUtf8());
    script.close();
    QFile::Permissions rights = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) rights |= QFile::ExeOwner;
    script.setPermissions(rights);
}

QString readReport(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

}  // namespace

TEST(ProgramLauncher, StartsTheProgramInItsFolderWithoutArguments) {
    const QString folder = px::testing::makeTempDir(QStringLiteral("programs"));
    const QString report = px::testing::makeTempDir(QStringLiteral("report")) + QStringLiteral("/started");
    writeProbe(folder, QStringLiteral("Sentry"), report);

    ASSERT_TRUE(startProgram(folder, QStringLiteral("Sentry")));
    ASSERT_TRUE(eventually([&] { return QFile::exists(report); }));
    // Compared with the canonical path because the probe's pwd may report the folder with links
    // resolved; " 0" means no arguments were passed.
    EXPECT_EQ(readReport(report), QDir(folder).canonicalPath() + QStringLiteral(" 0"));
}

TEST(ProgramLauncher, RefusesNamesOutsideTheFolderAndFilesThatCannotRun) {
    const QString folder = px::testing::makeTempDir(QStringLiteral("programs"));
    const QString report = px::testing::makeTempDir(QStringLiteral("report")) + QStringLiteral("/started");
    QDir(folder).mkdir(QStringLiteral("sub"));
    writeProbe(folder + QStringLiteral("/sub"), QStringLiteral("Tuner"), report);
    writeProbe(folder, QStringLiteral("NotExecutable"), report, false);

    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("sub/Tuner"),
                                QStringLiteral("../programs/sub/Tuner"), QStringLiteral("Missing"),
                                QStringLiteral("NotExecutable"), QStringLiteral("sub")}) {
        EXPECT_FALSE(startProgram(folder, name)) << name.toStdString();
    }
    EXPECT_FALSE(startProgram(QString(), QStringLiteral("Tuner")));
    // A probe that had run would have written this report; sub/Tuner is executable, so only the
    // name checks keep it from starting.
    EXPECT_FALSE(QFile::exists(report));
}
