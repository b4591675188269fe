// Sentry as the user runs it: the program, the emulator process and the
// Tuner that Sentry starts, each a process of its own, in the test's own
// HOME and runtime folder. What reached the mouse and the filter driver is
// read from the emulator's logs.
#include "sentry/tests/sentry_process.h"

#include "core/store/data_module.h"
#include "emulator/server/driver_log.h"
#include "sentry/driver/ko_std_command.h"
#include "platform/ipc/runtime_folder.h"
#include "testing/login_folder_scene.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sys/types.h>
#include <unistd.h>

using namespace px;
using namespace px::testing;

namespace {

const QString kShown = QStringLiteral("tray icon shown");
const QString kHidden = QStringLiteral("tray icon hidden");
const QString kTuner = QStringLiteral("TPX740CfgMain");

class SentryProgram : public ::testing::Test {
protected:
    std::vector<emulator::DriverLogLine> driverLog(std::uint32_t code) const {
        std::vector<emulator::DriverLogLine> out;
        for (auto& l : emulator::readDriverLog(emulatorProcess.folder() + QStringLiteral("/driver.log")))
            if (l.code == code) out.push_back(l);
        return out;
    }
    void control(const QString& command) { ASSERT_TRUE(emulatorProcess.control(command).startsWith(QStringLiteral("ok"))) << command.toStdString(); }
    static void settle(int ms) { processEventsUntil([] { return false; }, ms); }

    px::testing::EmulatorProcess emulatorProcess;
    SentryProcess sentry;
};

// The processes of `program` running against the emulator of `folder` (the
// ones this test's programs started themselves).
std::vector<pid_t> processesOf(const QString& program, const QString& folder) {
    std::vector<pid_t> pids;
    const QByteArray marker = QByteArray("PX740_EMULATION=") + folder.toLocal8Bit();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != QFileInfo(program).canonicalFilePath()) continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker)) pids.push_back(pid);
    }
    return pids;
}

std::uint16_t needApply(const emulator::DriverLogLine& l) { return static_cast<std::uint16_t>(l.bytes.at(2) | (l.bytes.at(3) << 8)); }

}  // namespace

TEST_F(SentryProgram, ASecondSentryEndsAtOnceAndTheFirstRunsOn) {
    ASSERT_TRUE(emulatorProcess.start());
    ASSERT_TRUE(sentry.start(emulatorProcess.folder()));
    ASSERT_TRUE(sentry.waitForLine(kShown));
    SentryProcess second;
    ASSERT_TRUE(second.start(emulatorProcess.folder()));
    ASSERT_TRUE(second.waitForEnd());
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_TRUE(second.lines().isEmpty());  // it created nothing and said nothing
    EXPECT_EQ(sentry.process().state(), QProcess::Running);
    EXPECT_FALSE(ipc::findWindow(kTuner));  // starting with the mouse starts no Tuner
}

// One Sentry started while the system keeps the user's /run/user folder,
// another started while it does not (before the first login, after the last
// logout), in either order: the second ends at once, the first runs on.
TEST_F(SentryProgram, ASecondSentryEndsOnEitherSideOfALogin) {
    using px::testing::SystemRuntimeFolder;
    const QString cache = makeTempDir(QStringLiteral("cache"));
    const QStringList present = loginFolderScene(SystemRuntimeFolder::Present, cache);
    const QStringList absent = loginFolderScene(SystemRuntimeFolder::Absent, cache);
    if (present.isEmpty() || absent.isEmpty()) GTEST_SKIP() << "no mount namespace of this user can be made here";
    ASSERT_TRUE(emulatorProcess.start());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PX740_EMULATION"), emulatorProcess.folder());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QString::fromLatin1(ipc::kRuntimeVariable));
    struct Order {
        const char* what;
        QStringList first, second;
    };
    for (const Order& order : {Order{"logged in first", present, absent}, Order{"logged in second", absent, present}}) {
        SCOPED_TRACE(order.what);
        SentryProcess first;
        ASSERT_TRUE(first.startIn(env, 20000, order.first));
        ASSERT_TRUE(first.waitForLine(kShown));
        SentryProcess second;
        ASSERT_TRUE(second.startIn(env, 20000, order.second));
        ASSERT_TRUE(second.waitForEnd());
        EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process().exitCode(), 0);
        EXPECT_TRUE(second.lines().isEmpty()) << second.log().toStdString();
        EXPECT_EQ(first.process().state(), QProcess::Running);
        first.terminate();
        ASSERT_TRUE(first.waitForEnd());
    }
}

