/*
 * Tests how the tuner reaches the monitor program: ShowOrStartMonitor either brings a running
 * SentryStandIn forward, starts the program from the given folder, or reports NotStarted when
 * makeProgramFolder(false) gave it none to start. SendSettingsAppliedToMonitor and
 * PostProfileSwitchToMonitor fail without a running monitor, and with one they deliver messages
 * that carry their parameters.
 */
#include "tuner/apply/monitor_link.h"

#include "emulator/process/emulator_process.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

using namespace px;
using namespace px::testing;

TEST(MonitorLink, ARunningSentryIsOnlyBroughtForward) {
    const QString folder = makeProgramFolder(true);
    SentryStandIn sentry;
    ASSERT_TRUE(sentry.listening);
    EXPECT_EQ(ShowOrStartMonitor(folder), MonitorStart::Activated);
    QCoreApplication::processEvents();
    EXPECT_EQ(sentry.activations, 1);
    EXPECT_TRUE(sentryStartedIn(folder).isEmpty());
}

TEST(MonitorLink, SentryIsStartedFromTunersFolderInThatFolder) {
    const QString folder = makeProgramFolder(true);
    EXPECT_EQ(ShowOrStartMonitor(folder), MonitorStart::Started);
    // Processes events for up to 10000 ms until the started program is seen; it must run with the
    // program folder's canonical path as its folder.
    ASSERT_TRUE(px::testing::processEventsUntil([&] { return !sentryStartedIn(folder).isEmpty(); }, 10000));
    EXPECT_EQ(sentryStartedIn(folder), QDir(folder).canonicalPath());
}

TEST(MonitorLink, AMissingSentryIsNotAnError) {
    const QString folder = makeProgramFolder(false);
    EXPECT_EQ(ShowOrStartMonitor(folder), MonitorStart::NotStarted);
    EXPECT_EQ(SendSettingsAppliedToMonitor(), ipc::SendResult::NoWindow);
    EXPECT_FALSE(PostProfileSwitchToMonitor(2));
}

TEST(MonitorLink, MessagesCarryTheirParameters) {
    SentryStandIn sentry;
    EXPECT_EQ(SendSettingsAppliedToMonitor(), ipc::SendResult::Handled);
    EXPECT_TRUE(PostProfileSwitchToMonitor(4));
    QCoreApplication::processEvents();
    // The sent message carries (0, 0), the posted profile switch (1, 4); the posted one arrives
    // only after processEvents.
    EXPECT_EQ(sentry.received, (std::vector<ipc::Message>{{ipc::WM_SETTINGS_APPLIED, 0, 0}, {ipc::WM_SETTINGS_APPLIED, 1, 4}}));
}
