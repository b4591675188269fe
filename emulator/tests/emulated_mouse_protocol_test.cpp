// The configurator's side of the protocol against the emulator process, as
// the programs run it with PX740_EMULATION set.
#include "core/device_protocol.h"
#include "emulator/log_line.h"
#include "emulator/tests/emulator_process.h"
#include "platform/hid/emulated_backend.h"

#include <gtest/gtest.h>

using namespace px;
using px::emulator::testing::EmulatorProcess;

TEST(EmulatedMouseProtocol, ApplyLikeSequenceReachesTheEmulatorInOrder) {
    EmulatorProcess e;
    ASSERT_TRUE(e.start());
    hid::EmulatedBackend backend(e.folder());
    TkoHIDData hid(backend, TkoHIDData::readIncludeList(px::testing::programDir() + "/config.ini"));
    DeviceUsagePair = kMouseCommandCollection;
    setDeviceSleeper([](std::chrono::milliseconds) {});

    THIDDataParam probe;
    probe.UsageAndPage = DeviceUsagePair;
    ASSERT_TRUE(hid.IsDeviceExist(probe));

    ASSERT_EQ(DeviceWriteSession(hid, 0, 0), 0);
    int level = -1;
    ASSERT_EQ(DeviceReadCurrentCpiIndex(hid, level), 0);
    EXPECT_EQ(level, 1);  // a new mouse: the defaults' second level
    const std::uint8_t light[6] = {0, 255, 255, 2, 1, 0};
    ASSERT_EQ(DeviceWriteLedConfig(hid, light, device_map::kLedConfigMode2), 0);
    ASSERT_EQ(DeviceWriteByte(hid, 1, device_map::kSelector), 0);
    ASSERT_EQ(DeviceApplySettings(hid, 1, 0), 0);
    ASSERT_EQ(DeviceWriteSession(hid, 1, 0), 0);
    EXPECT_TRUE(e.control("status").contains("session=0 extra-closes=0 applies=1 last-apply=0100"));
    EXPECT_EQ(e.control("dump 4481 6"), "ok 00ffff020100");

    // What went in, in order: session, two reads (header, answer each),
    // light, selector, apply, session.
    std::vector<std::pair<bool, std::uint8_t>> seen;  // (to the mouse, command byte)
    for (const auto& l : emulator::readLog(e.folder() + "/emulator.log")) {
        ASSERT_EQ(l.outcome, emulator::Outcome::Ok);
        seen.emplace_back(l.toDevice, l.bytes.at(1));
    }
    const std::vector<std::pair<bool, std::uint8_t>> expected = {
        {true, 6}, {true, 3}, {false, 3}, {true, 3}, {false, 3}, {true, 2}, {true, 2}, {true, 1}, {true, 6}};
    EXPECT_EQ(seen, expected);

    // The mouse goes away in the middle of a sequence: the next command fails.
    ASSERT_EQ(e.control("unplug"), "ok");
    EXPECT_NE(DeviceWriteSession(hid, 0, 0), 0);
    EXPECT_FALSE(hid.IsDeviceExist(probe));
    setDeviceSleeper(nullptr);
    DeviceUsagePair = {};
}