TEST_F(SentryProgram, PlugChangesShowTheIconAndStartTunerUnplugEndsItAndTheEndStopsTheDriver) {
    ASSERT_TRUE(emulatorProcess.start({QStringLiteral("--unplugged")}));
    ASSERT_TRUE(sentry.start(emulatorProcess.folder()));
    ASSERT_TRUE(sentry.waitForLine(kHidden));
    settle(300);
    EXPECT_FALSE(ipc::findWindow(kTuner));

    // Five quick plug changes lead to one check after the last.
    for (const char* c : {"plug", "unplug", "plug", "unplug", "plug"}) {
        control(QString::fromLatin1(c));
        settle(60);
    }
    QElapsedTimer sinceLastPlug;
    sinceLastPlug.start();
    ASSERT_TRUE(sentry.waitForLine(kShown));
    std::printf("icon shown %lld ms after the last plug change\n", static_cast<long long>(sinceLastPlug.elapsed()));
    ASSERT_TRUE(processEventsUntil([&] { return ipc::findWindow(kTuner); }, 30000));
    settle(500);
    EXPECT_EQ(sentry.count(kShown), 1);
    EXPECT_EQ(sentry.count(kHidden), 1);

    // The mouse goes: the icon is hidden and Tuner ends.
    control(QStringLiteral("unplug"));
    ASSERT_TRUE(sentry.waitForLine(kHidden, 2));
    ASSERT_TRUE(processEventsUntil([&] { return !ipc::findWindow(kTuner); }, 15000));

    // Ended by the session: the driver's last request is the record with
    // NeedApplyNewCPI 0, the same record otherwise.
    sentry.terminate();
    ASSERT_TRUE(sentry.waitForEnd());
    EXPECT_EQ(sentry.process().exitCode(), 0);
    const auto log = emulator::readDriverLog(emulatorProcess.folder() + QStringLiteral("/driver.log"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back().code, IOCTL_SET_CPI_UNIT);
    EXPECT_EQ(needApply(log.back()), 0);
    const auto& before = log[log.size() - 2];
    ASSERT_EQ(before.code, IOCTL_SET_CPI_UNIT);
    EXPECT_EQ(needApply(before), 1);
    auto expected = before.bytes;
    expected[2] = 0;
    EXPECT_EQ(log.back().bytes, expected);
}

TEST_F(SentryProgram, ModeAndLevelChangesOnTheMouseAreFollowed) {
    ASSERT_TRUE(emulatorProcess.start());
    ASSERT_TRUE(sentry.start(emulatorProcess.folder()));
    ASSERT_TRUE(sentry.waitForLine(kShown));
    ASSERT_EQ(TDM().profileGroupIndex(), 0);

    // The mode button: the new mode is stored, the record refilled and sent.
    const std::size_t unitsBefore = driverLog(IOCTL_SET_CPI_UNIT).size();
    control(QStringLiteral("mode"));
    ASSERT_TRUE(processEventsUntil([&] { return TDM().profileGroupIndex() == 1; }, 10000));
    ASSERT_TRUE(processEventsUntil([&] { return driverLog(IOCTL_SET_CPI_UNIT).size() > unitsBefore; }, 10000));

    // Garbled reports of the wrong length: nothing reaches the driver.
    for (const char* garbled : {"08", "0802", "08020500000000", "0702", "070100000000"}) control(QStringLiteral("input ") + QString::fromLatin1(garbled));
    settle(400);
    EXPECT_TRUE(driverLog(IOCTL_SET_CURRENT_CPI).empty());
    EXPECT_EQ(TDM().profileGroupIndex(), 1);

    // The CPI button: the level the mouse reports reaches the driver.
    const QString answer = emulatorProcess.control(QStringLiteral("cpi"));
    ASSERT_TRUE(answer.startsWith(QStringLiteral("ok 0802"))) << answer.toStdString();
    const std::uint8_t level = static_cast<std::uint8_t>(answer.mid(7, 2).toUInt(nullptr, 16));
    ASSERT_TRUE(processEventsUntil([&] { return !driverLog(IOCTL_SET_CURRENT_CPI).empty(); }, 10000));
    const auto sent = driverLog(IOCTL_SET_CURRENT_CPI);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, (std::vector<std::uint8_t>{level, 0}));
    EXPECT_EQ(sent[0].result, 0u);
    EXPECT_EQ(sentry.process().state(), QProcess::Running);
}

