#pragma once
// One line of the emulator's log per report that reached the mouse or left
// it, so that tests can check the order of commands and the pauses between
// them:
//   <time µs> <client> <in|out> <feature|input> <report id> <outcome> <hex|->
// time: microseconds of the system clock (since 1970); client: the number of
// the connection (from 1); in: a feature report set by the host; out: the
// answer to a feature get, or an input report sent to that client;
// outcome: ok, failed, garbled or refused; the report's bytes, id first, in
// lower-case hex ("-" when there are none).

#include "emulator/device_model.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace px::emulator {

struct LogLine {
    std::int64_t timeUs = 0;
    int client = 0;
    bool toDevice = true;  // "in"
    bool input = false;    // "input" rather than "feature"
    std::uint8_t reportId = 0;
    Outcome outcome = Outcome::Ok;
    std::vector<std::uint8_t> bytes;
};

QString formatLogLine(const LogLine& line);
std::optional<LogLine> parseLogLine(const QString& text);

// Every line of the log at `path` that parses, in file order.
std::vector<LogLine> readLog(const QString& path);

}  // namespace px::emulator
