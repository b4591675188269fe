#include "platform/setup/package_tool.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>

#include <signal.h>

#include <cerrno>

namespace px::setup {
namespace {

TEST(PackageToolRun, RunsTheToolInItsFolderWithTheParameterLineSplit) {
    const QString folder = px::testing::makeTempDir(QStringLiteral("package"));
    PackageToolRun run;
    EXPECT_EQ(run.run(QStringLiteral("/bin/sh"), QStringLiteral("-c \"pwd > where; echo $# > count\" x /i a.inf"), folder),
              PackageToolRun::End::Finished);
    QFile where(folder + QStringLiteral("/where"));
    ASSERT_TRUE(where.open(QIODevice::ReadOnly));
    EXPECT_EQ(where.readAll().trimmed(), folder.toLocal8Bit());
    QFile count(folder + QStringLiteral("/count"));
    ASSERT_TRUE(count.open(QIODevice::ReadOnly));
    EXPECT_EQ(count.readAll().trimmed(), QByteArray("2"));
    EXPECT_EQ(run.exitCode(), 0);
}

TEST(PackageToolRun, AMissingToolIsNotStarted) {
    PackageToolRun run;
    EXPECT_EQ(run.run(px::testing::makeTempDir() + QStringLiteral("/DIFxCmd.exe"), QStringLiteral("/i a.inf"), px::testing::makeTempDir()),
              PackageToolRun::End::NotStarted);
}

TEST(PackageToolRun, KeepsTheEventLoopRunningAndATooLongRunCanBeAbandoned) {
    PackageToolRun run;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Events are handled while the tool runs; the user gives up later.
        if (++ticks == 5) run.abandon();
    });
    QObject::connect(&run, &PackageToolRun::started, [&] { tick.start(10); });
    EXPECT_EQ(run.run(QStringLiteral("/bin/sleep"), QStringLiteral("600"), px::testing::makeTempDir()), PackageToolRun::End::Abandoned);
    EXPECT_EQ(ticks, 5);
    EXPECT_FALSE(run.isRunning());
}

pid_t pidIn(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? static_cast<pid_t>(f.readAll().trimmed().toInt()) : 0;
}

bool processIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// A tool that starts a child and never ends, whether or not they heed
// SIGTERM: giving it up ends both, and neither is left even as a zombie.
TEST(PackageToolRun, GivingUpEndsTheToolAndEverythingItStarted) {
    struct Case {
        const char* what;
        const char* script;
    } const cases[] = {
        {"tool and child end on SIGTERM", "sleep 600 & echo $! > child; echo $$ > tool; while :; do sleep 1; done"},
        {"tool and child ignore SIGTERM",
         "trap '' TERM; sh -c 'while :; do sleep 1; done' & echo $! > child; echo $$ > tool; while :; do sleep 1; done"},
    };
    for (const Case& c : cases) {
        const QString folder = px::testing::makeTempDir(QStringLiteral("package"));
        PackageToolRun run;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (pidIn(folder + QStringLiteral("/child")) > 0 && pidIn(folder + QStringLiteral("/tool")) > 0) run.abandon();
        });
        QObject::connect(&run, &PackageToolRun::started, [&] { user.start(10); });
        EXPECT_EQ(run.run(QStringLiteral("/bin/sh"), QStringLiteral("-c \"%1\"").arg(QString::fromLatin1(c.script)), folder),
                  PackageToolRun::End::Abandoned)
            << c.what;
        const pid_t tool = pidIn(folder + QStringLiteral("/tool"));
        const pid_t child = pidIn(folder + QStringLiteral("/child"));
        ASSERT_GT(tool, 0) << c.what;
        ASSERT_GT(child, 0) << c.what;
        EXPECT_TRUE(processIsGone(tool)) << c.what;
        EXPECT_TRUE(processIsGone(child)) << c.what;
    }
}

TEST(PackageToolRun, WhatAToolThatEndedLeftRunningEndsWithTheRun) {
    const QString folder = px::testing::makeTempDir(QStringLiteral("package"));
    PackageToolRun run;
    EXPECT_EQ(run.run(QStringLiteral("/bin/sh"), QStringLiteral("-c \"sleep 600 & echo $! > child; exit 3\""), folder),
              PackageToolRun::End::Finished);
    EXPECT_EQ(run.exitCode(), 3);
    const pid_t child = pidIn(folder + QStringLiteral("/child"));
    ASSERT_GT(child, 0);
    EXPECT_TRUE(processIsGone(child));
}

}  // namespace
}  // namespace px::setup
