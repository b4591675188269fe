#include "platform/ipc/single_instance.h"

#include "platform/ipc/program_launcher.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/window_messages.h"
#include "platform/ipc/tests/peer_process.h"
#include "testing/login_folder_scene.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include <vector>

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

// Two starts of one program by one user, from environments that differ as
// a desktop session's and a shell's do: one takes the lock, the others are
// refused, and a window of one is found from the others. Before, a start
// with XDG_RUNTIME_DIR and one without each took a lock of their own and
// both ran. This test uses the user's own folder, as the programs do; its
// names are its own, and it removes what it made there.
TEST(SingleInstance, OneInstancePerUserWhateverTheEnvironmentOfEachStart) {
    const QString id = QString::number(::getpid());
    const QString lockName = QStringLiteral("EnvironmentTest-") + id;
    const QString windowClass = QStringLiteral("EnvironmentTestWindow-") + id;
    const QString xdg = px::testing::makeTempDir(QStringLiteral("xdg"));
    const QString home = px::testing::makeTempDir(QStringLiteral("home"));
    const QString handled = px::testing::makeTempDir(QStringLiteral("handled"));
    std::vector<QProcessEnvironment> environments;
    for (int i = 0; i < 3; ++i) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QString::fromLatin1(kRuntimeVariable));
        environments.push_back(env);
    }
    environments[0].insert(QStringLiteral("XDG_RUNTIME_DIR"), xdg);  // a desktop session's
    environments[1].remove(QStringLiteral("XDG_RUNTIME_DIR"));       // a shell's, elsewhere
    environments[1].insert(QStringLiteral("HOME"), home);
    environments[1].insert(QStringLiteral("XDG_CACHE_HOME"), home);
    environments[2].remove(QStringLiteral("XDG_RUNTIME_DIR"));       // a service's
    environments[2].remove(QStringLiteral("HOME"));
    environments[2].remove(QStringLiteral("XDG_CACHE_HOME"));

    const QByteArray savedVariable = qgetenv(kRuntimeVariable);
    qunsetenv(kRuntimeVariable);
    const QString folder = runtimeFolder();
    qputenv(kRuntimeVariable, savedVariable);
    ASSERT_FALSE(folder.isEmpty());
    struct Cleanup {
        QString folder, lockName, windowClass;
        ~Cleanup() {
            QFile::remove(folder + QLatin1Char('/') + lockName + QStringLiteral(".lock"));
            QFile::remove(folder + QLatin1Char('/') + windowClass);
        }
    } cleanup{folder, lockName, windowClass};

    for (std::size_t first = 0; first < environments.size(); ++first) {
        SCOPED_TRACE(first);
        PeerProcess holder;
        ASSERT_EQ(holder.start({QStringLiteral("lock"), lockName}, environments[first]), QStringLiteral("ready"));
        for (std::size_t other = 0; other < environments.size(); ++other) {
            PeerProcess second;
            EXPECT_EQ(second.start({QStringLiteral("lock"), lockName}, environments[other]), QStringLiteral("refused")) << other;
        }
    }

    PeerProcess window;
    ASSERT_EQ(window.start({QStringLiteral("window"), windowClass, handled}, environments[1]), QStringLiteral("ready"));
    qunsetenv(kRuntimeVariable);
    const bool found = findWindow(windowClass);
    qputenv(kRuntimeVariable, savedVariable);
    EXPECT_TRUE(found);
}

// The system's /run/user/<uid> is there for a program started after the
// user's first login and missing for one started before it or after the
// last logout. Whichever of the two starts first, the other is refused the
// lock and finds the first one's window. Before, each took the lock in the
// folder it saw at its start, and both ran.
TEST(SingleInstance, OneInstancePerUserOnEitherSideOfALogin) {
    using px::testing::SystemRuntimeFolder;
    const QString cache = px::testing::makeTempDir(QStringLiteral("cache"));
    const QStringList present = px::testing::loginFolderScene(SystemRuntimeFolder::Present, cache);
    const QStringList absent = px::testing::loginFolderScene(SystemRuntimeFolder::Absent, cache);
    if (present.isEmpty() || absent.isEmpty()) GTEST_SKIP() << "no mount namespace of this user can be made here";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QString::fromLatin1(kRuntimeVariable));
    const QString handled = px::testing::makeTempDir(QStringLiteral("handled"));

    struct Order {
        const char* what;
        QStringList first, second;
    };
    const Order orders[] = {{"logged in first", present, absent}, {"logged in second", absent, present}};
    for (const Order& order : orders) {
        SCOPED_TRACE(order.what);
        PeerProcess holder;
        ASSERT_EQ(holder.start({QStringLiteral("lock"), QStringLiteral("TPX740MonMain")}, env, order.first), QStringLiteral("ready"));
        PeerProcess second;
        EXPECT_EQ(second.start({QStringLiteral("lock"), QStringLiteral("TPX740MonMain")}, env, order.second), QStringLiteral("refused"));

        PeerProcess window;
        ASSERT_EQ(window.start({QStringLiteral("window"), QStringLiteral("TPX740CfgMain"), handled}, env, order.first),
                  QStringLiteral("ready"));
        PeerProcess finder;
        EXPECT_EQ(finder.start({QStringLiteral("find"), QStringLiteral("TPX740CfgMain")}, env, order.second), QStringLiteral("found"));
    }
}

TEST(SingleInstance, NamesThatCouldLeaveTheRuntimeFolderAreRefused) {
    for (const QString& name : {QString(), QStringLiteral("../TPX740CfgMain"), QStringLiteral("a/b")}) {
        SingleInstance lock(name);
        EXPECT_FALSE(lock.tryAcquire()) << name.toStdString();
    }
}
