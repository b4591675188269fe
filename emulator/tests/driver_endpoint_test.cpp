// The emulated filter driver, reached through the driver channel's emulated
// backend as Sentry reaches it.
#include "emulator/server/driver_endpoint.h"
#include "emulator/server/driver_log.h"
#include "platform/driver/emulated_channel.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>

using namespace px;

// The endpoint and the channel share one folder, through which requests reach the endpoint; the
// endpoint answers only for the names it was given and logs every request, served or not.
TEST(DriverEndpoint, TakesRequestsForItsNamesAndLogsEveryRequest) {
    const QString folder = px::testing::makeTempDir(QStringLiteral("driver"));
    emulator::DriverEndpoint endpoint(folder, {QStringLiteral("velmar00001")});
    QString error;
    ASSERT_TRUE(endpoint.start(&error)) << error.toStdString();
    driver::EmulatedChannel channel(folder);

    std::vector<std::uint8_t> level{7, 0};
    EXPECT_EQ(channel.deviceIoControl(QStringLiteral("velmar00001"), 0x8000800C, level), 0u);
    // For this code the buffer comes back unchanged, with result 0.
    EXPECT_EQ(level, (std::vector<std::uint8_t>{7, 0}));
    // Names compare without case, as the system's device names do.
    std::vector<std::uint8_t> unit(238, 0xAB);
    EXPECT_EQ(channel.deviceIoControl(QStringLiteral("VELMAR00001"), 0x80008004, unit), 0u);
    std::vector<std::uint8_t> other{1, 0};
    // An unserved name gets kErrorNotReady but still appears in the log, as its third line.
    EXPECT_EQ(channel.deviceIoControl(QStringLiteral("another"), 0x8000800C, other), driver::kErrorNotReady);

    const auto log = emulator::readDriverLog(folder + QStringLiteral("/driver.log"));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].deviceName, QStringLiteral("velmar00001"));
    EXPECT_EQ(log[0].code, 0x8000800Cu);
    EXPECT_EQ(log[0].result, 0u);
    EXPECT_EQ(log[0].bytes, level);
    EXPECT_EQ(log[1].code, 0x80008004u);
    EXPECT_EQ(log[1].bytes, unit);
    // Each log line keeps the name, code, result, bytes and a time in microseconds, and times do
    // not decrease from line to line.
    EXPECT_LE(log[0].timeUs, log[1].timeUs);
    EXPECT_EQ(log[2].deviceName, QStringLiteral("another"));
    EXPECT_EQ(log[2].result, driver::kErrorNotReady);

    endpoint.stop();
    // After stop, even a served name gets kErrorNotReady.
    EXPECT_EQ(channel.deviceIoControl(QStringLiteral("velmar00001"), 0x8000800C, level), driver::kErrorNotReady);
}

TEST(DriverLog, LinesSurviveTheTripAndBrokenOnesAreSkipped) {
    const emulator::DriverLogLine line{1700000000123456, QStringLiteral("velmar00001"), 0x80008004, 0, {0x74, 0x5a}};
    const auto back = emulator::parseDriverLogLine(emulator::formatDriverLogLine(line));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->timeUs, line.timeUs);
    EXPECT_EQ(back->code, line.code);
    EXPECT_EQ(back->bytes, line.bytes);
    // A line holds time, name, code in hex, result and bytes in hex, separated by spaces. Parsing
    // rejects an empty line, one missing a field, a time that is not a number and a code that is
    // not hex.
    EXPECT_EQ(emulator::formatDriverLogLine(line), QStringLiteral("1700000000123456 velmar00001 80008004 0 745a"));
    for (const char* broken : {"", "1 name 80008004 0", "x name 80008004 0 -", "1 name zz 0 -"})
        EXPECT_FALSE(emulator::parseDriverLogLine(QString::fromLatin1(broken))) << broken;
}
