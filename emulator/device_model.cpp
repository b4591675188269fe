/*
 * Carries out the emulated firmware on its own copy of the onboard memory. Every set or get first
 * passes admitRequest, which spends injected failures before it checks the report id and length.
 * handleSetFeature then acts on the command byte. A read block only stages its answer in staged_,
 * and a later handleGetFeature with the matching report id copies that answer out. Memory writes,
 * CPI steps and mode switches raise memoryChanged_, which takeMemoryChanged hands out once.
 */
#include "emulator/device_model.h"

#include <algorithm>
#include <cerrno>

namespace px::emulator {

namespace {

enum Command : std::uint8_t { Apply = 1, WriteBlock = 2, ReadBlock = 3, LedPreview = 4, WriteSession = 6 };

constexpr std::size_t kHeaderEnd = 8;  // report id + seven header bytes
constexpr std::uint8_t kFiller = 0xFA;

// Reads two bytes, low byte first: the bytes 0x10, 0x02 give 0x0210, which is 528. Callers use it
// only on reports already checked to be at least 16 bytes long.
std::uint16_t u16(std::span<const std::uint8_t> r, std::size_t at) {
    return static_cast<std::uint16_t>(r[at] | (r[at + 1] << 8));
}

}  // namespace

std::size_t featureReportLength(std::uint8_t reportId) {
    switch (reportId) {
    case 2: return 16;
    case 3: return 64;
    case 4: return 1024;
    case 5: return 2048;
    case 6: return 4096;
    default: return 0;
    }
}

// Counts the eight header bytes before it chooses. A 56-byte payload gives 64 bytes and report 3,
// while 57 bytes give 65 bytes and report 4. A payload over 4088 bytes fits no report and gives 0.
std::uint8_t featureReportIdFor(std::size_t payload) {
    const std::size_t n = payload + kHeaderEnd;
    if (n <= 16) return 2;
    if (n <= 64) return 3;
    if (n <= 1024) return 4;
    if (n <= 2048) return 5;
    if (n <= 4096) return 6;
    return 0;
}

const char* outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Ok: return "ok";
    case Outcome::Failed: return "failed";
    case Outcome::Garbled: return "garbled";
    case Outcome::Refused: return "refused";
    }
    // Reached only for a value outside the four enumerators.
    return "ok";
}

DeviceModel::DeviceModel(const Memory& memory) : memory_(memory) {}

int DeviceModel::refuse() {
    lastOutcome_ = Outcome::Refused;
    return EPIPE;
}

// Every request first meets the failures a test asked for, then the report
// id and length checks of the firmware.
int DeviceModel::admitRequest(std::span<const std::uint8_t> report) {
    // An empty report has no id to check. A pending injected failure is still spent through the id
    // 0, length 0 path; without one, the report is refused.
    if (report.empty()) {
        lastOutcome_ = Outcome::Ok;
        return failNext_ > 0 ? admitRequest(0, 0) : refuse();
    }
    return admitRequest(report[0], report.size());
}

int DeviceModel::admitRequest(std::uint8_t reportId, std::size_t length) {
    lastOutcome_ = Outcome::Ok;
    if (failNext_ > 0) {
        --failNext_;
        lastOutcome_ = Outcome::Failed;
        return EIO;
    }
    // Id 0 and ids from 7 upward have length 0 and are refused. Any other report must have exactly
    // its table length, so a 20-byte report 2 is refused.
    if (featureReportLength(reportId) == 0 || length != featureReportLength(reportId)) return refuse();
    return 0;
}

// Spends an injected failure just as a set would, so the handleSetFeature that follows meets the
// next one.
int DeviceModel::admitSet(std::uint8_t reportId, std::size_t length) { return admitRequest(reportId, length); }

int DeviceModel::handleSetFeature(std::span<const std::uint8_t> report) {
    if (const int error = admitRequest(report)) return error;
    const std::uint8_t id = report[0];
    const std::uint8_t command = report[1];
    // Everything but a block write travels in the smallest report.
    if (command != WriteBlock && id != 2) return refuse();

    switch (command) {
    case WriteBlock:
    case ReadBlock: {
        const std::size_t address = u16(report, 2);
        const std::size_t length = u16(report, 4);
        // Both values come from 16-bit fields, so the sum cannot overflow. A block that ends
        // exactly at kMemorySize is accepted.
        if (address + length > kMemorySize) return refuse();
        // A write must arrive in the exact report that fits its block: 100 bytes need 108, so only
        // report 4 is taken. For a read, this is the report that will carry the answer.
        const std::uint8_t replyId = featureReportIdFor(length);
        if (replyId == 0) return refuse();
        if (command == WriteBlock) {
            if (id != replyId) return refuse();
            std::copy_n(report.begin() + kHeaderEnd, length, memory_.begin() + static_cast<std::ptrdiff_t>(address));
            // A zero-length write is accepted but does not count as a change.
            if (length > 0) memoryChanged_ = true;
            return 0;
        }
        // The whole answer is zeroed first, which replaces any earlier staged answer and leaves
        // bytes 1 to 7 zero when the header is not echoed.
        staged_.assign(featureReportLength(replyId), 0);
        staged_[0] = replyId;
        if (echoesHeader_) {
            std::copy_n(report.begin() + 1, 5, staged_.begin() + 1);  // command, address, length
            staged_[6] = kFiller;
            staged_[7] = kFiller;
        }
        std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(address), length, staged_.begin() + kHeaderEnd);
        return 0;
    }
    case Apply:
        ++applyCount_;
        lastApply_ = {report[2], report[3]};
        ledPreview_.reset();  // the stored light shows again
        return 0;
    case LedPreview: {
        std::array<std::uint8_t, 5> light{};
        std::copy_n(report.begin() + 2, light.size(), light.begin());
        ledPreview_ = light;
        return 0;
    }
    case WriteSession:
        // Parameter 0 opens a session, 1 closes one, and any other value is refused without
        // changing the depth.
        if (report[2] == 0) {
            ++sessionDepth_;
        } else if (report[2] == 1) {
            if (sessionDepth_ > 0) --sessionDepth_;
            else ++extraCloses_;
        } else {
            return refuse();
        }
        return 0;
    default: return refuse();
    }
}

