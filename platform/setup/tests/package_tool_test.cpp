#include "platform/setup/package_tool.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>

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

}  // namespace
}  // namespace px::setup
