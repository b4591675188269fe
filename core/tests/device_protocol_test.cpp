/*
 * Drives the mouse command protocol end to end against an in-process mouse model. Each test calls
 * the Device* functions on a TkoHIDData bound to a loopback backend. It then checks the raw
 * feature reports captured by RecordingDevice and the state the model reports afterwards. The
 * fixture installs a global usage pair and a sleeper that records pause lengths instead of
 * sleeping, and TearDown restores both so no test leaks them. Requests reach the model in call
 * order, and the afterRequest hook lets a test act between two requests. The last test checks the
 * command buffer layout and report id choice with no device at all.
 */
#include "core/device/device_protocol.h"

#include "emulator/loopback_mouse.h"
#include "platform/hid/loopback_backend.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace px;
using px::emulator::DeviceModel;

namespace {

// Passes every request on to the mouse model and keeps a copy of it.
class RecordingDevice : public hid::LoopbackDevice {
public:
    explicit RecordingDevice(std::shared_ptr<DeviceModel> model) : model(std::move(model)) {}
    // Copies the outgoing report before the model sees it, so `sent` holds exactly the bytes the
    // protocol produced.
    int handleSetFeature(std::span<const std::uint8_t> r) override {
        sent.emplace_back(r.begin(), r.end());
        const int result = model->handleSetFeature(r);
        if (afterRequest) afterRequest();
        return result;
    }
    // The copy is taken after the model has filled the buffer, so `fetched` holds the answer, and
    // its size shows which report the caller chose.
    int handleGetFeature(std::span<std::uint8_t> r) override {
        const int result = model->handleGetFeature(r);
        fetched.emplace_back(r.begin(), r.end());
        // The hook runs after the model has answered, so a hook that unplugs the device lets the
        // current request finish and fails only the next one.
        if (afterRequest) afterRequest();
        return result;
    }
    std::shared_ptr<DeviceModel> model;
    std::vector<std::vector<std::uint8_t>> sent, fetched;
    std::function<void()> afterRequest;
};

// The same path is used to plug and unplug the interface, so a test can remove exactly this device
// mid-sequence.
const QString kPath = "mouse";

// The mouse model on the in-process backend, reached through TkoHIDData.
class DeviceProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before any request because the protocol reads this global to pick the interface;
        // TearDown clears it so later tests start without it.
        DeviceUsagePair = kMouseCommandCollection;
        // Replaces the real delay with a recorder, so tests never wait and can assert the pauses,
        // e.g. {100, 50} for one CPI index read.
        setDeviceSleeper([this](std::chrono::milliseconds ms) { pauses.push_back(static_cast<int>(ms.count())); });
        hid::HidInterfaceInfo info;
        info.path = kPath;
        info.hardwareIds = {"HID\\VID_1209&PID_0001&MI_00"};
        info.usagePage = 0xFFA0;
        info.usage = 1;
        info.inputReportLength = 8;
        info.featureReportLength = 4096;
        backend.plug(info, device);
    }
    void TearDown() override {
        setDeviceSleeper(nullptr);
        DeviceUsagePair = {};
    }

    // Builds the full report the protocol should send: zero-filled to the length of report `id`,
    // with `start` over its first bytes, so trailing bytes must also be zero.
    std::vector<std::uint8_t> expectedReport(std::uint8_t id, std::vector<std::uint8_t> start) const {
        std::vector<std::uint8_t> r(featureReportLength(id), 0);
        std::copy(start.begin(), start.end(), r.begin());
        return r;
    }

    // The model is declared before the device because the device's initializer takes it.
    std::shared_ptr<DeviceModel> model = std::make_shared<DeviceModel>();
    std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>(model);
    hid::LoopbackBackend backend;
    // Members initialize in declaration order, so the backend must be declared before hid, which
    // binds to it.
    TkoHIDData hid{backend, {}};
    std::vector<int> pauses;
};

}  // namespace

