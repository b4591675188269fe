/*
 * Turns one vendor input report into the action it asks for. Report 7 gives a key index from a
 * one-bit mask, and report 8 gives a CPI level or a mode switch; any other shape gives Kind::None.
 */
#include "sentry/mouse/input_reports.h"

#include <bit>

namespace px {

InputReportAction DecodeInputReport(std::uint8_t reportId, std::span<const std::uint8_t> data) {
    using Kind = InputReportAction::Kind;
    if (data.size() != kInputReportDataBytes) return {};
    if (reportId == 7) {
        const std::uint32_t mask = data[0] | (data[1] << 8) | (static_cast<std::uint32_t>(data[2]) << 16);
        // No bit set (all released) or several bits give nothing; for example 0x20 in byte 2 is
        // bit 21, so key index 21.
        if (std::popcount(mask) != 1) return {};
        return {Kind::KeyIndex, static_cast<std::uint32_t>(std::countr_zero(mask))};
    }
    if (reportId == 8) {
        if (data[0] == 2) return {Kind::CpiLevel, data[1]};
        if (data[0] == 1 && data[1] <= 1) return {Kind::ModeSwitch, data[1] == 0 ? kModeSwitchTo0 : kModeSwitchTo1};
    }
    return {};
}

}  // namespace px
