/*
 * Tests the emulated mouse's device model by handing it feature reports laid out as the host lays
 * them out, then checking its answers, memory, counters and flags. The helpers build those
 * reports: `report` sizes and pads one by its id, and `writeBlock` and `readHeader` place a
 * command byte, a low-byte-first address and length, and two fixed bytes, with write data from
 * byte 8. A read takes two steps on the model: a set of the read header stages an answer, and a
 * get of the matching size fetches it. The tests then cover refusals, sessions, apply and light
 * preview, injected failures and garbling, the CPI and mode buttons, and button masks.
 */
#include "emulator/device_model.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace px::emulator;

namespace {

// Zero-filled to the length the model expects for `id`, with the id in byte 0 and `head` from byte
// 1; `head` must fit in the bytes after the id.
std::vector<std::uint8_t> report(std::uint8_t id, std::vector<std::uint8_t> head) {
    std::vector<std::uint8_t> r(featureReportLength(id), 0);
    r[0] = id;
    std::copy(head.begin(), head.end(), r.begin() + 1);
    return r;
}

// The id is chosen from the data length, not given: in the first test's table, 1 or 6 bytes go in
// id 2, 32 in id 3, 65 or 384 in id 4, and 2040 in id 5.
std::vector<std::uint8_t> writeBlock(std::uint16_t address, std::vector<std::uint8_t> data) {
    const auto length = static_cast<std::uint16_t>(data.size());
    auto r = report(featureReportIdFor(length), {2, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                                                 static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), 0xFA, 0xFA});
    std::copy(data.begin(), data.end(), r.begin() + 8);
    return r;
}

// A read header is always sent in report 2 whatever length it asks for; the same header in a
// bigger report is refused, as a case in the refusal test shows.
std::vector<std::uint8_t> readHeader(std::uint16_t address, std::uint16_t length) {
    return report(2, {3, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(length),
                      static_cast<std::uint8_t>(length >> 8), 0xFA, 0xFA});
}

// Reads `length` bytes at `address` the way the host does: header, then the answer.
std::vector<std::uint8_t> readBlock(DeviceModel& m, std::uint16_t address, std::uint16_t length) {
    // The get must use the id the length maps to, so its size matches the staged answer; a get of
    // another size receives a blank report instead.
    EXPECT_EQ(m.handleSetFeature(readHeader(address, length)), 0);
    auto answer = report(featureReportIdFor(length), {});
    EXPECT_EQ(m.handleGetFeature(answer), 0);
    return answer;
}

}  // namespace

// Each block is written, flagged as a change, read back, and checked for the command echo, the
// data and zero padding after it.
TEST(DeviceModel, BlockWriteAndReadAtTheMapsAddresses) {
    const struct {
        std::uint16_t address;
        std::size_t length;
        std::uint8_t reportId;
    } blocks[] = {{69, 1, 2}, {72, 32, 3}, {2376, 32, 3}, {144, 65, 4}, {1745, 384, 4}, {4049, 384, 4}, {4481, 6, 2}, {0, 2040, 5}};
    DeviceModel m;
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.address);
        std::vector<std::uint8_t> data(b.length);
        // Data depends on the address and index so blocks differ from each other; at address 69
        // the bytes run 70, 73, 76, wrapping modulo 256.
        for (std::size_t i = 0; i < b.length; ++i) data[i] = static_cast<std::uint8_t>(b.address + 3 * i + 1);
        const auto w = writeBlock(b.address, data);
        ASSERT_EQ(w[0], b.reportId);
        ASSERT_EQ(m.handleSetFeature(w), 0);
        EXPECT_TRUE(m.takeMemoryChanged());
        const auto answer = readBlock(m, b.address, static_cast<std::uint16_t>(b.length));
        ASSERT_EQ(answer[0], b.reportId);
        // The answer echoes the read command with its address and length,
        // then carries the data.
        EXPECT_EQ(answer[1], 3);
        // Bytes 2 to 7, the address, the length and the two fixed bytes, match the write's, since
        // both commands lay out those fields the same way.
        EXPECT_EQ(std::vector<std::uint8_t>(answer.begin() + 2, answer.begin() + 8),
                  std::vector<std::uint8_t>(w.begin() + 2, w.begin() + 8));
        EXPECT_EQ(std::vector<std::uint8_t>(answer.begin() + 8, answer.begin() + 8 + static_cast<std::ptrdiff_t>(b.length)), data);
        // Everything past the data must be zero, so a shorter block never returns bytes left over
        // from a longer one.
        EXPECT_TRUE(std::all_of(answer.begin() + 8 + static_cast<std::ptrdiff_t>(b.length), answer.end(), [](auto v) { return v == 0; }));
    }
}

