/*
 * Builds device commands in a 2059-byte buffer, turns each into one feature report and exchanges
 * it through TkoHIDData. makeDeviceCommand and blockCommand fill the header; SendDeviceCommand
 * shifts the header to make room for the report id and sends it; SendDeviceCommandAndRead sends
 * the header alone and then fetches the answer back into the same buffer. The per-command routines
 * wrap these two. The CPI-index read is the only caller of the shared sleeper, whose pauses
 * setDeviceSleeper can replace.
 */
#include "core/device/device_protocol.h"

#include "core/records/profile_records.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>

namespace px {

// Zero until it is set; newRequest copies it into every request, so commands sent before it is set
// address that zero pair.
USAGE_AND_PAGE DeviceUsagePair{};

namespace {

using View = DeviceCommandView<std::uint8_t>;
// Fills header bytes 5 to 7 of block commands; byte 7 never reaches the device because
// SendDeviceCommand drops it.
constexpr std::uint8_t kFiller = 0xFA;
// The size of report 2, which carries a block read's header.
constexpr std::size_t kReadHeaderReport = 16;  // report 2
constexpr std::size_t kBlockReportHeader = 8;  // report id + seven header bytes

void defaultSleep(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

// Function-local static, so the default exists before any caller and setDeviceSleeper replaces it
// in place for all later pauses.
DeviceSleeper& sleeper() {
    static DeviceSleeper s = defaultSleep;
    return s;
}

// A request for the HID layer: the usage pair, `length` report bytes, zeros.
std::unique_ptr<THIDDataParam> newRequest(std::uint8_t reportId, std::uint32_t length) {
    auto r = std::make_unique<THIDDataParam>();
    r->UsageAndPage = DeviceUsagePair;
    r->Data.DATASIZE = length;
    r->Data.setReportID(reportId);
    return r;
}

// Address and length go out little-endian. Example: address 2376 (0x0948) and length 32 give
// {command, 0x48, 0x09, 0x20, 0x00, FA, FA, FA}.
TDeviceCommand blockCommand(std::uint8_t command, std::uint16_t address, std::size_t length) {
    return makeDeviceCommand({command, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                              static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), kFiller, kFiller, kFiller});
}

// Block k goes to base + k * kMacroBlockSize. With the header's 384-byte blocks and the first
// mode's base 209, block 1 lands at 593. A length of 0 yields an empty span, which DeviceWriteData
// skips without sending.
int writeMacroBlocks(TkoHIDData& hid, const TDEVICEMACROBLOCKS& blocks, std::uint16_t base) {
    const auto view = blocks.view();
    // Checked as a whole first: a bad length in block 4 must not leave
    // blocks 1 to 3 written.
    for (std::size_t k = 0; k + 1 < kMacroBlockCount; ++k) {
        const std::int32_t length = view.length(k);
        if (length < 0 || length > static_cast<std::int32_t>(kMacroBlockSize)) return EINVAL;
    }
    for (std::size_t k = 0; k < kMacroBlockCount; ++k) {
        const bool last = k + 1 == kMacroBlockCount;
        const auto length = last ? kMacroBlockSize : static_cast<std::size_t>(view.length(k));
        const auto address = static_cast<std::uint16_t>(base + k * kMacroBlockSize);
        if (const int r = DeviceWriteData(hid, view.block(k).first(length), address)) return r;
    }
    return 0;
}

}  // namespace

// An empty function falls back to the thread sleep, so sleeper() never holds an empty function.
void setDeviceSleeper(DeviceSleeper s) { sleeper() = s ? std::move(s) : DeviceSleeper(defaultSleep); }

TDeviceCommand makeDeviceCommand(std::initializer_list<std::uint8_t> header) {
    TDeviceCommand b;
    const auto v = b.view();
    v.setGuard(kCommandGuardWord);
    // Bytes past the eighth are ignored; a shorter list fills only the leading header bytes.
    std::copy_n(header.begin(), std::min(header.size(), View::kHeaderSize), v.header().begin());
    return b;
}

std::size_t commandPayloadLength(const TDeviceCommand& b) {
    const auto header = b.view().header();
    // The high bit is masked off, so a command byte of 0x82 still counts as a block write and
    // carries a payload.
    const std::uint8_t command = header[0] & 0x7F;
    if (command != kCommandWriteBlock && command != kCommandReadBlock) return 0;
    return static_cast<std::size_t>(header[3] | (header[4] << 8));
}

// Example: a 32-byte read gives n = 40, so report 3 of 64 bytes. Sizes above 4096 fall back to
// report 2, but the senders refuse such sizes before they get here: the largest write gives n =
// 2056 (id 6), the largest read n = 2048 (id 5).
std::uint8_t featureReportIdFor(std::size_t n) {
    if (n <= 16) return 2;
    if (n <= 64) return 3;
    if (n <= 1024) return 4;
    if (n <= 2048) return 5;
    if (n <= 4096) return 6;
    return 2;
}

// Any id other than 3 to 6 gets 16, the length of report 2.
std::uint32_t featureReportLength(std::uint8_t reportId) {
    switch (reportId) {
    case 3: return 64;
    case 4: return 1024;
    case 5: return 2048;
    case 6: return 4096;
    default: return 16;
    }
}

// Rewrites b's header in place, so after the call b no longer holds the command as built;
// resending needs a fresh buffer.
int SendDeviceCommand(TkoHIDData& hid, TDeviceCommand& b) {
    const std::size_t payload = commandPayloadLength(b);
    if (payload > View::kPayloadSize) return EMSGSIZE;  // more than the buffer holds
    // n spans the eight header positions (report id plus header bytes 0 to 6) and the payload. A
    // one-byte write gives n = 9, report 2, 16 bytes.
    const std::size_t n = payload + kBlockReportHeader;
    const std::uint8_t id = featureReportIdFor(n);
    const std::uint32_t length = featureReportLength(id);

    // Header one place on, its last byte dropped, the report id in front.
    auto header = b.view().header();
    // Header bytes 0 to 6 move up one place and byte 7 is overwritten, which frees byte 0 for the
    // id.
    std::copy_backward(header.begin(), header.end() - 1, header.end());
    header[0] = id;

    auto request = newRequest(id, length);
    const auto bytes = b.bytes();
    // Copies from the start of the header, so the payload follows straight after the seven header
    // bytes; the rest of the report stays as newRequest left it.
    std::copy_n(bytes.begin() + View::kHeader, n, request->Data.bytes.begin());
    return hid.HidFindAndSetFeatureReport(*request);
}

int SendDeviceCommandAndRead(TkoHIDData& hid, TDeviceCommand& b) {
    const std::size_t payload = commandPayloadLength(b);
    // The answer of `length` bytes is copied from offset 3. The limit 2040 keeps n at most 2048,
    // so report 5 (3 + 2048 = 2051 bytes, inside the buffer). With 2041, n becomes 2049 and
    // selects report 6 of 4096 bytes.
    if (payload > kMaxReadLength) return EMSGSIZE;  // the answer would not fit the buffer
    std::array<std::uint8_t, View::kHeaderSize> header{};
    // Saved before any exchange, because copying the answer overwrites b's header region.
    std::copy_n(b.view().header().begin(), header.size(), header.begin());

    // The request: its header alone, in report 2.
    auto ask = newRequest(2, kReadHeaderReport);
    // Byte 0 of the request holds the report id; header byte 7 is not sent.
    std::copy_n(header.begin(), 7, ask->Data.bytes.begin() + 1);
    if (const int r = hid.HidFindAndSetFeatureReport(*ask)) return r;

    const std::uint8_t id = featureReportIdFor(payload + kBlockReportHeader);
    const std::uint32_t length = featureReportLength(id);
    auto answer = newRequest(id, length);
    std::copy_n(header.begin(), 7, answer->Data.bytes.begin() + 1);
    if (const int r = hid.HidFindAndGetFeatureReport(*answer)) return r;

    // The answer is taken as it comes: a mouse need not echo the request's
    // header exactly, and its callers check the values they read.
    const auto& reply = answer->Data.bytes;
    const auto bytes = b.bytes();
    // The whole report, id included, lands from offset 3, so its data, which starts after eight
    // bytes, begins exactly at the payload offset 11.
    std::copy_n(reply.begin(), length, bytes.begin() + View::kHeader);
    // Back to the buffer's shape: header bytes as echoed, the data in the payload area.
    auto h = b.view().header();
    // Overwrites the header positions with the echoed bytes 1 to 7 and drops the id; the payload
    // at offset 11 is not touched.
    std::copy_n(reply.begin() + 1, 7, h.begin());
    h[7] = 0;
    return 0;
}

int DeviceWriteData(TkoHIDData& hid, std::span<const std::uint8_t> data, std::uint16_t address) {
    if (data.empty()) return 0;
    if (data.size() > kMaxWriteLength) return EMSGSIZE;
    TDeviceCommand b = blockCommand(kCommandWriteBlock, address, data.size());
    std::copy(data.begin(), data.end(), b.view().payload().begin());
    return SendDeviceCommand(hid, b);
}

int DeviceReadData(TkoHIDData& hid, std::span<std::uint8_t> data, std::uint16_t address) {
    // Unlike a write, a zero-length read is still sent as a full exchange.
    if (data.size() > kMaxReadLength) return EMSGSIZE;
    TDeviceCommand b = blockCommand(kCommandReadBlock, address, data.size());
    if (const int r = SendDeviceCommandAndRead(hid, b)) return r;
    std::copy_n(b.view().payload().begin(), data.size(), data.begin());
    return 0;
}

int DeviceApplySettings(TkoHIDData& hid, std::uint8_t first, std::uint8_t second) {
    TDeviceCommand b = makeDeviceCommand({kCommandApply, first, second});
    return SendDeviceCommand(hid, b);
}

int DeviceSetLedPreview(TkoHIDData& hid, std::span<const std::uint8_t, 6> light) {
    TDeviceCommand b = makeDeviceCommand({kCommandLedPreview, light[0], light[1], light[2], light[3], light[4]});
    return SendDeviceCommand(hid, b);
}

int DeviceWriteSession(TkoHIDData& hid, std::uint8_t first, std::uint8_t second) {
    TDeviceCommand b = makeDeviceCommand({kCommandWriteSession, first, second});
    return SendDeviceCommand(hid, b);
}

int DeviceWriteButtonMap(TkoHIDData& hid, std::span<const std::uint8_t, device_map::kButtonMapSize> map, std::uint16_t address) {
    return DeviceWriteData(hid, map, address);
}

int DeviceWriteMacrosMode1(TkoHIDData& hid, const TDEVICEMACROBLOCKS& blocks) {
    return writeMacroBlocks(hid, blocks, device_map::kMacroBlocksMode1);
}

int DeviceWriteMacrosMode2(TkoHIDData& hid, const TDEVICEMACROBLOCKS& blocks) {
    return writeMacroBlocks(hid, blocks, device_map::kMacroBlocksMode2);
}

int DeviceWriteByte(TkoHIDData& hid, std::uint8_t value, std::uint16_t address) {
    const std::uint8_t one[] = {value};
    return DeviceWriteData(hid, one, address);
}

int DeviceReadByte(TkoHIDData& hid, std::uint8_t& value, std::uint16_t address) {
    // Seeded with the caller's value so that a failed read leaves `value` as it was.
    std::uint8_t one[] = {value};
    if (const int r = DeviceReadData(hid, one, address)) return r;
    value = one[0];
    return 0;
}

int DeviceWriteBlock32(TkoHIDData& hid, std::span<const std::uint8_t, 32> block, std::uint16_t address) {
    return DeviceWriteData(hid, block, address);
}

int DeviceReadBlock32(TkoHIDData& hid, std::span<std::uint8_t, 32> block, std::uint16_t address) {
    return DeviceReadData(hid, block, address);
}

int DeviceWriteLedConfig(TkoHIDData& hid, std::span<const std::uint8_t, device_map::kLedConfigSize> light, std::uint16_t address) {
    return DeviceWriteData(hid, light, address);
}

int DeviceWriteWheelLed(TkoHIDData& hid, std::int8_t value, std::uint8_t onOff, std::uint16_t address) {
    // Example: value -3 (0xFD) masked to 0x7D, onOff 1 sets bit 7, giving 0xFD. Value 5 with onOff
    // 0 gives 0x05. Only bit 0 of onOff counts.
    const auto byte = static_cast<std::uint8_t>((static_cast<std::uint8_t>(value) & 0x7F) | ((onOff & 1) << 7));
    return DeviceWriteByte(hid, byte, address);
}

std::optional<std::uint16_t> CpiTableOfSelector(std::uint8_t selector) {
    // Selector 0 selects the first mode's table; 1 up to kGameProfiles - 1 selects the second;
    // anything higher has no table.
    if (selector == 0) return device_map::kCpiTableMode1;
    if (selector < kGameProfiles) return device_map::kCpiTableMode2;
    return std::nullopt;
}

std::optional<int> CurrentLevelOfCpiTable(std::span<const std::uint8_t, device_map::kCpiTableSize> table) {
    const int level = table[1];
    if (level > static_cast<int>(kCurrentCpiIndexMax)) return std::nullopt;
    return level;
}

int DeviceReadCurrentCpiIndex(TkoHIDData& hid, int& index) {
    std::uint8_t selector = 0;
    const int r1 = DeviceReadByte(hid, selector, device_map::kSelector);
    // The pause comes before the error check, so it follows every selector read, failed ones
    // included; the 50 ms pause below works the same way.
    sleeper()(std::chrono::milliseconds(100));
    if (r1 != 0) return r1;
    // A selector no one wrote would send the read to a table at random.
    const auto address = CpiTableOfSelector(selector);
    if (!address) return EBADMSG;
    std::array<std::uint8_t, device_map::kCpiTableSize> table{};
    const int r2 = DeviceReadBlock32(hid, table, *address);
    sleeper()(std::chrono::milliseconds(50));
    if (r2 != 0) return r2;
    const auto level = CurrentLevelOfCpiTable(table);
    if (!level) return EBADMSG;
    index = *level;
    return 0;
}

}  // namespace px
