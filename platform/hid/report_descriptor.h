#pragma once
// A reader of HID report descriptors that finds what the device layer needs
// to pick and talk to a collection: the usage page and usage of each
// top-level collection, the report ids it owns and the length of its longest
// input, output and feature report. The kernel hands hidraw users only the
// raw descriptor, so this takes the place of the parsed capabilities that
// other systems provide.
//
// Lengths follow the usual convention of HID capabilities: the bytes of the
// longest report of the kind, plus one for the report-id byte (also when the
// collection uses no report ids, where that byte is 0).

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace px::hid {

struct TopLevelCollection {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::uint16_t inputReportLength = 0;  // 0 when it has no reports of the kind
    std::uint16_t outputReportLength = 0;
    std::uint16_t featureReportLength = 0;
    // Report ids of its input reports; empty when the device uses no ids.
    std::set<std::uint8_t> inputReportIds;
    bool usesReportIds = false;
};

struct ParsedDescriptor {
    std::vector<TopLevelCollection> collections;
};

// Parses `descriptor`. A malformed descriptor (an item cut off, collections
// that do not balance, report id 0, a pop without a push, a report longer
// than 64 KiB) gives nullopt and, when `error` is not null, says why.
std::optional<ParsedDescriptor> parseReportDescriptor(std::span<const std::uint8_t> descriptor,
                                                      QString* error = nullptr);

}  // namespace px::hid
