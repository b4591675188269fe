/*
 * Walks a report descriptor item by item and sums, per top-level collection, the bits of its
 * input, output and feature reports for each report id. The walk keeps the tracked global fields
 * (with a push/pop stack), the first usage since the last main item, and the collection depth. A
 * Collection at depth 0 opens a builder, and main data items below it add size × count bits to
 * that builder's per-id totals. At the end each kind's length is derived from its largest total.
 * Any malformed item stops the walk and gives nullopt.
 */
#include "platform/hid/report_descriptor.h"

#include <map>

namespace px::hid {

namespace {

// The item type sits in bits 2–3 of the prefix byte.
enum ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2 };

// Tags are the high nibble of the prefix byte; the values here are those nibbles.
enum MainTag : std::uint8_t { Input = 0x8, Output = 0x9, Collection = 0xA, Feature = 0xB, EndCollection = 0xC };

enum GlobalTag : std::uint8_t { UsagePage = 0x0, ReportSize = 0x7, ReportId = 0x8, ReportCount = 0x9, Push = 0xA, Pop = 0xB };

enum LocalTag : std::uint8_t { Usage = 0x0 };

// Nesting deeper than this is no real device; it bounds the state stack.
constexpr std::size_t kMaxDepth = 64;
// Bounds the Push stack, as kMaxDepth bounds nesting.
constexpr std::size_t kMaxPushes = 64;
// A report's data bits are capped so that the byte length, plus the id byte,
// fits the 16-bit lengths of the capabilities.
constexpr std::uint64_t kMaxReportBits = 8ull * 65534;

// Only these globals are tracked, so a Push saves and a Pop restores just these four.
struct GlobalState {
    std::uint16_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

// Bits per report id for one kind of report of one collection.
using ReportBits = std::map<std::uint8_t, std::uint64_t>;

struct CollectionBuilder {
    TopLevelCollection info;
    ReportBits input, output, feature;
};

// Takes the largest per-id total, rounds it up to whole bytes and adds the id byte. For example,
// id 3 with 8 bits × 2 gives 16 bits, so 2 + 1 = 3 bytes; 17 bits gives 3 + 1 = 4. An empty map
// gives 0. The cast cannot truncate, because kMaxReportBits caps the result at 65534 + 1.
std::uint16_t byteLength(const ReportBits& bits) {
    std::uint64_t longest = 0;
    for (const auto& [id, n] : bits) longest = std::max(longest, n);
    if (bits.empty()) return 0;
    return static_cast<std::uint16_t>((longest + 7) / 8 + 1);
}

// Callers discard the false and return nullopt themselves.
bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

std::optional<ParsedDescriptor> parseReportDescriptor(std::span<const std::uint8_t> d, QString* error) {
    GlobalState global;
    std::vector<GlobalState> pushed;
    // The usage a Collection item takes: the first Usage since the last main item.
    bool haveUsage = false;
    std::uint32_t firstUsage = 0;
    std::size_t depth = 0;
    std::vector<CollectionBuilder> collections;
    bool anyReportId = false;

    std::size_t pos = 0;
    while (pos < d.size()) {
        const std::uint8_t prefix = d[pos];
        // A long item is 0xFE, a data-size byte and a tag byte, followed by the data, so the walk
        // skips 3 + size bytes.
        if (prefix == 0xFE) {  // long item: carries nothing a collection needs
            // The first check guarantees that d[pos + 1] exists before the second reads it.
            if (pos + 3 > d.size() || pos + 3 + d[pos + 1] > d.size()) {
                fail(error, QStringLiteral("long item cut off at byte %1").arg(pos));
                return std::nullopt;
            }
            pos += 3 + d[pos + 1];
            continue;
        }
        // Size code 3 means four bytes. For example, prefix 0x97 gives size code 3, so 4 bytes;
        // type 1 is Global and tag 9 is Report Count.
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        const auto type = static_cast<std::uint8_t>((prefix >> 2) & 3);
        const auto tag = static_cast<std::uint8_t>(prefix >> 4);
        if (pos + 1 + size > d.size()) {
            fail(error, QStringLiteral("item cut off at byte %1").arg(pos));
            return std::nullopt;
        }
        std::uint32_t value = 0;
        // The data is little-endian and is read unsigned, with no sign extension.
        for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(d[pos + 1 + i]) << (8 * i);
        // The item's start is kept for error messages, since pos moves past the item here.
        const std::size_t at = pos;
        pos += 1 + size;

        if (type == Global) {
            switch (tag) {
            case UsagePage: global.usagePage = static_cast<std::uint16_t>(value); break;
            case ReportSize: global.reportSize = value; break;
            case ReportCount: global.reportCount = value; break;
            case ReportId:
                // Two- and four-byte items can carry ids above 255.
                if (value == 0 || value > 255) {
                    fail(error, QStringLiteral("invalid report id %1 at byte %2").arg(value).arg(at));
                    return std::nullopt;
                }
                global.reportId = static_cast<std::uint8_t>(value);
                anyReportId = true;
                break;
            case Push:
                if (pushed.size() >= kMaxPushes) {
                    fail(error, QStringLiteral("too many pushes at byte %1").arg(at));
                    return std::nullopt;
                }
                pushed.push_back(global);
                break;
            case Pop:
                if (pushed.empty()) {
                    fail(error, QStringLiteral("pop without push at byte %1").arg(at));
                    return std::nullopt;
                }
                global = pushed.back();
                pushed.pop_back();
                break;
            default: break;  // logical and physical ranges, units: not needed
            }
            continue;
        }
        if (type == Local) {
            if (tag == Usage && !haveUsage) {
                // A four-byte usage names its page in the high half.
                haveUsage = true;
                // With usage page 0xFFA0, Usage 0x01 gives 0xFFA00001. A four-byte Usage
                // 0xFFA00001 gives the same value under any page.
                firstUsage = size == 4 ? value : ((static_cast<std::uint32_t>(global.usagePage) << 16) | (value & 0xFFFF));
            }
            continue;
        }
        if (type != Main) continue;  // reserved item type: skipped

        switch (tag) {
        case Collection:
            // Only top-level collections get an entry; nested ones just deepen the count.
            if (depth == 0) {
                CollectionBuilder c;
                // With no usage given, the collection takes usage 0 of the current page.
                const std::uint32_t u = haveUsage ? firstUsage : static_cast<std::uint32_t>(global.usagePage) << 16;
                c.info.usagePage = static_cast<std::uint16_t>(u >> 16);
                c.info.usage = static_cast<std::uint16_t>(u & 0xFFFF);
                collections.push_back(std::move(c));
            }
            if (++depth > kMaxDepth) {
                fail(error, QStringLiteral("collections nested too deep at byte %1").arg(at));
                return std::nullopt;
            }
            break;
        case EndCollection:
            if (depth == 0) {
                fail(error, QStringLiteral("end of a collection that was never opened at byte %1").arg(at));
                return std::nullopt;
            }
            --depth;
            break;
        case Input:
        case Output:
        case Feature: {
            // Fields outside any collection belong to none; devices do not
            // send them, so they are not counted.
            if (depth == 0) break;
            // depth > 0 means at least one top-level builder exists, and the last one is the
            // enclosing one.
            auto& c = collections.back();
            ReportBits& bits = tag == Input ? c.input : tag == Output ? c.output : c.feature;
            // operator[] creates the id's entry even for a field of zero bits, so that kind then
            // gets a length of 1 rather than 0.
            std::uint64_t& n = bits[global.reportId];
            // Each product is at most (2^32−1)², and the check below runs after every addition, so
            // the sum cannot wrap.
            n += static_cast<std::uint64_t>(global.reportSize) * global.reportCount;
            if (n > kMaxReportBits) {
                // For example, size 8 × count 0x10000 = 524288 bits, which is above the cap of
                // 524272.
                fail(error, QStringLiteral("report %1 longer than 64 KiB").arg(global.reportId));
                return std::nullopt;
            }
            // Id 0 never enters the set, so it stays empty for a device without ids.
            if (tag == Input && global.reportId != 0) c.info.inputReportIds.insert(global.reportId);
            break;
        }
        default: break;
        }
        // Every main item reaches this line, including ignored tags and fields outside
        // collections.
        haveUsage = false;  // local items last until the next main item
    }
    if (depth != 0) {
        fail(error, QStringLiteral("%1 collection(s) not closed").arg(depth));
        return std::nullopt;
    }

    ParsedDescriptor out;
    for (auto& c : collections) {
        c.info.inputReportLength = byteLength(c.input);
        c.info.outputReportLength = byteLength(c.output);
        c.info.featureReportLength = byteLength(c.feature);
        // A Report ID item anywhere marks all collections, not only the one that held it.
        c.info.usesReportIds = anyReportId;
        out.collections.push_back(std::move(c.info));
    }
    return out;
}

}  // namespace px::hid
