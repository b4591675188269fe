#pragma once
// The mouse's command protocol over feature reports of its vendor
// collection, and the map of its onboard memory.
//
// A command is a command byte, up to seven parameter bytes and, for block
// writes and reads, a payload. It travels as one feature report whose id
// follows from its length (n = payload + 8):
//   n <= 16: id 2 (16 bytes)   <= 64: id 3 (64)   <= 1024: id 4 (1024)
//   <= 2048: id 5 (2048)       <= 4096: id 6 (4096)
// Report bytes: the id, header bytes 0 to 6, the payload, zeros to the end.
// A block read sends its header in report 2 and fetches the answer with a
// get of the report that fits it: the id, seven header bytes, the data.
//
// Every routine reports the outcome: 0, or the errno of the failed
// exchange, so that a sequence of writes can stop at the first failure.
// Requests that do not fit the command buffer are refused before anything
// is sent. The fixed pauses go through a sleeper that tests replace.

#include "core/device/ko_hid_data.h"
#include "core/records/macro_records.h"

#include "base/bytes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace px {

// The collection every device command and presence check addresses; the
// data module sets it to the mouse's command collection when it starts.
extern USAGE_AND_PAGE DeviceUsagePair;
inline constexpr USAGE_AND_PAGE kMouseCommandCollection{1, 0xFFA0};

// --- the onboard memory map (byte addresses) ---------------------------------

namespace device_map {
inline constexpr std::uint16_t kModeStride = 2304;  // the second mode's blocks lie this far above the first's
inline constexpr std::uint16_t kWheelLed = 62;      // shared by both modes
inline constexpr std::uint16_t kSelector = 64;      // 0: the first mode is active
inline constexpr std::uint16_t kReportRates = 69;   // (code of mode 2 << 4) | code of mode 1
inline constexpr std::uint16_t kCpiTableMode1 = 72;
inline constexpr std::uint16_t kCpiTableMode2 = kCpiTableMode1 + kModeStride;  // 2376
inline constexpr std::uint16_t kButtonMapMode1 = 144;
inline constexpr std::uint16_t kButtonMapMode2 = kButtonMapMode1 + kModeStride;  // 2448
inline constexpr std::uint16_t kMacroBlocksMode1 = 209;                          // five blocks of 384 bytes
inline constexpr std::uint16_t kMacroBlocksMode2 = kMacroBlocksMode1 + kModeStride;  // 2513
inline constexpr std::uint16_t kLedConfigMode1 = 2177;
inline constexpr std::uint16_t kLedConfigMode2 = kLedConfigMode1 + kModeStride;  // 4481
inline constexpr std::size_t kCpiTableSize = 32;
inline constexpr std::size_t kButtonMapSize = 65;
inline constexpr std::size_t kLedConfigSize = 6;
}  // namespace device_map

// --- the command buffer --------------------------------------------------------

inline constexpr std::size_t kCommandBufferSize = 2059;

// Guard word (not sent), one zero byte (not sent), the eight header bytes
// (command, then parameters), the payload area.
template <class B>
class DeviceCommandView : public bytes::ImageView<DeviceCommandView, B, kCommandBufferSize> {
    using Base = bytes::ImageView<DeviceCommandView, B, kCommandBufferSize>;

public:
    using Base::Base;
    static constexpr std::size_t kGuard = 0;
    static constexpr std::size_t kHeader = 3;
    static constexpr std::size_t kHeaderSize = 8;
    static constexpr std::size_t kPayload = 11;
    static constexpr std::size_t kPayloadSize = 2048;
    static_assert(kPayload + kPayloadSize == kCommandBufferSize);

    std::uint16_t guard() const { return bytes::getU16<kGuard>(this->b_); }
    void setGuard(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<kGuard>(this->b_, v); }
    std::span<B, kHeaderSize> header() const { return bytes::field<kHeader, kHeaderSize>(this->b_); }
    std::span<B, kPayloadSize> payload() const { return bytes::field<kPayload, kPayloadSize>(this->b_); }
    std::uint8_t command() const { return header()[0]; }
};
using TDeviceCommand = bytes::ByteImage<DeviceCommandView, kCommandBufferSize>;

// A fresh buffer with the guard word and the header bytes given.
TDeviceCommand makeDeviceCommand(std::initializer_list<std::uint8_t> header);

enum DeviceCommandCode : std::uint8_t {
    kCommandApply = 1,
    kCommandWriteBlock = 2,
    kCommandReadBlock = 3,
    kCommandLedPreview = 4,
    kCommandWriteSession = 6,
};

// The payload length of the command in `b`: the 16-bit length of a block
// write or read (command compared on its low 7 bits), else 0.
std::size_t commandPayloadLength(const TDeviceCommand& b);
// The feature report for n = payload + 8 bytes, and its length.
std::uint8_t featureReportIdFor(std::size_t n);
std::uint32_t featureReportLength(std::uint8_t reportId);

// Longest block a single command moves: a write fills the payload area; a
// read's answer must fit the buffer from the header on.
inline constexpr std::size_t kMaxWriteLength = 2048;
inline constexpr std::size_t kMaxReadLength = 2040;

// --- sending -------------------------------------------------------------------

