/*
 * Checks that formatLogLine writes a log line as time in microseconds, client, direction, kind,
 * report id, outcome and lowercase hex bytes, and that parseLogLine reads it back or returns
 * nothing.
 */
#include "emulator/log_line.h"

#include <gtest/gtest.h>

using namespace px::emulator;

TEST(LogLine, FormatsAndParsesBack) {
    LogLine l;
    l.timeUs = 1718000000123456;
    l.client = 3;
    l.toDevice = true;
    l.reportId = 2;
    l.outcome = Outcome::Refused;
    l.bytes = {2, 6, 0, 0, 0xFA};
    const QString text = formatLogLine(l);
    // "in" is written for toDevice.
    EXPECT_EQ(text, "1718000000123456 3 in feature 2 refused 02060000fa");
    const auto back = parseLogLine(text + "\n");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->timeUs, l.timeUs);
    EXPECT_EQ(back->client, 3);
    EXPECT_TRUE(back->toDevice);
    EXPECT_FALSE(back->input);
    EXPECT_EQ(back->outcome, Outcome::Refused);
    EXPECT_EQ(back->bytes, l.bytes);

    // "-" stands for no bytes, and "out" means not toDevice.
    const auto failed = parseLogLine("5 1 out feature 3 failed -");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->bytes.empty());
    EXPECT_FALSE(failed->toDevice);
}

TEST(LogLine, MalformedLinesAreSkipped) {
    // Each line breaks one field: missing bytes, non-numeric time, unknown direction, report id
    // above a byte, unknown outcome, odd or non-hex digits, or unknown kind.
    for (const char* text : {"", "1 2 in feature 2 ok", "x 1 in feature 2 ok 00", "1 1 sideways feature 2 ok 00",
                             "1 1 in feature 300 ok 00", "1 1 in feature 2 fine 00", "1 1 in feature 2 ok 0", "1 1 in feature 2 ok zz",
                             "1 1 in thing 2 ok 00"})
        EXPECT_FALSE(parseLogLine(text)) << text;
}
