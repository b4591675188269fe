// The emulated mouse's request handling on any stream of requests: each
// request is one byte (bit 0: set or get; the rest picks the report id 2 to
// 6, or an id the mouse does not have) and the report's bytes after its id.
// No request may crash it or take it outside its memory.
#include "emulator/device_model.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    px::emulator::DeviceModel model;
    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t op = data[pos++];
        const std::uint8_t id = static_cast<std::uint8_t>((op >> 1) % 6 + 1);  // 1 has no report
        std::size_t length = px::emulator::featureReportLength(id);
        if (length == 0) length = 16;
        // A report of the wrong length now and then.
        if ((op & 0x80) != 0 && length > 1) length -= 1;
        std::vector<std::uint8_t> report(length, 0);
        report[0] = id;
        const std::size_t take = std::min(length - 1, size - pos);
        std::copy_n(data + pos, take, report.begin() + 1);
        pos += take;
        if ((op & 1) == 0) {
            model.handleSetFeature(report);
        } else {
            model.handleGetFeature(report);
        }
        if ((op & 0x40) != 0) {
            model.pressCpiButton();
            model.pressModeButton();
        }
    }
    return 0;
}