// Sentry reads the current level inside a write session of its own. The
// mouse unplugged and plugged back at once as any report of that session
// reaches it: the power cycle ended the session, so the rest of it reaches
// nothing (no read outside a session, no close the new mouse never opened)
// and the driver gets level 0, as when the mouse goes there. The reload
// after that reads the mouse that came back.
TEST_F(SentryProgram, AMousePluggedBackInsideItsLevelReadGetsNothingOfThatSession) {
    ASSERT_TRUE(emulatorProcess.start());
    // Tuner's window as Sentry sees it, so that the checks after the plug
    // changes bring it forward instead of starting one.
    ipc::Endpoint tuner(kTuner);
    int tunerBroughtForward = 0;
    tuner.setActivateHandler([&] { ++tunerBroughtForward; });
    ASSERT_TRUE(tuner.listen());
    ASSERT_TRUE(sentry.start(emulatorProcess.folder()));
    ASSERT_TRUE(sentry.waitForLine(kShown));
    ASSERT_TRUE(processEventsUntil([&] { return !driverLog(IOCTL_SET_CPI_UNIT).empty(); }, 10000));
    const auto status = [&] { return emulatorProcess.control(QStringLiteral("status")); };
    const auto level = [](const emulator::DriverLogLine& l) { return l.bytes.at(16) | (l.bytes.at(17) << 8); };
    const auto reload = [&] {
        const std::size_t units = driverLog(IOCTL_SET_CPI_UNIT).size();
        EXPECT_EQ(ipc::sendMessage(QStringLiteral("TPX740MonMain"), {ipc::WM_SETTINGS_APPLIED, 0, 0}), ipc::SendResult::Handled);
        const auto sent = driverLog(IOCTL_SET_CPI_UNIT);
        EXPECT_EQ(sent.size(), units + 1);
        return sent.empty() ? -1 : level(sent.back());
    };
    ASSERT_EQ(reload(), 1);  // a new mouse: the defaults' second level
    ASSERT_TRUE(status().contains(QStringLiteral("session=0 extra-closes=0"))) << status().toStdString();

    // The session's reports: the opening, the selector read (header and
    // answer), the table read (the same), the close.
    for (int at = 2; at <= 6; ++at) {
        SCOPED_TRACE("plugged back as report " + std::to_string(at) + " of the session comes");
        const int broughtForward = tunerBroughtForward;
        control(QStringLiteral("replug %1").arg(at));
        EXPECT_EQ(reload(), at == 6 ? 1 : 0);
        EXPECT_TRUE(status().contains(QStringLiteral("plugged=1 session=0 extra-closes=0"))) << status().toStdString();
        // The check after the plug change finds the mouse again (and brings
        // Tuner forward).
        ASSERT_TRUE(processEventsUntil([&] { return tunerBroughtForward > broughtForward; }, 10000));
        EXPECT_EQ(reload(), 1);
        EXPECT_TRUE(status().contains(QStringLiteral("session=0 extra-closes=0"))) << status().toStdString();
    }
}

TEST_F(SentryProgram, WithoutTheDriverSentryRunsAsUsual) {
    ASSERT_TRUE(emulatorProcess.start({QStringLiteral("--no-driver")}));
    ASSERT_TRUE(sentry.start(emulatorProcess.folder()));
    ASSERT_TRUE(sentry.waitForLine(kShown));
    control(QStringLiteral("cpi"));
    ASSERT_TRUE(processEventsUntil([&] { return !driverLog(IOCTL_SET_CURRENT_CPI).empty(); }, 10000));
    for (const auto& l : emulator::readDriverLog(emulatorProcess.folder() + QStringLiteral("/driver.log")))
        EXPECT_EQ(l.result, driver::kErrorNotReady);
    control(QStringLiteral("unplug"));
    ASSERT_TRUE(sentry.waitForLine(kHidden));
    sentry.terminate();
    ASSERT_TRUE(sentry.waitForEnd());
    EXPECT_EQ(sentry.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sentry.process().exitCode(), 0);
}

