#include "platform/hid/hidraw_backend.h"
#include "platform/hid/stop_signal.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

using namespace px::hid;

namespace {

// A hidraw node delivers one report per read(), like a packet socket: the
// handle's read path is exercised over a socket pair.
struct NodePair {
    NodePair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0); }
    ~NodePair() {
        if (fds[1] >= 0) close(fds[1]);
    }
    void send(std::vector<std::uint8_t> report) { ASSERT_EQ(::write(fds[1], report.data(), report.size()), static_cast<ssize_t>(report.size())); }
    void hangUp() {
        close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

TopLevelCollection vendorCollection() {
    TopLevelCollection c;
    c.usagePage = 0xFFA0;
    c.usage = 1;
    c.usesReportIds = true;
    c.inputReportIds = {7, 8};
    c.inputReportLength = 8;
    return c;
}

}  // namespace

TEST(HidrawHandle, ReadsOnlyReportsOfItsCollection) {
    NodePair node;
    auto handle = makeHidrawHandle(node.fds[0], vendorCollection());
    StopSignal stop;
    node.send({1, 0x01, 0x00, 0x00});  // the mouse collection's report
    node.send({8, 2, 3, 0, 0, 0, 0, 0});
    std::uint8_t buf[8] = {};
    const ReadResult r = handle->read(buf, stop.fd());
    ASSERT_EQ(r.status, ReadStatus::Report);
    EXPECT_EQ(r.length, 8u);
    EXPECT_EQ(buf[0], 8);
    EXPECT_EQ(buf[2], 3);
}

TEST(HidrawHandle, StopEndsAWaitingReadAtOnce) {
    NodePair node;
    auto handle = makeHidrawHandle(node.fds[0], vendorCollection());
    StopSignal stop;
    std::uint8_t buf[8] = {};
    ReadResult r;
    std::thread reader([&] { r = handle->read(buf, stop.fd()); });
    stop.set();
    reader.join();
    EXPECT_EQ(r.status, ReadStatus::Stopped);
    // A set signal ends every later read before it waits, even with a report queued.
    node.send({7, 1, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(handle->read(buf, stop.fd()).status, ReadStatus::Stopped);
}

TEST(HidrawHandle, GoneNodeIsDisconnected) {
    NodePair node;
    auto handle = makeHidrawHandle(node.fds[0], vendorCollection());
    StopSignal stop;
    node.hangUp();
    std::uint8_t buf[8] = {};
    EXPECT_EQ(handle->read(buf, stop.fd()).status, ReadStatus::Disconnected);
}

TEST(HidrawHandle, FeatureRequestsReportTheSystemError) {
    NodePair node;
    auto handle = makeHidrawHandle(node.fds[0], vendorCollection());
    // A socket knows no hidraw ioctls: the error comes back as it is.
    std::vector<std::uint8_t> report(16, 0);
    report[0] = 2;
    report[5] = 0x55;
    EXPECT_EQ(handle->setFeature(report), ENOTTY);
    EXPECT_EQ(handle->getFeature(report), ENOTTY);
    EXPECT_EQ(report[5], 0x55);  // unchanged after the failed read
    EXPECT_EQ(handle->setFeature({}), EINVAL);
}

TEST(HidrawBackend, OpenOfAMissingNodeFails) {
    HidrawBackend backend(SysfsHidTree("/nonexistent-sys", "/nonexistent-dev"));
    EXPECT_TRUE(backend.enumerate().empty());
    int error = 0;
    EXPECT_EQ(backend.open("/nonexistent-dev/hidraw0", &error), nullptr);
    EXPECT_EQ(error, ENOENT);
}
