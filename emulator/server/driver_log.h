#pragma once
// The emulated filter driver's log, <folder>/driver.log: one line per request
// it received, so that tests can see what the driver was told and when:
//   <time µs> <device name> <code, 8 hex digits> <result> <buffer hex|->
// time: microseconds of the system clock (since 1970), as in the emulator's
// log; result: what the request was answered (0 taken, 21 no such device).

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace px::emulator {

inline constexpr const char* kDriverLogFile = "driver.log";

struct DriverLogLine {
    std::int64_t timeUs = 0;
    QString deviceName;
    std::uint32_t code = 0;
    std::uint32_t result = 0;
    std::vector<std::uint8_t> bytes;
};

QString formatDriverLogLine(const DriverLogLine& line);
std::optional<DriverLogLine> parseDriverLogLine(const QString& text);
// Every line of the log at `path` that parses, in file order.
std::vector<DriverLogLine> readDriverLog(const QString& path);

}  // namespace px::emulator
