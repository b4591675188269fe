#pragma once
// The emulated mouse itself, apart from any transport: what its firmware
// does with the feature reports of its vendor collection, and the input
// reports its buttons produce. The emulator process puts it behind sockets;
// unit tests plug it into the in-process HID backend.
//
// Feature reports (id: length incl. the id byte) 2: 16, 3: 64, 4: 1024,
// 5: 2048, 6: 4096. Byte 1 is the command, bytes 2 to 7 its parameters,
// byte 8 on the payload:
//   1 apply (b0, b1)            4 light preview (five bytes)
//   2 write block (address, length, 0xFA...), payload in the same report
//   3 read block (address, length, 0xFA...) in report 2; the answer is
//     fetched with a get of the report that fits length + 8: the id, the
//     seven header bytes echoed, then the data
//   6 write session: (0, 0) opens, (1, 0) closes; sessions nest and a close
//     without an open is harmless
// A block that leaves the memory, a report of the wrong length or id for
// its content, and unknown commands are refused (EPIPE, as a stalled
// endpoint) without any effect.
//
// Input reports, eight bytes with the id: 7 = the 24-bit button mask (low
// byte first); 8 = (2, level) after the CPI button moved to the next enabled
// level of the active mode's CPI table, (1, mode) after the mode button
// switched the mode selector.

#include "platform/hid/loopback_backend.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace px::emulator {

inline constexpr std::size_t kMemorySize = 4608;
using Memory = std::array<std::uint8_t, kMemorySize>;

// Places in the onboard memory the firmware itself reads.
inline constexpr std::size_t kSelectorAddress = 64;
inline constexpr std::size_t kCpiTableMode1 = 72;
inline constexpr std::size_t kCpiTableMode2 = 2376;
inline constexpr std::size_t kCpiTableSize = 32;
inline constexpr std::size_t kCpiLevels = 10;

inline constexpr std::uint8_t kButtonReportId = 7;
inline constexpr std::uint8_t kEventReportId = 8;
inline constexpr std::size_t kInputReportLength = 8;
inline constexpr int kButtonCount = 24;

// Report length of a feature report id; 0 for an id the mouse does not have.
std::size_t featureReportLength(std::uint8_t reportId);
// The feature report that carries a command of `payload` bytes.
std::uint8_t featureReportIdFor(std::size_t payload);

// What became of the last request (for the emulator's log).
enum class Outcome { Ok, Failed, Garbled, Refused };
const char* outcomeText(Outcome outcome);

class DeviceModel : public hid::LoopbackDevice {
public:
    explicit DeviceModel(const Memory& memory = Memory{});

    int handleSetFeature(std::span<const std::uint8_t> report) override;
    int handleGetFeature(std::span<std::uint8_t> report) override;
    Outcome lastOutcome() const { return lastOutcome_; }
    // What the firmware decides from a set's id and length alone, before
    // its data is read (a USB device stalls then or takes the data): 0, or
    // the error handleSetFeature would give, with the same effect on the
    // failures a test asked for.
    int admitSet(std::uint8_t reportId, std::size_t length);

    // The mouse side. Each returns the input report to send (id first), or
    // nothing when the action sends none.
    std::optional<std::vector<std::uint8_t>> pressButton(int button);    // 0..23
    std::optional<std::vector<std::uint8_t>> releaseButton(int button);  // 0..23
    std::optional<std::vector<std::uint8_t>> pressCpiButton();           // none without enabled levels
    std::vector<std::uint8_t> pressModeButton();

    // Fault injection: the next `count` requests (set or get) fail with EIO
    // and change nothing; the next `count` answers to a get are garbled
    // (everything after the report id inverted).
    void failNextRequests(int count) { failNext_ = std::max(0, count); }
    void garbleNextAnswers(int count) { garbleNext_ = std::max(0, count); }
    // A firmware that answers a read with its data only: the seven header
    // bytes of the answer stay zero instead of echoing the request.
    void setEchoesHeader(bool echoes) { echoesHeader_ = echoes; }

    // The mouse is unplugged: what only lives in its RAM (sessions, the
    // staged answer, the light preview, pressed buttons) is lost.
    void powerCycle();

    const Memory& memory() const { return memory_; }
    // True once after each change of the memory (to persist it).
    bool takeMemoryChanged();
    int sessionDepth() const { return sessionDepth_; }
    int extraCloses() const { return extraCloses_; }
    int applyCount() const { return applyCount_; }
    std::array<std::uint8_t, 2> lastApply() const { return lastApply_; }
    std::optional<std::array<std::uint8_t, 5>> ledPreview() const { return ledPreview_; }
    std::uint32_t buttonMask() const { return buttons_; }

private:
    int refuse();
    int admitRequest(std::span<const std::uint8_t> report);
    int admitRequest(std::uint8_t reportId, std::size_t length);
    std::size_t activeCpiTable() const;
    std::vector<std::uint8_t> eventReport(std::uint8_t kind, std::uint8_t value) const;
    std::vector<std::uint8_t> buttonReport() const;

    Memory memory_;
    bool memoryChanged_ = false;
    int sessionDepth_ = 0;
    int extraCloses_ = 0;
    int applyCount_ = 0;
    std::array<std::uint8_t, 2> lastApply_{};
    std::optional<std::array<std::uint8_t, 5>> ledPreview_;
    std::vector<std::uint8_t> staged_;  // the answer of the last read command
    std::uint32_t buttons_ = 0;
    int failNext_ = 0;
    int garbleNext_ = 0;
    bool echoesHeader_ = true;
    Outcome lastOutcome_ = Outcome::Ok;
};

}  // namespace px::emulator
