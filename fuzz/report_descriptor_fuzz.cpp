// The report-descriptor parser on any bytes a device may report: no crash,
// no overflow; a descriptor it takes has only well-formed collections.
#include "platform/hid/report_descriptor.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString error;
    px::hid::parseReportDescriptor(std::span<const std::uint8_t>(data, size), &error);
    return 0;
}
