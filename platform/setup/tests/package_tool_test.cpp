#include "platform/setup/package_tool.h"

#include "testing/event_loop.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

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

// The sleeps whose time starts with `marker` (each test's own), by pid; the
// shells that started them carry it too, in `others`.
struct Marked {
    std::set<pid_t> sleeps;
    std::set<pid_t> others;
};

Marked processesMarked(const QString& marker) {
    Marked found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = static_cast<pid_t>(name.toInt(&isPid));
        if (!isPid) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(name));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (!args.join(' ').contains(marker.toLatin1())) continue;
        const bool isSleep = args.size() >= 2 && args[0].endsWith("sleep") && args[1].startsWith(marker.toLatin1());
        (isSleep ? found.sleeps : found.others).insert(pid);
    }
    return found;
}

// Ends whatever a failed case left, so that no test leaves a process behind.
void killMarked(const QString& marker) {
    const Marked left = processesMarked(marker);
    for (const std::set<pid_t>* pids : {&left.sleeps, &left.others})
        for (const pid_t pid : *pids) ::kill(pid, SIGKILL);
}

// A tool may start processes in sessions and groups of their own, or leave
// them to be adopted: none of them outlives the run, whether the tool is
// given up or ends by itself, and none of them is left even as a zombie.
TEST(PackageToolRun, NothingTheToolStartedOutlivesTheRunWhateverSessionItWentTo) {
    struct Case {
        const char* what;
        const char* script;  // @ is the marker; each sleep's time starts with it
        int sleeps;          // how many run at once
        bool givenUp;
    } const cases[] = {
        {"a child in a session of its own, the tool given up", "setsid sleep @1 & sleep @2 & sleep @3\n", 3, true},
        {"a new session's own children", "setsid sh -c 'sleep @1 & sleep @2; :' & sleep @3\n", 3, true},
        {"orphans that ignore SIGTERM, in a new session",
         "trap '' TERM\nsetsid sh -c '(sleep @1 &); sleep @2; :' &\n(sleep @3 &)\nsleep @4\n", 4, true},
        {"a tool that ended, leaving a new session and an orphan",
         "setsid sleep @1 &\n(sleep @2 &)\nwhile [ ! -e go ]; do sleep 0.01; done\nexit 0\n", 2, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A time no other process sleeps: 600.<this test's pid><case>.
        const QString marker = QStringLiteral("600.%1%2").arg(::getpid()).arg(++index);
        const QString folder = px::testing::makeTempDir(QStringLiteral("package"));
        QFile script(folder + QStringLiteral("/tool.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QString::fromLatin1(c.script).replace(QLatin1Char('@'), marker).toLatin1());
        script.close();

        PackageToolRun run;
        std::set<pid_t> seen;
        bool allRan = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            const Marked now = processesMarked(marker);
            seen.insert(now.sleeps.begin(), now.sleeps.end());
            seen.insert(now.others.begin(), now.others.end());
            if (allRan || static_cast<int>(now.sleeps.size()) != c.sleeps) return;
            // All of them run: the user gives up, or the tool may end.
            allRan = true;
            if (c.givenUp)
                run.abandon();
            else
                QFile(folder + QStringLiteral("/go")).open(QIODevice::WriteOnly);
        });
        QObject::connect(&run, &PackageToolRun::started, [&] { user.start(10); });
        const PackageToolRun::End end = run.run(QStringLiteral("/bin/sh"), QStringLiteral("tool.sh"), folder);
        user.stop();
        EXPECT_EQ(end, c.givenUp ? PackageToolRun::End::Abandoned : PackageToolRun::End::Finished);
        EXPECT_TRUE(allRan);
        if (!c.givenUp) {
            EXPECT_EQ(run.exitCode(), 0);
        }
        const Marked left = processesMarked(marker);
        EXPECT_TRUE(left.sleeps.empty() && left.others.empty())
            << left.sleeps.size() << " sleeps and " << left.others.size() << " others left";
        for (const pid_t pid : seen) EXPECT_TRUE(processIsGone(pid)) << "pid " << pid;
        killMarked(marker);
    }
}

// The tool gets the standard descriptors and none of this program's others,
// not even one a child would inherit.
// The tool starts as a program started anew: with the standard descriptors
// alone, and with no signal ignored that this program ignores (a broken
// pipe) or handles.
TEST(PackageToolRun, TheToolGetsOnlyTheStandardDescriptorsAndTheSignalsOfANewProgram) {
    const QString marker = QStringLiteral("600.%1").arg(::getpid());
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 3);
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);
    PackageToolRun run;
    QStringList open;
    QByteArray ignored;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        const std::set<pid_t> sleeps = processesMarked(marker).sleeps;
        if (sleeps.size() != 1) return;
        open = QDir(QStringLiteral("/proc/%1/fd").arg(*sleeps.begin())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
        QFile status(QStringLiteral("/proc/%1/status").arg(*sleeps.begin()));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("SigIgn:")) ignored = line.mid(7).trimmed();
        run.abandon();
    });
    QObject::connect(&run, &PackageToolRun::started, [&] { user.start(10); });
    EXPECT_EQ(run.run(QStringLiteral("/bin/sleep"), marker, px::testing::makeTempDir()), PackageToolRun::End::Abandoned);
    ::close(inheritable);
    ::sigaction(SIGPIPE, &before, nullptr);
    open.sort();
    EXPECT_EQ(open, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    bool read = false;
    const qulonglong mask = ignored.toULongLong(&read, 16);
    ASSERT_TRUE(read) << ignored.constData();
    EXPECT_EQ(mask & (1ULL << (SIGPIPE - 1)), 0u) << "SIGPIPE stays ignored in the tool";
}