// The report follows header plus payload size: 1+8=9 bytes fits report 2, 32+8=40 report 3 (64
// bytes), 65+8=73 and 384+8=392 report 4 (1024 bytes).
TEST_F(DeviceProtocol, ReportsAreChosenByLength) {
    std::vector<std::uint8_t> map(65, 0x11), macro(384, 0x22), cpi(32, 0x33);
    ASSERT_EQ(DeviceWriteByte(hid, 0x81, 69), 0);
    ASSERT_EQ(DeviceWriteData(hid, map, 144), 0);
    ASSERT_EQ(DeviceWriteData(hid, macro, 209), 0);
    ASSERT_EQ(DeviceWriteData(hid, cpi, 72), 0);
    ASSERT_EQ(device->sent.size(), 4u);
    // Report 2 carries id 2, command byte 2, address 69 and length 1 as little-endian pairs, two
    // 0xFA bytes, then the value.
    EXPECT_EQ(device->sent[0], expectedReport(2, {2, 2, 69, 0, 1, 0, 0xFA, 0xFA, 0x81}));
    const struct {
        std::size_t index;
        std::uint8_t id;
        std::size_t length;
        std::vector<std::uint8_t> head;
    } cases[] = {
        {1, 4, 1024, {4, 2, 144, 0, 65, 0, 0xFA, 0xFA}},
        {2, 4, 1024, {4, 2, 209, 0, 0x80, 1, 0xFA, 0xFA}},
        {3, 3, 64, {3, 2, 72, 0, 32, 0, 0xFA, 0xFA}},
    };
    // Only the first 8 bytes are compared; the macro's length 384 = 0x0180 shows as 0x80, 0x01.
    for (const auto& c : cases) {
        const auto& r = device->sent[c.index];
        ASSERT_EQ(r.size(), c.length);
        EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.begin() + 8), c.head);
    }
    // Each block's last byte lands at address plus length minus one, e.g. 144 + 64 for the 65-byte
    // map, so nothing was dropped or shifted.
    EXPECT_EQ(model->memory()[69], 0x81);
    EXPECT_EQ(model->memory()[144 + 64], 0x11);
    EXPECT_EQ(model->memory()[209 + 383], 0x22);
    EXPECT_EQ(model->memory()[72 + 31], 0x33);
}

// Session, preview, apply and wheel LED commands all go in report 2; one open and one close leave
// session depth 0 and one apply counted.
TEST_F(DeviceProtocol, CommandsWithParameters) {
    const std::uint8_t light[6] = {0x00, 0xFF, 0x7F, 3, 2, 9};
    ASSERT_EQ(DeviceWriteSession(hid, 0, 0), 0);
    ASSERT_EQ(DeviceSetLedPreview(hid, light), 0);
    ASSERT_EQ(DeviceApplySettings(hid, 1, 4), 0);
    ASSERT_EQ(DeviceWriteWheelLed(hid, -3, 1, 62), 0);
    ASSERT_EQ(DeviceWriteSession(hid, 1, 0), 0);
    ASSERT_EQ(device->sent.size(), 5u);
    EXPECT_EQ(device->sent[0], expectedReport(2, {2, 6, 0, 0, 0, 0, 0, 0}));
    // The expected report holds 0 where the light array's sixth value 9 would go.
    EXPECT_EQ(device->sent[1], expectedReport(2, {2, 4, 0x00, 0xFF, 0x7F, 3, 2, 0}));
    EXPECT_EQ(device->sent[2], expectedReport(2, {2, 1, 1, 4}));
    EXPECT_EQ(device->sent[3][8], 0xFD);  // (-3 & 0x7F) | 0x80
    EXPECT_EQ(device->sent[4], expectedReport(2, {2, 6, 1, 0}));
    EXPECT_EQ(model->applyCount(), 1);
    EXPECT_EQ(model->lastApply(), (std::array<std::uint8_t, 2>{1, 4}));
    EXPECT_EQ(model->sessionDepth(), 0);
}

