// What each input report of the mouse asks Sentry to do.
#include "sentry/mouse/input_reports.h"

#include <gtest/gtest.h>

#include <vector>

using namespace px;
using Kind = InputReportAction::Kind;

// Checks the decoder against a table of report shapes, each giving a report id, its data bytes and
// the one action expected.
TEST(InputReports, EveryReportShapeGivesItsAction) {
    // One row: a label printed on failure, the report id, the data bytes and the expected action.
    struct Case {
        const char* what;
        std::uint8_t id;
        std::vector<std::uint8_t> data;
        // Written as {} in a row, this is Kind::None with value 0, the decoder's answer for a
        // report that asks for nothing.
        InputReportAction action;
    } cases[] = {
        {"one button: bit 0", 7, {0x01, 0, 0, 0, 0, 0, 0}, {Kind::KeyIndex, 0}},
        {"one button: bit 9", 7, {0, 0x02, 0, 0, 0, 0, 0}, {Kind::KeyIndex, 9}},
        {"bit 21 switches to mode 0", 7, {0, 0, 0x20, 0, 0, 0, 0}, {Kind::KeyIndex, 21}},
        {"bit 22 switches to mode 1", 7, {0, 0, 0x40, 0, 0, 0, 0}, {Kind::KeyIndex, 22}},
        {"bit 23, the last one", 7, {0, 0, 0x80, 0, 0, 0, 0}, {Kind::KeyIndex, 23}},
        {"all released", 7, {0, 0, 0, 0, 0, 0, 0}, {}},
        {"two buttons", 7, {0x03, 0, 0, 0, 0, 0, 0}, {}},
        {"two buttons in different bytes", 7, {0x01, 0, 0x20, 0, 0, 0, 0}, {}},
        {"bytes 3 to 6 are not read", 7, {0x04, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {Kind::KeyIndex, 2}},
        {"level 5", 8, {2, 5, 0, 0, 0, 0, 0}, {Kind::CpiLevel, 5}},
        {"level 255", 8, {2, 255, 0, 0, 0, 0, 0}, {Kind::CpiLevel, 255}},
        {"mode 0", 8, {1, 0, 0, 0, 0, 0, 0}, {Kind::ModeSwitch, kModeSwitchTo0}},
        {"mode 1", 8, {1, 1, 9, 9, 9, 9, 9}, {Kind::ModeSwitch, kModeSwitchTo1}},
        {"mode 2 does not exist", 8, {1, 2, 0, 0, 0, 0, 0}, {}},
        {"unknown kind", 8, {3, 1, 0, 0, 0, 0, 0}, {}},
        {"kind 0", 8, {0, 1, 0, 0, 0, 0, 0}, {}},
        {"another report id", 9, {2, 5, 0, 0, 0, 0, 0}, {}},
        {"report 7 short", 7, {0x01, 0, 0, 0, 0, 0}, {}},
        {"report 7 long", 7, {0x01, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"report 8 with 6 bytes", 8, {2, 5, 0, 0, 0, 0}, {}},
        {"report 8 with 8 bytes", 8, {2, 5, 0, 0, 0, 0, 0, 0}, {}},
        {"report 8 with 1 byte", 8, {2}, {}},
        {"empty report", 8, {}, {}},
    };
    // Each vector converts to the decoder's span, so lengths from 0 to 8 reach its size check as
    // written, and the label names the failing row.
    for (const auto& c : cases) EXPECT_EQ(DecodeInputReport(c.id, c.data), c.action) << c.what;
}