TEST(DeviceModel, StagedAnswerStaysUntilTheNextRead) {
    DeviceModel m;
    ASSERT_EQ(m.handleSetFeature(writeBlock(64, {1})), 0);
    ASSERT_EQ(m.handleSetFeature(readHeader(64, 1)), 0);
    ASSERT_EQ(m.handleSetFeature(writeBlock(64, {0})), 0);  // a write does not replace the staged answer
    auto first = report(2, {});
    ASSERT_EQ(m.handleGetFeature(first), 0);
    // The answer holds 1, the value at staging time, although memory now holds 0.
    EXPECT_EQ(first[8], 1);
    auto again = report(2, {});
    // Gets do not use up the staged answer: a second get without a new header returns the same
    // bytes.
    ASSERT_EQ(m.handleGetFeature(again), 0);
    EXPECT_EQ(again, first);
    // A get of another size than the staged answer's gets a blank report.
    auto other = report(3, {});
    ASSERT_EQ(m.handleGetFeature(other), 0);
    EXPECT_TRUE(std::all_of(other.begin() + 1, other.end(), [](auto v) { return v == 0; }));
}

TEST(DeviceModel, RefusedRequestsChangeNothing) {
    DeviceModel m;
    auto shortReport = writeBlock(69, {9});
    // Dropping the last byte leaves a length that does not match id 2's.
    shortReport.pop_back();
    auto unknownId = report(2, {6, 0, 0});
    unknownId[0] = 9;
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"wrong length for the id", shortReport},
        {"unknown report id", unknownId},
        {"small write in a big report", [] { auto r = report(4, {2, 69, 0, 1, 0, 0xFA, 0xFA}); r[8] = 9; return r; }()},
        {"block beyond the memory", writeBlock(static_cast<std::uint16_t>(kMemorySize - 2), {1, 2, 3})},
        {"read beyond the memory", readHeader(static_cast<std::uint16_t>(kMemorySize), 1)},
        {"read header in a big report", report(3, {3, 64, 0, 1, 0, 0xFA, 0xFA})},
        {"unknown command", report(2, {5, 0, 0})},
        {"session with an unknown byte", report(2, {6, 2, 0})},
        {"empty", {}},
    };
    // Each malformed set returns EPIPE and records Refused; the checks after the loop show that
    // none of them wrote memory, raised the change flag or opened a session.
    for (const auto& c : cases) {
        EXPECT_EQ(m.handleSetFeature(c.bytes), EPIPE) << c.what;
        EXPECT_EQ(m.lastOutcome(), Outcome::Refused) << c.what;
    }
    EXPECT_FALSE(m.takeMemoryChanged());
    EXPECT_EQ(m.memory(), Memory{});
    EXPECT_EQ(m.sessionDepth(), 0);
    auto wrongGet = report(2, {});
    // A get whose size fits no report is refused with EPIPE as well.
    wrongGet.resize(15);
    EXPECT_EQ(m.handleGetFeature(wrongGet), EPIPE);
}

TEST(DeviceModel, SessionsNestAndToleratesAnExtraClose) {
    DeviceModel m;
    // Command 6 opens a session when its byte is 0 and closes one when it is 1; the depth counts
    // open sessions.
    const auto open = report(2, {6, 0, 0});
    const auto close = report(2, {6, 1, 0});
    ASSERT_EQ(m.handleSetFeature(open), 0);
    ASSERT_EQ(m.handleSetFeature(open), 0);  // the monitor's session inside the configurator's
    EXPECT_EQ(m.sessionDepth(), 2);
    ASSERT_EQ(m.handleSetFeature(close), 0);
    EXPECT_EQ(m.sessionDepth(), 1);
    ASSERT_EQ(m.handleSetFeature(close), 0);
    // A close at depth 0 still returns 0 and leaves the depth at 0, being counted in extraCloses
    // instead of refused.
    ASSERT_EQ(m.handleSetFeature(close), 0);
    EXPECT_EQ(m.sessionDepth(), 0);
    EXPECT_EQ(m.extraCloses(), 1);
}

TEST(DeviceModel, ApplyAndLightPreview) {
    DeviceModel m;
    // Command 4's five bytes become the light preview.
    ASSERT_EQ(m.handleSetFeature(report(2, {4, 0xFF, 0x00, 0x80, 3, 2, 0, 0})), 0);
    ASSERT_TRUE(m.ledPreview());
    EXPECT_EQ(*m.ledPreview(), (std::array<std::uint8_t, 5>{0xFF, 0x00, 0x80, 3, 2}));
    // Command 1 counts an apply, keeps its two bytes, and clears the preview.
    ASSERT_EQ(m.handleSetFeature(report(2, {1, 1, 3})), 0);
    EXPECT_EQ(m.applyCount(), 1);
    EXPECT_EQ(m.lastApply(), (std::array<std::uint8_t, 2>{1, 3}));
    EXPECT_FALSE(m.ledPreview());
}

