// The Tuner program itself, started as the user starts it, against the
// emulator process (no screen needed: Qt's offscreen platform).
#include "emulator/process/emulator_process.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <signal.h>

using namespace px;
using namespace px::testing;
using px::testing::processEventsUntil;

namespace {

const QString kTunerClass = QStringLiteral("TPX740CfgMain");

class TunerProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(emulator.start()); }
    void TearDown() override {
        for (QProcess* p : {&first, &second}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(5000);
        }
    }

    void startTuner(QProcess& process) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PX740_EMULATION"), emulator.folder());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(programDir() + QStringLiteral("/Tuner"), QStringList());
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    // Waits for the process to end while this process's windows answer.
    static bool endsWithin(QProcess& process, int ms) {
        return processEventsUntil([&] { return process.state() == QProcess::NotRunning; }, ms);
    }

    px::testing::EmulatorProcess emulator;
    // Whatever Sentry there is in the program folder stays unstarted: this
    // one answers for it.
    SentryStandIn sentry;
    QProcess first;
    QProcess second;
};

}  // namespace

TEST_F(TunerProgram, RunsOnceBringsSentryForwardAndEndsWhenSentrySaysSo) {
    ASSERT_TRUE(sentry.listening);
    startTuner(first);
    ASSERT_TRUE(processEventsUntil([&] { return sentry.activations > 0; }, 30000));
    EXPECT_TRUE(ipc::findWindow(kTunerClass));

    // A second Tuner ends at once; the first runs on.
    startTuner(second);
    ASSERT_TRUE(endsWithin(second, 15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(sentry.activations, 1);

    EXPECT_TRUE(ipc::postMessage(kTunerClass, {ipc::WM_MONITOR_EXIT, 0, 0}));
    ASSERT_TRUE(endsWithin(first, 15000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(TunerProgram, WithoutTheMouseItShowsItsDialogStartsNothingAndEnds) {
    ASSERT_TRUE(emulator.control(QStringLiteral("unplug")).startsWith(QStringLiteral("ok")));
    startTuner(first);
    // The window answers while its dialog waits for the user.
    ASSERT_TRUE(processEventsUntil([&] { return ipc::findWindow(kTunerClass); }, 30000));
    // A message answered comes through its event loop, after anything the
    // start-up queued there: bringing Sentry forward waits for Sentry's
    // answer, so it would have been counted by then.
    EXPECT_EQ(ipc::sendMessage(kTunerClass, {ipc::WM_RELOAD_CURRENT_PROFILE, 0, 0}), ipc::SendResult::Handled);
    EXPECT_EQ(sentry.activations, 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    EXPECT_TRUE(ipc::postMessage(kTunerClass, {ipc::WM_MONITOR_EXIT, 0, 0}));
    ASSERT_TRUE(endsWithin(first, 15000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(sentry.activations, 0);
}

TEST_F(TunerProgram, ATerminationSignalEndsItCleanly) {
    startTuner(first);
    ASSERT_TRUE(processEventsUntil([&] { return sentry.activations > 0; }, 30000));
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(endsWithin(first, 15000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(ipc::findWindow(kTunerClass));
}