TEST_F(DeviceProtocol, BlockWriteAndReadAtTheMapsAddresses) {
    const struct {
        std::uint16_t address;
        std::size_t length;
    } blocks[] = {{device_map::kWheelLed, 1},        {device_map::kSelector, 1},       {device_map::kReportRates, 1},
                  {device_map::kCpiTableMode1, 32},  {device_map::kCpiTableMode2, 32}, {device_map::kButtonMapMode1, 65},
                  {device_map::kButtonMapMode2, 65}, {device_map::kLedConfigMode1, 6}, {device_map::kLedConfigMode2, 6},
                  {2513 + 4 * 384, 384},             {0, kMaxReadLength}};
    // Each block gets a pattern of address*7+i cut to 8 bits, so a read from the wrong address
    // fails. The last two entries are the fifth mode-2 macro block at 2513+4*384 = 4049 and a
    // kMaxReadLength read, answered in the 2048-byte report.
    for (const auto& b : blocks) {
        // Names the failing address in the message.
        SCOPED_TRACE(b.address);
        std::vector<std::uint8_t> data(b.length);
        for (std::size_t i = 0; i < b.length; ++i) data[i] = static_cast<std::uint8_t>(b.address * 7 + i);
        ASSERT_EQ(DeviceWriteData(hid, data, b.address), 0);
        std::vector<std::uint8_t> back(b.length, 0);
        ASSERT_EQ(DeviceReadData(hid, back, b.address), 0);
        EXPECT_EQ(back, data);
    }
    // The read's header went out in report 2, the answer came in the report that fits.
    EXPECT_EQ(device->fetched.back().size(), 2048u);
}

// The answer overwrites the command buffer. So the header view shows what the model echoed, with
// its last byte 0 where the request had 0xFA, and the payload holds the staged 0x5C.
TEST_F(DeviceProtocol, ReadReturnsTheStagedAnswerWithTheHeaderEchoed) {
    ASSERT_EQ(DeviceWriteByte(hid, 0x5C, 64), 0);
    TDeviceCommand b = makeDeviceCommand({kCommandReadBlock, 64, 0, 1, 0, 0xFA, 0xFA, 0xFA});
    ASSERT_EQ(SendDeviceCommandAndRead(hid, b), 0);
    EXPECT_EQ(device->sent.back(), expectedReport(2, {2, 3, 64, 0, 1, 0, 0xFA, 0xFA}));
    const auto header = b.view().header();
    EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.end()), (std::vector<std::uint8_t>{3, 64, 0, 1, 0, 0xFA, 0xFA, 0}));
    EXPECT_EQ(b.view().payload()[0], 0x5C);
    // The guard word at the buffer's start survives the read.
    EXPECT_EQ(b.view().guard(), kCommandGuardWord);
}

TEST_F(DeviceProtocol, CurrentCpiIndexComesFromTheActiveModesTable) {
    std::array<std::uint8_t, 32> first{}, second{};
    // The two tables differ only in byte 1 (2 vs 3), so the index returned shows which table the
    // selector picked.
    first[0] = 4;
    first[1] = 2;
    second[0] = 4;
    second[1] = 3;
    ASSERT_EQ(DeviceWriteBlock32(hid, first, device_map::kCpiTableMode1), 0);
    ASSERT_EQ(DeviceWriteBlock32(hid, second, device_map::kCpiTableMode2), 0);
    // Selector 0: the first mode; 1 or a profile index such as 3: the second.
    const std::pair<std::uint8_t, int> cases[] = {{0, 2}, {1, 3}, {3, 3}};
    for (const auto& [selector, level] : cases) {
        ASSERT_EQ(DeviceWriteByte(hid, selector, device_map::kSelector), 0);
        // Cleared per case so only this read's pauses are compared.
        pauses.clear();
        int index = -1;
        EXPECT_EQ(DeviceReadCurrentCpiIndex(hid, index), 0);
        EXPECT_EQ(index, level) << int(selector);
        EXPECT_EQ(pauses, (std::vector<int>{100, 50}));
    }
}