// Sends the command in `b` as one feature report. The report id is shifted
// into `b`'s header as it goes out.
int SendDeviceCommand(TkoHIDData& hid, TDeviceCommand& b);
// Sends the read command in `b` (its header in report 2), then fetches the
// answer into `b`: header bytes as the mouse sent them, data in the payload
// area. The echoed header is not compared with the request (a mouse need not
// echo it exactly); on a failed exchange `b` is unchanged.
int SendDeviceCommandAndRead(TkoHIDData& hid, TDeviceCommand& b);

// --- one routine per command -----------------------------------------------------

// Command 2 at `address`; nothing is sent for an empty block.
int DeviceWriteData(TkoHIDData& hid, std::span<const std::uint8_t> data, std::uint16_t address);
// Command 3; on 0 `data` holds the bytes read, else it is unchanged.
int DeviceReadData(TkoHIDData& hid, std::span<std::uint8_t> data, std::uint16_t address);
int DeviceApplySettings(TkoHIDData& hid, std::uint8_t first, std::uint8_t second);
// Command 4 with the first five bytes of a device light record.
int DeviceSetLedPreview(TkoHIDData& hid, std::span<const std::uint8_t, 6> light);
// Command 6: (0, 0) opens a write session, (1, 0) closes it.
int DeviceWriteSession(TkoHIDData& hid, std::uint8_t first, std::uint8_t second);

// A write session as a sequence holds it: from its opening to the end of
// the object, every report of the component goes to the device that took
// the opening (TkoHIDData::HoldConnection). A mouse unplugged and plugged
// back in between lost the session with its power; the reports after that
// fail with ENODEV, the close included, exactly as when it stays unplugged,
// so nothing reaches the mouse outside a session and no close it never
// opened is sent to it.
class TDeviceWriteSession {
public:
    explicit TDeviceWriteSession(TkoHIDData& hid) : hid_(hid) { hid_.HoldConnection(); }
    ~TDeviceWriteSession() { End(); }
    TDeviceWriteSession(const TDeviceWriteSession&) = delete;
    TDeviceWriteSession& operator=(const TDeviceWriteSession&) = delete;

    int Open() { return DeviceWriteSession(hid_, 0, 0); }
    int Close() { return DeviceWriteSession(hid_, 1, 0); }
    // The session's reports are over: later ones go wherever the mouse is
    // (a dialog that tells the outcome lets other events run).
    void End() {
        if (held_) hid_.ReleaseConnection();
        held_ = false;
    }

private:
    TkoHIDData& hid_;
    bool held_ = true;
};

int DeviceWriteButtonMap(TkoHIDData& hid, std::span<const std::uint8_t, device_map::kButtonMapSize> map, std::uint16_t address);
// Blocks 1 to 4 with their stored lengths (skipped when 0), block 5 always
// in full. A stored length outside 0..384 refuses the whole write before
// anything is sent (EINVAL); otherwise it stops at the first failed block.
int DeviceWriteMacrosMode1(TkoHIDData& hid, const TDEVICEMACROBLOCKS& blocks);
int DeviceWriteMacrosMode2(TkoHIDData& hid, const TDEVICEMACROBLOCKS& blocks);
int DeviceWriteByte(TkoHIDData& hid, std::uint8_t value, std::uint16_t address);
int DeviceReadByte(TkoHIDData& hid, std::uint8_t& value, std::uint16_t address);
int DeviceWriteBlock32(TkoHIDData& hid, std::span<const std::uint8_t, 32> block, std::uint16_t address);
int DeviceReadBlock32(TkoHIDData& hid, std::span<std::uint8_t, 32> block, std::uint16_t address);
int DeviceWriteLedConfig(TkoHIDData& hid, std::span<const std::uint8_t, device_map::kLedConfigSize> light, std::uint16_t address);
// One byte: (value & 0x7F) | (onOff << 7).
int DeviceWriteWheelLed(TkoHIDData& hid, std::int8_t value, std::uint8_t onOff, std::uint16_t address);
// The active level of the active mode: reads the selector, pauses 100 ms,
// reads that mode's CPI table, pauses 50 ms; index := byte 1 of the table.
// On failure index is unchanged. A reply that names no state the mouse can
// be in (see the two readers below) is a failed read too: EBADMSG.
int DeviceReadCurrentCpiIndex(TkoHIDData& hid, int& index);

// How the replies of that read are understood, for both programs.
//
// The selector byte holds what this system last wrote there: the mode index
// (Apply, a mode switch) or a profile index 0 to 4 (a profile switch); 0 means
// the first mode, any other of these the second. The address of the active
// mode's CPI table, or nothing for a byte no one writes (a garbled reply).
std::optional<std::uint16_t> CpiTableOfSelector(std::uint8_t selector);
// The current level from byte 1 of a CPI table: one of the levels a profile
// holds (0 to 9), or nothing.
std::optional<int> CurrentLevelOfCpiTable(std::span<const std::uint8_t, device_map::kCpiTableSize> table);

// Where the protocol's fixed pauses go (default: the thread sleeps). An
// empty function restores the default.
using DeviceSleeper = std::function<void(std::chrono::milliseconds)>;
void setDeviceSleeper(DeviceSleeper sleeper);

}  // namespace px
