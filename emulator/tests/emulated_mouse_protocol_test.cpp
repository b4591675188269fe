// The configurator's side of the protocol against the emulator process, as
// the programs run it with PX740_EMULATION set.
#include "core/device/device_protocol.h"
#include "emulator/log_line.h"
#include "emulator/process/emulator_process.h"
#include "platform/hid/emulated_backend.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cerrno>

using namespace px;
using px::testing::EmulatorProcess;
using px::testing::processEventsUntil;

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

namespace {

// The configurator's view of the emulated mouse: the shipped include list,
// the command collection, no real pauses.
class EmulatedMouse : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emulator.start());
        DeviceUsagePair = kMouseCommandCollection;
        setDeviceSleeper([](std::chrono::milliseconds) {});
        probe.UsageAndPage = DeviceUsagePair;
    }
    void TearDown() override {
        setDeviceSleeper(nullptr);
        DeviceUsagePair = {};
    }

    EmulatorProcess emulator;
    hid::EmulatedBackend backend{emulator.folder()};
    TkoHIDData hid{backend, TkoHIDData::readIncludeList(px::testing::programDir() + "/config.ini")};
    THIDDataParam probe;
};

}  // namespace

TEST_F(EmulatedMouse, NestedSessionsAndBadAnswersThroughTheProtocol) {
    const std::vector<std::uint8_t> table = {3, 2, 1, 4, 4, 1, 8, 8, 1, 16, 16};
    std::array<std::uint8_t, 32> cpi{};
    std::copy(table.begin(), table.end(), cpi.begin());

    // The configurator's session, the monitor's inside it, one close too many.
    ASSERT_EQ(DeviceWriteSession(hid, 0, 0), 0);
    ASSERT_EQ(DeviceWriteBlock32(hid, cpi, device_map::kCpiTableMode1), 0);
    ASSERT_EQ(DeviceWriteSession(hid, 0, 0), 0);
    EXPECT_TRUE(emulator.control("status").contains("session=2 "));
    int level = -1;
    ASSERT_EQ(DeviceReadCurrentCpiIndex(hid, level), 0);
    EXPECT_EQ(level, 2);
    ASSERT_EQ(DeviceWriteSession(hid, 1, 0), 0);
    EXPECT_TRUE(emulator.control("status").contains("session=1 "));
    ASSERT_EQ(DeviceWriteSession(hid, 1, 0), 0);
    ASSERT_EQ(DeviceWriteSession(hid, 1, 0), 0);
    EXPECT_TRUE(emulator.control("status").contains("session=0 extra-closes=1 "));

    // A garbled answer is taken as it comes (the header is not checked):
    // what the bytes mean is for the caller to judge. The next clean answer
    // is the memory again.
    ASSERT_EQ(emulator.control("garble 1"), "ok");
    std::array<std::uint8_t, 32> back{};
    EXPECT_EQ(DeviceReadBlock32(hid, back, device_map::kCpiTableMode1), 0);
    EXPECT_EQ(back[0], static_cast<std::uint8_t>(~cpi[0]));
    ASSERT_EQ(DeviceReadBlock32(hid, back, device_map::kCpiTableMode1), 0);
    EXPECT_EQ(back, cpi);

    // A failed request is returned as it is, and a write sequence learns of it.
    ASSERT_EQ(emulator.control("fail 1"), "ok");
    EXPECT_EQ(DeviceWriteByte(hid, 1, device_map::kSelector), EIO);
    EXPECT_EQ(emulator.control("dump 64 1"), "ok 00");
    // Refused by the mouse: a block that leaves its memory.
    const std::uint8_t two[] = {1, 2};
    EXPECT_EQ(DeviceWriteData(hid, two, 4607), EPIPE);
}

TEST_F(EmulatedMouse, ReaderAcrossUnplugAndReplugWithTheMemoryKept) {
    const std::uint8_t light[6] = {9, 8, 7, 6, 5, 4};
    ASSERT_EQ(DeviceWriteLedConfig(hid, light, device_map::kLedConfigMode1), 0);

    QStringList gone;
    std::vector<std::vector<std::uint8_t>> reports;
    bool onMainThread = true;
    const auto mainThread = QCoreApplication::instance()->thread();
    hid.setSleeper([](std::chrono::milliseconds) {});
    hid.OnData = [&](const QString&, const QString&, std::uint8_t id, const std::uint8_t* data, std::uint16_t size) {
        std::vector<std::uint8_t> r{id};
        r.insert(r.end(), data, data + size);
        reports.push_back(std::move(r));
        onMainThread = onMainThread && QThread::currentThread() == mainThread;
    };
    hid.OnDeviceNotConnected = [&](const QString& id, const QString&) {
        gone << id;
        onMainThread = onMainThread && QThread::currentThread() == mainThread;
    };
    hid.HidStopRead();
    hid.HidFindAndReadDevice(DeviceUsagePair, "*");
    ASSERT_EQ(hid.runningReaders(), 1);

    // A report proves the reader is in its loop; the next read is under way
    // when the mouse goes.
    ASSERT_TRUE(emulator.control("mode").startsWith("ok"));
    ASSERT_TRUE(processEventsUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports[0], (std::vector<std::uint8_t>{8, 1, 1, 0, 0, 0, 0, 0}));
    ASSERT_EQ(DeviceWriteSession(hid, 0, 0), 0);  // left open: it dies with the mouse
    ASSERT_EQ(emulator.control("unplug"), "ok");
    ASSERT_TRUE(processEventsUntil([&] { return hid.runningReaders() == 0 && gone.size() == 1; }));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(gone, QStringList{"HID\\VID_1209&PID_0001&REV_0100&MI_00"});
    EXPECT_FALSE(hid.IsDeviceExist(probe));
    std::uint8_t selector = 0x77;
    EXPECT_EQ(DeviceReadByte(hid, selector, device_map::kSelector), ENODEV);
    EXPECT_EQ(selector, 0x77);

    // Plugged in again: what was written and what the mouse did itself are kept.
    ASSERT_EQ(emulator.control("plug"), "ok");
    ASSERT_TRUE(hid.IsDeviceExist(probe));
    std::vector<std::uint8_t> back(6, 0);
    ASSERT_EQ(DeviceReadData(hid, back, device_map::kLedConfigMode1), 0);
    EXPECT_EQ(back, std::vector<std::uint8_t>(std::begin(light), std::end(light)));
    ASSERT_EQ(DeviceReadByte(hid, selector, device_map::kSelector), 0);
    EXPECT_EQ(selector, 1);
    EXPECT_TRUE(emulator.control("status").contains("session=0 "));

    // Reading starts over and delivers again.
    hid.HidStopRead();
    hid.HidFindAndReadDevice(DeviceUsagePair, "*");
    ASSERT_TRUE(emulator.control("press 2").startsWith("ok"));
    ASSERT_TRUE(processEventsUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports[1], (std::vector<std::uint8_t>{7, 0x04, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(gone.size(), 1);
}