// A reply naming no valid state must return EBADMSG and leave the caller's index at its prior
// value, 7 here.
TEST_F(DeviceProtocol, AReplyThatNamesNoStateOfTheMouseIsAFailedRead) {
    std::array<std::uint8_t, 32> first{}, second{};
    // With 10 in each table's byte 0, level 9 is accepted and level 10 is refused.
    first[0] = second[0] = 10;
    first[1] = 2;
    second[1] = 3;
    struct Case {
        const char* what;
        std::uint8_t selector;
        std::uint8_t firstLevel;
        int garbled;  // answers garbled from the selector's on
        int expected; // -1: a failed read, the index kept
    };
    // Selector 4 reads the second table like 1 and 3 do, while selector 5 is refused.
    for (const Case c : {Case{"a profile index as selector", 4, 2, 0, 3}, Case{"the last level", 0, 9, 0, 9},
                         Case{"a selector no one writes", 5, 2, 0, -1}, Case{"a level past the ten", 0, 10, 0, -1},
                         Case{"a garbled selector", 0, 2, 1, -1}, Case{"two garbled answers", 0, 2, 2, -1}}) {
        SCOPED_TRACE(c.what);
        first[1] = c.firstLevel;
        ASSERT_EQ(DeviceWriteBlock32(hid, first, device_map::kCpiTableMode1), 0);
        ASSERT_EQ(DeviceWriteBlock32(hid, second, device_map::kCpiTableMode2), 0);
        ASSERT_EQ(DeviceWriteByte(hid, c.selector, device_map::kSelector), 0);
        model->garbleNextAnswers(c.garbled);
        device->fetched.clear();
        int index = 7;
        EXPECT_EQ(DeviceReadCurrentCpiIndex(hid, index), c.expected < 0 ? EBADMSG : 0);
        EXPECT_EQ(index, c.expected < 0 ? 7 : c.expected);
        // A selector no one writes sends no read to either table.
        if (c.selector == 5 || c.garbled > 0) {
            EXPECT_EQ(device->fetched.size(), 1u);
        }
        // Resets garbling so a leftover count cannot spoil the next case.
        model->garbleNextAnswers(0);
    }
}