// Orphans of this program's own children come to this program's ancestors,
// not to the run: a process a child from before the run leaves behind (in a
// subshell that ends) is not the tool's, whenever it started, and outlives
// the run, whether the tool ends by itself or is given up.
TEST(PackageToolRun, WhatThisProgramsOwnChildrenLeftIsNotTheTools) {
    struct Case {
        const char* what;
        bool startedDuringTheRun;
        bool givenUp;
    } const cases[] = {
        {"left before the run, the tool ends", false, false},
        {"left during the run, the tool ends", true, false},
        {"left during the run, the tool given up", true, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString marker = QStringLiteral("600.%1%2").arg(::getpid()).arg(++index);
        const QString folder = px::testing::makeTempDir(QStringLiteral("package"));
        // A child of this program from before the run: on `leave` it starts a
        // sleep in a subshell that ends, then waits to be ended.
        QProcess kept;
        kept.setWorkingDirectory(folder);
        kept.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("while [ ! -e leave ]; do sleep 0.01; done; (sleep %1 &); exec sleep 600").arg(marker)});
        ASSERT_TRUE(kept.waitForStarted());
        const auto leaveTheSleep = [&] {
            QFile(folder + QStringLiteral("/leave")).open(QIODevice::WriteOnly);
            return px::testing::processEventsUntil([&] { return processesMarked(marker).sleeps.size() == 1; }, 20000);
        };
        if (!c.startedDuringTheRun) {
            ASSERT_TRUE(leaveTheSleep());
        }

        PackageToolRun run;
        bool left = !c.startedDuringTheRun;
        QObject::connect(&run, &PackageToolRun::started, [&] {
            if (c.startedDuringTheRun) left = leaveTheSleep();
            if (c.givenUp)
                run.abandon();
            else
                QFile(folder + QStringLiteral("/go")).open(QIODevice::WriteOnly);
        });
        const PackageToolRun::End end =
            run.run(QStringLiteral("/bin/sh"), QStringLiteral("-c \"while [ ! -e go ]; do sleep 0.01; done\""), folder);
        EXPECT_EQ(end, c.givenUp ? PackageToolRun::End::Abandoned : PackageToolRun::End::Finished);
        EXPECT_TRUE(left);
        const std::set<pid_t> sleeps = processesMarked(marker).sleeps;
        EXPECT_EQ(sleeps.size(), 1u) << "the kept child's sleep was ended with the tool";
        for (const pid_t pid : sleeps) ::kill(pid, SIGKILL);
        kept.kill();
        kept.waitForFinished();
    }
}

}  // namespace
}  // namespace px::setup
