/*
 * Runs the emulator program and checks that EmulatedNotifier turns its device leaving and arriving
 * into signals. Events records each interfaceRemoved or interfaceArrived signal as "-id" or "+id",
 * using the first hardware id. Each test spins the event loop until the log reaches the expected
 * length, then compares the order of the entries.
 */
#include "platform/devnotify/emulated_notifier.h"

#include "emulator/process/emulator_process.h"

#include <gtest/gtest.h>

using px::devnotify::EmulatedNotifier;
using px::testing::EmulatorProcess;
using px::testing::processEventsUntil;

namespace {

struct Events {
    explicit Events(EmulatedNotifier& n) {
        // The second signal argument is ignored, and entries are appended in the order the signals
        // arrive.
        QObject::connect(&n, &EmulatedNotifier::interfaceArrived, [this](const QStringList& ids, const QString&) { log << "+" + ids.first(); });
        QObject::connect(&n, &EmulatedNotifier::interfaceRemoved, [this](const QStringList& ids, const QString&) { log << "-" + ids.first(); });
    }
    QStringList log;
};

const QString kId = "HID\\VID_1209&PID_0001&REV_0100&MI_00";

}  // namespace

// The emulator starts plugged, so the first thing announced is a removal.
TEST(EmulatedNotifier, PlugAndUnplugAreAnnounced) {
    EmulatorProcess e;
    ASSERT_TRUE(e.start());
    EmulatedNotifier notifier(e.folder());
    Events events(notifier);
    ASSERT_TRUE(notifier.isConnected());
    ASSERT_EQ(e.control("unplug"), "ok");
    // Waiting after each command ensures the removal is logged before the plug is sent.
    ASSERT_TRUE(processEventsUntil([&] { return events.log.size() == 1; }));
    ASSERT_EQ(e.control("plug"), "ok");
    ASSERT_TRUE(processEventsUntil([&] { return events.log.size() == 2; }));
    EXPECT_EQ(events.log, (QStringList{"-" + kId, "+" + kId}));
}

TEST(EmulatedNotifier, AnEmulatorThatEndsOrStartsLaterIsFollowed) {
    const QString folder = px::testing::makeTempDir("emulator");
    // The notifier is built before any emulator serves the folder, so it starts disconnected and
    // must notice the later start by itself.
    EmulatedNotifier notifier(folder, nullptr, std::chrono::milliseconds(20));
    Events events(notifier);
    EXPECT_FALSE(notifier.isConnected());
    {
        EmulatorProcess e(folder);
        ASSERT_TRUE(e.start());
        // The emulator starting on the folder shows up as an arrival.
        ASSERT_TRUE(processEventsUntil([&] { return events.log.size() == 1; }));
        EXPECT_EQ(e.terminate(), 0);
        // The process ending is announced as a removal, with no unplug command sent.
        ASSERT_TRUE(processEventsUntil([&] { return events.log.size() == 2; }));
    }
    EXPECT_EQ(events.log, (QStringList{"+" + kId, "-" + kId}));
}