int DeviceModel::handleGetFeature(std::span<std::uint8_t> report) {
    if (const int error = admitRequest(report)) return error;
    const std::uint8_t id = report[0];
    // Without a staged answer of this size the firmware answers a blank report.
    std::fill(report.begin() + 1, report.end(), 0);
    // staged_ is kept after the copy, so the same answer can be fetched again until another read
    // replaces it or powerCycle clears it.
    if (!staged_.empty() && staged_[0] == id) std::copy(staged_.begin(), staged_.end(), report.begin());
    if (garbleNext_ > 0) {
        --garbleNext_;
        for (std::size_t i = 1; i < report.size(); ++i) report[i] = static_cast<std::uint8_t>(~report[i]);
        lastOutcome_ = Outcome::Garbled;
    }
    return 0;
}

std::vector<std::uint8_t> DeviceModel::buttonReport() const {
    std::vector<std::uint8_t> r(kInputReportLength, 0);
    r[0] = kButtonReportId;
    r[1] = static_cast<std::uint8_t>(buttons_);
    r[2] = static_cast<std::uint8_t>(buttons_ >> 8);
    r[3] = static_cast<std::uint8_t>(buttons_ >> 16);
    return r;
}

std::vector<std::uint8_t> DeviceModel::eventReport(std::uint8_t kind, std::uint8_t value) const {
    std::vector<std::uint8_t> r(kInputReportLength, 0);
    r[0] = kEventReportId;
    r[1] = kind;
    r[2] = value;
    return r;
}

std::optional<std::vector<std::uint8_t>> DeviceModel::pressButton(int button) {
    if (button < 0 || button >= kButtonCount) return std::nullopt;
    // The shift is well defined because the range check keeps button below 24.
    buttons_ |= 1u << button;
    return buttonReport();
}

std::optional<std::vector<std::uint8_t>> DeviceModel::releaseButton(int button) {
    if (button < 0 || button >= kButtonCount) return std::nullopt;
    buttons_ &= ~(1u << button);
    return buttonReport();
}

std::size_t DeviceModel::activeCpiTable() const { return memory_[kSelectorAddress] == 0 ? kCpiTableMode1 : kCpiTableMode2; }

std::optional<std::vector<std::uint8_t>> DeviceModel::pressCpiButton() {
    const std::size_t table = activeCpiTable();
    // The count byte at the table start is capped at 10, and the current level is in the next
    // byte. The entry for level k starts at table + 2 + 3k, and a zero first byte marks that level
    // as disabled.
    const std::size_t count = std::min<std::size_t>(memory_[table], kCpiLevels);
    if (count == 0) return std::nullopt;
    const std::size_t current = memory_[table + 1];
    // From the level after the current one, wrapping; a current level beyond
    // the table starts over at the first.
    const std::size_t start = current < count ? current + 1 : 0;
    // With a count of 4, current level 3 and level 0 disabled, the search tries 0 and then selects
    // 1. If only the current level is enabled, it is chosen again and still reported.
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t k = (start + step) % count;
        if (memory_[table + 2 + 3 * k] == 0) continue;
        memory_[table + 1] = static_cast<std::uint8_t>(k);
        memoryChanged_ = true;
        return eventReport(2, static_cast<std::uint8_t>(k));
    }
    return std::nullopt;
}

std::vector<std::uint8_t> DeviceModel::pressModeButton() {
    // A nonzero selector counts as the second mode and switches to 0, while 0 switches to 1. The
    // event carries the new value.
    const std::uint8_t mode = memory_[kSelectorAddress] == 0 ? 1 : 0;
    memory_[kSelectorAddress] = mode;
    memoryChanged_ = true;
    return eventReport(1, mode);
}

void DeviceModel::powerCycle() {
    sessionDepth_ = 0;
    staged_.clear();
    ledPreview_.reset();
    buttons_ = 0;
}

// Clears the flag while returning it, so each change is reported once.
bool DeviceModel::takeMemoryChanged() { return std::exchange(memoryChanged_, false); }

}  // namespace px::emulator