TEST_F(SentryProgram, TunerStartsTheRealSentryWhichOutlivesIt) {
    ASSERT_TRUE(emulatorProcess.start());
    QProcess tuner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PX740_EMULATION"), emulatorProcess.folder());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    tuner.setProcessEnvironment(env);
    tuner.start(programDir() + QStringLiteral("/Tuner"), QStringList());
    ASSERT_TRUE(tuner.waitForStarted(10000));
    ASSERT_TRUE(processEventsUntil([] { return ipc::findWindow(QStringLiteral("TPX740MonMain")); }, 30000));
    // Sentry found the mouse at its start and sent the record to the driver.
    ASSERT_TRUE(processEventsUntil([&] { return !driverLog(IOCTL_SET_CPI_UNIT).empty(); }, 10000));
    const auto sentries = processesOf(programDir() + QStringLiteral("/Sentry"), emulatorProcess.folder());
    ASSERT_EQ(sentries.size(), 1u);

    EXPECT_TRUE(ipc::postMessage(kTuner, {ipc::WM_MONITOR_EXIT, 0, 0}));
    ASSERT_TRUE(processEventsUntil([&] { return tuner.state() == QProcess::NotRunning; }, 15000));
    settle(300);
    EXPECT_TRUE(ipc::findWindow(QStringLiteral("TPX740MonMain")));  // Sentry stays in the tray

    ::kill(sentries[0], SIGTERM);
    ASSERT_TRUE(processEventsUntil([] { return !ipc::findWindow(QStringLiteral("TPX740MonMain")); }, 15000));
    ASSERT_TRUE(processEventsUntil([&] { return needApply(driverLog(IOCTL_SET_CPI_UNIT).back()) == 0; }, 10000));
}

// The program that started Sentry may end and take the read end of Sentry's
// standard error with it (Tuner started from a terminal or a test, then
// closed): Sentry's next debug line must not end it.
TEST_F(SentryProgram, AStandardErrorWithNoReaderDoesNotEndIt) {
    ASSERT_TRUE(emulatorProcess.start({QStringLiteral("--unplugged")}));
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);  // nobody will ever read what Sentry writes
    const int writeEnd = ends[1];
    sentry.process().setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDERR_FILENO); });
    ASSERT_TRUE(sentry.start(emulatorProcess.folder()));
    ::close(writeEnd);
    ASSERT_TRUE(processEventsUntil([] { return ipc::findWindow(QStringLiteral("TPX740MonMain")); }, 20000));
    control(QStringLiteral("plug"));  // "tray icon shown" goes to the broken pipe
    ASSERT_TRUE(processEventsUntil([&] { return !driverLog(IOCTL_SET_CPI_UNIT).empty(); }, 20000));
    settle(500);
    EXPECT_EQ(sentry.process().state(), QProcess::Running);
    EXPECT_TRUE(ipc::findWindow(QStringLiteral("TPX740MonMain")));
}

// An emulation folder reached through a link (as another user's would be):
// Sentry says why on its standard error and runs as without a mouse, even
// though an emulator serves the folder behind the link.
TEST_F(SentryProgram, AnEmulationFolderThatCannotBeTrustedIsSaidAndNotUsed) {
    ASSERT_TRUE(emulatorProcess.start());
    const QString link = makeTempDir(QStringLiteral("links")) + QStringLiteral("/emulation");
    ASSERT_TRUE(QFile::link(emulatorProcess.folder(), link));
    ASSERT_TRUE(sentry.start(link));
    ASSERT_TRUE(processEventsUntil([&] {
        const QStringList lines = sentry.lines();
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(link); });
    }, 20000)) << sentry.lines().join('\n').toStdString();
    ASSERT_TRUE(sentry.waitForLine(kHidden));
    control(QStringLiteral("cpi"));
    settle(500);
    EXPECT_EQ(sentry.count(kShown), 0);
    EXPECT_TRUE(emulator::readDriverLog(emulatorProcess.folder() + QStringLiteral("/driver.log")).empty());
    EXPECT_FALSE(ipc::findWindow(kTuner));
    EXPECT_EQ(sentry.process().state(), QProcess::Running);
}