// Sessions nest: two opens need two closes. Depth reaches 0 and stays there on an extra close.
TEST_F(DeviceProtocol, NestedSessionsAroundWritesAndPreview) {
    const std::uint8_t light[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(DeviceWriteSession(hid, 0, 0), 0);
    ASSERT_EQ(DeviceWriteLedConfig(hid, light, device_map::kLedConfigMode1), 0);
    ASSERT_EQ(DeviceWriteSession(hid, 0, 0), 0);  // a session of the other program inside this one
    int index = 0;
    // A CPI read inside the nested session still succeeds.
    ASSERT_EQ(DeviceReadCurrentCpiIndex(hid, index), 0);
    ASSERT_EQ(DeviceWriteSession(hid, 1, 0), 0);
    EXPECT_EQ(model->sessionDepth(), 1);
    ASSERT_EQ(DeviceSetLedPreview(hid, light), 0);
    EXPECT_TRUE(model->ledPreview());
    // Apply ends the LED preview that the previous call started.
    ASSERT_EQ(DeviceApplySettings(hid, 1, 0), 0);
    EXPECT_FALSE(model->ledPreview());
    ASSERT_EQ(DeviceWriteSession(hid, 1, 0), 0);
    ASSERT_EQ(DeviceWriteSession(hid, 1, 0), 0);  // one close too many does no harm
    EXPECT_EQ(model->sessionDepth(), 0);
    EXPECT_EQ(model->memory()[device_map::kLedConfigMode1 + 5], 6);
}

// Only non-empty macro blocks are written, each at base + k*384 with its own length, except the
// fifth block, which goes in full.
TEST_F(DeviceProtocol, MacroBlocksAreWrittenByTheirLengths) {
    TDEVICEMACROBLOCKS blocks;
    auto v = blocks.view();
    for (std::size_t k = 0; k < kMacroBlockCount; ++k) std::fill(v.block(k).begin(), v.block(k).end(), static_cast<std::uint8_t>(0x10 + k));
    v.setLength(0, 12);
    v.setLength(1, 0);  // empty: not written
    v.setLength(2, 384);
    v.setLength(3, 3);
    v.setLength(4, 0);  // block 5 goes in full whatever its length
    ASSERT_EQ(DeviceWriteMacrosMode2(hid, blocks), 0);
    ASSERT_EQ(device->sent.size(), 4u);
    // Address and length for blocks 0, 2, 3 and 4; block 1 is skipped for its length 0.
    const std::pair<std::uint16_t, std::size_t> expected[] = {{2513, 12}, {2513 + 2 * 384, 384}, {2513 + 3 * 384, 3}, {4049, 384}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& r = device->sent[i];
        // Report bytes 2-3 and 4-5 are the little-endian address and length.
        EXPECT_EQ(r[2] | (r[3] << 8), expected[i].first);
        EXPECT_EQ(static_cast<std::size_t>(r[4] | (r[5] << 8)), expected[i].second);
    }
    EXPECT_EQ(model->memory()[2513 + 11], 0x10);
    // Byte 12 of block 0 stays 0, so only the stated 12 bytes went out; block 1's first byte at
    // 2513+384 is untouched too.
    EXPECT_EQ(model->memory()[2513 + 12], 0);
    EXPECT_EQ(model->memory()[2513 + 384], 0);
    EXPECT_EQ(model->memory()[4049 + 383], 0x14);

    device->sent.clear();
    ASSERT_EQ(DeviceWriteMacrosMode1(hid, blocks), 0);
    // Mode 1 uses base 209 with the same stride, so its fifth block lands at 209+4*384 = 1745.
    EXPECT_EQ(device->sent.front()[2] | (device->sent.front()[3] << 8), 209);
    EXPECT_EQ(device->sent.back()[2] | (device->sent.back()[3] << 8), 1745);
}

// Every size check fails before a report is sent, so `sent` stays empty, and a refused read leaves
// the caller's buffer as it was.
TEST_F(DeviceProtocol, RequestsBeyondTheBuffersAreRefusedBeforeAnythingIsSent) {
    std::vector<std::uint8_t> big(kMaxWriteLength + 1, 1);
    EXPECT_EQ(DeviceWriteData(hid, big, 0), EMSGSIZE);
    std::vector<std::uint8_t> read(kMaxReadLength + 1, 0xAB);
    EXPECT_EQ(DeviceReadData(hid, read, 0), EMSGSIZE);
    EXPECT_EQ(read[0], 0xAB);
    // A header that claims more payload than the buffer has.
    TDeviceCommand lying = makeDeviceCommand({kCommandWriteBlock, 0, 0, 0x01, 0x08});
    EXPECT_EQ(SendDeviceCommand(hid, lying), EMSGSIZE);
    TDEVICEMACROBLOCKS blocks;
    blocks.view().setLength(0, 12);
    // A length past 384 and a negative one are both refused, though block 0 with 12 bytes is
    // valid, so all blocks are checked before the first write.
    for (const std::int32_t bad : {385, -3}) {
        blocks.view().setLength(3, bad);
        EXPECT_EQ(DeviceWriteMacrosMode1(hid, blocks), EINVAL) << bad;
    }
    EXPECT_TRUE(device->sent.empty());
    // An empty block sends nothing and is no failure.
    EXPECT_EQ(DeviceWriteData(hid, {}, 69), 0);
    EXPECT_TRUE(device->sent.empty());
}

// Reads take the fetched bytes as the answer without checking the echoed header: with no echo the
// values still arrive, and a garbled answer yields 0xFF with status 0.
TEST_F(DeviceProtocol, TheAnswerIsTakenAsItComesWhateverItsHeaderSays) {
    std::array<std::uint8_t, 32> table{};
    table[0] = 4;
    table[1] = 3;
    ASSERT_EQ(DeviceWriteBlock32(hid, table, device_map::kCpiTableMode1), 0);
    ASSERT_EQ(DeviceWriteByte(hid, 0, device_map::kSelector), 0);

    // A mouse that answers with its data only, the header bytes left zero.
    model->setEchoesHeader(false);
    std::uint8_t value = 0x99;
    EXPECT_EQ(DeviceReadByte(hid, value, device_map::kSelector), 0);
    // The selector holds 0, so 0 here proves the value came from the answer, not from the 0x99 the
    // variable held.
    EXPECT_EQ(value, 0);
    std::array<std::uint8_t, 32> read{};
    EXPECT_EQ(DeviceReadBlock32(hid, read, device_map::kCpiTableMode1), 0);
    EXPECT_EQ(read, table);
    int index = 7;
    EXPECT_EQ(DeviceReadCurrentCpiIndex(hid, index), 0);
    EXPECT_EQ(index, 3);
    // The buffer holds the header as the mouse sent it.
    TDeviceCommand b = makeDeviceCommand({kCommandReadBlock, 72, 0, 32, 0, 0xFA, 0xFA, 0xFA});
    ASSERT_EQ(SendDeviceCommandAndRead(hid, b), 0);
    const auto header = b.view().header();
    EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.end()), std::vector<std::uint8_t>(8, 0));
    // Payload byte 1 holds the 3 written at table[1].
    EXPECT_EQ(b.view().payload()[1], 3);

    // A garbled answer is data too: what it means is for the caller to judge.
    model->setEchoesHeader(true);
    model->garbleNextAnswers(1);
    value = 0x99;
    EXPECT_EQ(DeviceReadByte(hid, value, device_map::kSelector), 0);
    EXPECT_EQ(value, 0xFF);
}

