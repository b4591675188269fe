// The real backend against a folder of the test's own in place of /dev, and
// the messages of the emulated backend.
#include "platform/driver/device_node_channel.h"
#include "platform/driver/driver_wire.h"
#include "platform/driver/emulated_channel.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>

using namespace px::driver;

// 0x8000 << 16 gives 0x80000000 and 0x2001 << 2 gives 0x8004, so the code is 0x80008004; function
// 0x2003 gives 0x800C instead.
TEST(DriverChannel, CodesFollowTheStandardFormula) {
    EXPECT_EQ(ctlCode(0x8000, 0x2001, 0, 0), 0x80008004u);
    EXPECT_EQ(ctlCode(0x8000, 0x2003, 0, 0), 0x8000800Cu);
}

// Each name is tried against a temporary folder that holds one plain file; every failure must
// leave the buffer as it was.
TEST(DeviceNodeChannel, AnAbsentOrUnusableDeviceIsNotReadyAndTheBufferStays) {
    const QString folder = px::testing::makeTempDir(QStringLiteral("dev"));
    QFile plain(folder + QStringLiteral("/plainfile"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    DeviceNodeChannel channel(folder);
    std::vector<std::uint8_t> buffer{7, 0};
    struct Case {
        const char* name;
        std::uint32_t result;
    } cases[] = {
        {"velmar00001", kErrorNotReady},  // no such device
        {"../dev/plainfile", kErrorNotReady},  // not a plain name: never opened
        {"", kErrorNotReady},
        {"..", kErrorNotReady},
        {"plainfile", static_cast<std::uint32_t>(ENOTTY)},  // opened, but no driver behind it
    };
    // The same buffer is reused, so a case that wrote into it would also fail the checks of every
    // later case.
    for (const auto& c : cases) {
        EXPECT_EQ(channel.deviceIoControl(QString::fromLatin1(c.name), 0x8000800C, buffer), c.result) << c.name;
        EXPECT_EQ(buffer, (std::vector<std::uint8_t>{7, 0})) << c.name;
    }
}

// An empty folder has no driver socket, so the connection fails and the request reads as an absent
// device.
TEST(EmulatedChannel, WithoutAnEmulatorTheDeviceIsNotReady) {
    EmulatedChannel channel(px::testing::makeTempDir(QStringLiteral("no-emulator")));
    std::vector<std::uint8_t> buffer(238, 1);
    EXPECT_EQ(channel.deviceIoControl(QStringLiteral("velmar00001"), 0x80008004, buffer), kErrorNotReady);
}

TEST(DriverWire, RequestsAndRepliesSurviveTheTripAndTruncatedOnesAreRefused) {
    const wire::Request request{QStringLiteral("velmar00001"), 0x8000800C, {7, 0}};
    const auto bytes = wire::encodeRequest(request);
    const auto back = wire::decodeRequest(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->deviceName, request.deviceName);
    EXPECT_EQ(back->code, request.code);
    EXPECT_EQ(back->buffer, request.buffer);
    // Every prefix shorter than the header, the 11-byte name and the code (17 bytes) must be
    // refused; exactly 17 bytes would decode with an empty buffer.
    for (std::size_t cut = 0; cut < 2 + 11 + 4; ++cut)
        EXPECT_FALSE(wire::decodeRequest(std::span(bytes).first(cut))) << cut;

    const auto reply = wire::encodeReply({0, {1, 2, 3}});
    ASSERT_TRUE(wire::decodeReply(reply));
    EXPECT_EQ(wire::decodeReply(reply)->buffer, (std::vector<std::uint8_t>{1, 2, 3}));
    // Four bytes is one short of the kind byte plus the result.
    EXPECT_FALSE(wire::decodeReply(std::span(reply).first(4)));
    // A nonzero result survives decoding; 21 is the value of kErrorNotReady.
    EXPECT_EQ(wire::decodeReply(wire::encodeReply({21, {1, 2}}))->result, 21u);
}
