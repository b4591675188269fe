/*
 * Exercises the in-memory backend. Tests plug interfaces paired with a LoopbackDevice, open
 * handles by path, push input reports to every open handle, unplug, and set per-path open errors.
 * Feature requests on a handle are passed to the device's handleSetFeature and handleGetFeature
 * overrides, whose return value comes back as the error code. EchoDevice keeps what it saw so the
 * tests can compare it.
 */
#include "platform/hid/loopback_backend.h"
#include "platform/hid/stop_signal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using namespace px::hid;

namespace {

// Echoes feature reports back and counts them.
class EchoDevice : public LoopbackDevice {
public:
    // Keeps a copy of the last report, counts calls and returns failWith, which is 0 for success.
    int handleSetFeature(std::span<const std::uint8_t> report) override {
        last.assign(report.begin(), report.end());
        ++sets;
        return failWith;
    }
    int handleGetFeature(std::span<std::uint8_t> report) override {
        // Starts at index 1 so byte 0, the report id, stays as the caller set it. With 16 bytes
        // this makes report[15] equal to 15.
        for (std::size_t i = 1; i < report.size(); ++i) report[i] = static_cast<std::uint8_t>(i);
        return failWith;
    }
    std::vector<std::uint8_t> last;
    int sets = 0;
    int failWith = 0;
};

HidInterfaceInfo info(const QString& path) {
    HidInterfaceInfo i;
    i.path = path;
    i.hardwareIds = {"HID\\VID_1209&PID_0001"};
    i.usagePage = 0xFFA0;
    i.usage = 1;
    // 8 bytes, matching the length of the input reports the tests send.
    i.inputReportLength = 8;
    i.featureReportLength = 16;
    return i;
}

}  // namespace

TEST(LoopbackBackend, EveryOpenHandleGetsEveryReport) {
    LoopbackBackend backend;
    backend.plug(info("a"), std::make_shared<EchoDevice>());
    auto h1 = backend.open("a", nullptr);
    auto h2 = backend.open("a", nullptr);
    ASSERT_TRUE(h1 && h2);
    EXPECT_EQ(backend.openHandles("a"), 2);
    const std::uint8_t report[] = {8, 2, 4, 0, 0, 0, 0, 0};
    // One send reaches every open handle, so both handles read the same 8 bytes.
    backend.sendInput("a", report);
    StopSignal stop;
    for (auto* h : {h1.get(), h2.get()}) {
        std::uint8_t buf[8] = {};
        const auto r = h->read(buf, stop.fd());
        ASSERT_EQ(r.status, ReadStatus::Report);
        EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 8), std::vector<std::uint8_t>(report, report + 8));
    }
    // Dropping a handle closes it, and the count falls from 2 to 1.
    h1.reset();
    EXPECT_EQ(backend.openHandles("a"), 1);
}

TEST(LoopbackBackend, UnplugDeliversQueuedReportsThenDisconnects) {
    LoopbackBackend backend;
    backend.plug(info("a"), std::make_shared<EchoDevice>());
    auto h = backend.open("a", nullptr);
    const std::uint8_t report[] = {7, 1, 0, 0, 0, 0, 0, 0};
    backend.sendInput("a", report);
    // The report queued before the unplug is still read first; only after it does a read report
    // Disconnected.
    backend.unplug("a");
    StopSignal stop;
    std::uint8_t buf[8] = {};
    EXPECT_EQ(h->read(buf, stop.fd()).status, ReadStatus::Report);
    EXPECT_EQ(h->read(buf, stop.fd()).status, ReadStatus::Disconnected);
    std::vector<std::uint8_t> feature(16, 0);
    feature[0] = 2;
    EXPECT_EQ(h->setFeature(feature), ENODEV);
    EXPECT_EQ(h->getFeature(feature), ENODEV);
    EXPECT_TRUE(backend.enumerate().empty());
    int error = 0;
    EXPECT_EQ(backend.open("a", &error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

// The reader thread may already be waiting when unplug runs. join returns only once that read has
// ended, with Disconnected.
TEST(LoopbackBackend, UnplugWakesAWaitingReader) {
    LoopbackBackend backend;
    backend.plug(info("a"), std::make_shared<EchoDevice>());
    auto h = backend.open("a", nullptr);
    StopSignal stop;
    ReadResult r;
    std::thread reader([&] {
        std::uint8_t buf[8];
        r = h->read(buf, stop.fd());
    });
    backend.unplug("a");
    reader.join();
    EXPECT_EQ(r.status, ReadStatus::Disconnected);
}

TEST(LoopbackBackend, FeatureReportsReachTheDeviceAndFailuresLeaveTheBuffer) {
    LoopbackBackend backend;
    auto device = std::make_shared<EchoDevice>();
    backend.plug(info("a"), device);
    auto h = backend.open("a", nullptr);
    std::vector<std::uint8_t> report(16, 0xEE);
    report[0] = 2;
    EXPECT_EQ(h->setFeature(report), 0);
    EXPECT_EQ(device->last, report);
    // After a successful get, byte 0 still holds id 2 and the device has filled the rest.
    EXPECT_EQ(h->getFeature(report), 0);
    EXPECT_EQ(report[0], 2);
    EXPECT_EQ(report[15], 15);

    device->failWith = EIO;
    std::vector<std::uint8_t> kept(16, 0x77);
    kept[0] = 2;
    // A failed get leaves the caller's buffer untouched, so byte 1 keeps 0x77.
    EXPECT_EQ(h->getFeature(kept), EIO);
    EXPECT_EQ(kept[1], 0x77);
}

TEST(LoopbackBackend, OpenErrorIsReported) {
    LoopbackBackend backend;
    backend.plug(info("a"), std::make_shared<EchoDevice>());
    backend.setOpenError("a", EACCES);
    int error = 0;
    EXPECT_EQ(backend.open("a", &error), nullptr);
    EXPECT_EQ(error, EACCES);
    // An open error does not remove the interface from the listing.
    EXPECT_EQ(backend.enumerate().size(), 1u);  // still listed, as a node without access rights
}
