#include "platform/ipc/single_instance.h"

#include "platform/ipc/program_launcher.h"
#include "platform/ipc/tests/peer_process.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <sys/types.h>

using namespace px::ipc;
using px::ipc::testing::eventually;
using px::ipc::testing::PeerProcess;

TEST(SingleInstance, ASecondInstanceIsRefusedWhileTheFirstLivesAndAllowedAfterItDied) {
    PeerProcess first;
    ASSERT_EQ(first.start({QStringLiteral("lock"), QStringLiteral("TPX740CfgMain")}), QStringLiteral("ready"));

    SingleInstance second(QStringLiteral("TPX740CfgMain"));
    EXPECT_FALSE(second.tryAcquire());
    // Another name is another mutex.
    SingleInstance other(QStringLiteral("TPX740MonMain"));
    EXPECT_TRUE(other.tryAcquire());

    first.stop();  // killed, as a crash would end it
    EXPECT_TRUE(second.tryAcquire());
    EXPECT_TRUE(second.isHeld());

    // Now this process holds it: a new instance is refused until we let go.
    PeerProcess third;
    EXPECT_EQ(third.start({QStringLiteral("lock"), QStringLiteral("TPX740CfgMain")}), QStringLiteral("refused"));
    second.release();
    PeerProcess fourth;
    EXPECT_EQ(fourth.start({QStringLiteral("lock"), QStringLiteral("TPX740CfgMain")}), QStringLiteral("ready"));
}

TEST(SingleInstance, TwoHoldersInOneProcessExcludeEachOther) {
    auto a = std::make_unique<SingleInstance>(QStringLiteral("TPX740MonMain"));
    SingleInstance b(QStringLiteral("TPX740MonMain"));
    ASSERT_TRUE(a->tryAcquire());
    EXPECT_FALSE(b.tryAcquire());
    a.reset();  // the destructor releases
    EXPECT_TRUE(b.tryAcquire());
}

TEST(SingleInstance, AProgramStartedByTheHolderDoesNotInheritTheLock) {
    // Tuner holds its lock and starts Sentry; when Tuner ends, its lock must
    // end with it even though Sentry runs on.
    const QString folder = px::testing::makeTempDir(QStringLiteral("child"));
    const QString pidFile = folder + QStringLiteral("/pid");
    QFile script(folder + QStringLiteral("/linger"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 30\n").arg(pidFile).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    auto holder = std::make_unique<SingleInstance>(QStringLiteral("TPX740CfgMain"));
    ASSERT_TRUE(holder->tryAcquire());
    ASSERT_TRUE(startProgram(folder, QStringLiteral("linger")));
    ASSERT_TRUE(eventually([&] { return QFile(pidFile).size() > 0; }));
    holder.reset();

    SingleInstance next(QStringLiteral("TPX740CfgMain"));
    EXPECT_TRUE(next.tryAcquire());

    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const pid_t child = static_cast<pid_t>(pid.readAll().trimmed().toLongLong());
    ASSERT_GT(child, 0);
    ::kill(child, SIGKILL);
}

TEST(SingleInstance, NamesThatCouldLeaveTheRuntimeFolderAreRefused) {
    for (const QString& name : {QString(), QStringLiteral("../TPX740CfgMain"), QStringLiteral("a/b")}) {
        SingleInstance lock(name);
        EXPECT_FALSE(lock.tryAcquire()) << name.toStdString();
    }
}