// Exchange failures come back as errno values, with outputs left as they were.
TEST_F(DeviceProtocol, FailedExchangesAreReturned) {
    model->failNextRequests(1);
    EXPECT_EQ(DeviceWriteSession(hid, 0, 0), EIO);
    // A failed header send skips the fetch.
    model->failNextRequests(1);
    std::uint8_t value = 0x42;
    // With the header send failed no fetch is made, so value keeps 0x42.
    EXPECT_EQ(DeviceReadByte(hid, value, 64), EIO);
    EXPECT_TRUE(device->fetched.empty());
    EXPECT_EQ(value, 0x42);
    // The level read pauses as always, and keeps the index on failure.
    pauses.clear();
    model->failNextRequests(1);
    int index = 5;
    EXPECT_EQ(DeviceReadCurrentCpiIndex(hid, index), EIO);
    EXPECT_EQ(index, 5);
    // Only the 100 ms pause happens: the failed first request ends the read before the 50 ms one.
    EXPECT_EQ(pauses, (std::vector<int>{100}));
}

// An unplug between requests must stop a multi-step write at once and fail later calls with
// ENODEV.
TEST_F(DeviceProtocol, DeviceGoneMidSequenceStopsIt) {
    TDEVICEMACROBLOCKS blocks;
    for (std::size_t k = 0; k < kMacroBlockCount; ++k) {
        blocks.view().setLength(k, 3);
        std::fill(blocks.view().block(k).begin(), blocks.view().block(k).end(), 0x66);
    }
    // Unplugged after the second block.
    device->afterRequest = [this] {
        // Fires after the second block's report, so the third block's send is the first to fail.
        if (device->sent.size() == 2) backend.unplug(kPath);
    };
    EXPECT_EQ(DeviceWriteMacrosMode1(hid, blocks), ENODEV);
    EXPECT_EQ(device->sent.size(), 2u);
    // Block 1 of mode 1 starts at 209+384 and was written; block 2 at 209+2*384 was not.
    EXPECT_EQ(model->memory()[209 + 384], 0x66);
    EXPECT_EQ(model->memory()[209 + 2 * 384], 0);  // nothing after the failure
    std::uint8_t value = 3;
    EXPECT_EQ(DeviceReadByte(hid, value, 64), ENODEV);
    EXPECT_EQ(value, 3);
}

// Checks the command buffer with no device: guard word little-endian in bytes 0-1, a zero byte,
// the command in byte 3, the payload length rule and the report id per total size.
TEST(DeviceCommandBuffer, LayoutAndPayloadLength) {
    static_assert(kCommandBufferSize == 2059);
    TDeviceCommand b = makeDeviceCommand({0x83, 0x10, 0x00, 0x20, 0x01});
    EXPECT_EQ(b.raw[0] | (b.raw[1] << 8), kCommandGuardWord);
    EXPECT_EQ(b.raw[2], 0);
    EXPECT_EQ(b.raw[3], 0x83);
    // 0x83 & 0x7F = 3, the read command, so its length bytes 0x20, 0x01 count: 0x0120 = 288.
    EXPECT_EQ(commandPayloadLength(b), 0x120u);  // compared on the command's low 7 bits
    // The apply command carries no payload, so even all-0xFF length bytes give 0.
    EXPECT_EQ(commandPayloadLength(makeDeviceCommand({kCommandApply, 0xFF, 0xFF, 0xFF, 0xFF})), 0u);
    // 9 and 16 give report 2, 17 and 64 report 3, 73 and 392 report 4, 1025 and 2048 report 5,
    // 2049 and 4096 report 6; 4097, past all of them, falls back to report 2.
    const std::pair<std::size_t, std::uint8_t> ids[] = {{9, 2}, {16, 2}, {17, 3}, {64, 3}, {73, 4}, {392, 4}, {1025, 5}, {2048, 5}, {2049, 6}, {4096, 6}, {4097, 2}};
    for (const auto& [n, id] : ids) EXPECT_EQ(featureReportIdFor(n), id) << n;
    EXPECT_EQ(featureReportLength(5), 2048u);
}