TEST(DeviceModel, FailedAndGarbledRequests) {
    DeviceModel m;
    // The next two requests fail with EIO, whether set or get; the failed write leaves memory[69]
    // at 0, and the third request succeeds.
    m.failNextRequests(2);
    EXPECT_EQ(m.handleSetFeature(writeBlock(69, {7})), EIO);
    EXPECT_EQ(m.lastOutcome(), Outcome::Failed);
    auto get = report(2, {});
    EXPECT_EQ(m.handleGetFeature(get), EIO);
    EXPECT_EQ(m.memory()[69], 0);
    EXPECT_EQ(m.handleSetFeature(writeBlock(69, {7})), 0);

    // Only answers are garbled: the id byte stays and the other bytes are inverted, so the echo 3
    // reads back as ~3 and data 7 as ~7; the next get of the same staged answer is clean.
    m.garbleNextAnswers(1);
    ASSERT_EQ(m.handleSetFeature(readHeader(69, 1)), 0);  // requests are not garbled
    auto garbled = report(2, {});
    ASSERT_EQ(m.handleGetFeature(garbled), 0);
    EXPECT_EQ(m.lastOutcome(), Outcome::Garbled);
    EXPECT_EQ(garbled[0], 2);
    EXPECT_EQ(garbled[1], static_cast<std::uint8_t>(~3));
    EXPECT_EQ(garbled[8], static_cast<std::uint8_t>(~7));
    auto clean = report(2, {});
    ASSERT_EQ(m.handleGetFeature(clean), 0);
    EXPECT_EQ(clean[8], 7);
}

TEST(DeviceModel, CpiButtonStepsThroughTheEnabledLevelsOfTheActiveMode) {
    Memory memory{};
    // Mode 1: four levels, the third disabled, current 1. Mode 2: two levels, current 0.
    const std::uint8_t mode1[] = {4, 1, 1, 1, 1, 1, 2, 2, 0, 0, 0, 1, 8, 8};
    const std::uint8_t mode2[] = {2, 0, 1, 3, 3, 1, 5, 5};
    // A table starts with the level count and the current level, followed by three bytes per
    // level, the first being its enabled flag. Pressing from level 1 skips disabled level 2 to
    // reach 3, then wraps to 0, then goes to 1 and 3, and writes each new level back at offset 1.
    std::copy(std::begin(mode1), std::end(mode1), memory.begin() + kCpiTableMode1);
    std::copy(std::begin(mode2), std::end(mode2), memory.begin() + kCpiTableMode2);
    DeviceModel m(memory);

    std::vector<int> levels;
    for (int i = 0; i < 4; ++i) {
        const auto r = m.pressCpiButton();
        ASSERT_TRUE(r);
        ASSERT_EQ(r->size(), kInputReportLength);
        EXPECT_EQ((*r)[0], kEventReportId);
        EXPECT_EQ((*r)[1], 2);
        levels.push_back((*r)[2]);
    }
    EXPECT_EQ(levels, (std::vector<int>{3, 0, 1, 3}));
    EXPECT_EQ(m.memory()[kCpiTableMode1 + 1], 3);
    EXPECT_TRUE(m.takeMemoryChanged());

    // The mode button switches the selector and the CPI button the second table.
    const auto mode = m.pressModeButton();
    // Mode report id 8; byte 2 is the new selector, flipping 0 to 1 and back, and the CPI button
    // then steps mode 2's table while mode 1's stays at 3.
    EXPECT_EQ(mode, (std::vector<std::uint8_t>{8, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(m.memory()[kSelectorAddress], 1);
    EXPECT_EQ((*m.pressCpiButton())[2], 1);
    EXPECT_EQ(m.memory()[kCpiTableMode2 + 1], 1);
    EXPECT_EQ(m.memory()[kCpiTableMode1 + 1], 3);
    EXPECT_EQ(m.pressModeButton()[2], 0);
}

TEST(DeviceModel, CpiButtonWithoutLevelsSendsNothing) {
    DeviceModel blank;  // factory memory: no levels
    EXPECT_FALSE(blank.pressCpiButton());
    Memory memory{};
    memory[kCpiTableMode1] = 200;      // a count beyond the table is cut to its ten levels
    memory[kCpiTableMode1 + 1] = 250;  // a current level beyond them starts at the first
    // This sets level 9's enabled byte, so with the count cut to ten and the current level out of
    // range, the press lands on level 9.
    memory[kCpiTableMode1 + 2 + 3 * 9] = 1;
    DeviceModel m(memory);
    EXPECT_EQ((*m.pressCpiButton())[2], 9);
}

TEST(DeviceModel, ButtonsReportTheirMask) {
    DeviceModel m;
    // Report id 7 holds a 24-bit mask in bytes 1 to 3, low byte first: button 21 sets bit 5 of
    // byte 3, giving 0x20. Indices outside 0 to 23 produce no report, and powerCycle clears the
    // mask.
    EXPECT_EQ(m.pressButton(0), (std::vector<std::uint8_t>{7, 0x01, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(m.pressButton(21), (std::vector<std::uint8_t>{7, 0x01, 0, 0x20, 0, 0, 0, 0}));
    EXPECT_EQ(m.releaseButton(0), (std::vector<std::uint8_t>{7, 0, 0, 0x20, 0, 0, 0, 0}));
    EXPECT_FALSE(m.pressButton(24));
    EXPECT_FALSE(m.pressButton(-1));
    m.powerCycle();
    EXPECT_EQ(m.buttonMask(), 0u);
}
