#pragma once
// The messages between the emulated backend of the driver channel and the
// emulator's filter-driver endpoint, over the SOCK_SEQPACKET socket
// "driver.sock" in the emulator's folder, one request per connection:
//   'D' u8 name length, name (UTF-8), u32 code, buffer bytes
//     -> 'd' u32 result, buffer bytes as the driver left them (result 0 only)
// Numbers are little-endian. A name the endpoint does not serve is answered
// with kErrorNotReady, as an absent device.

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace px::driver::wire {

inline constexpr const char* kDriverSocket = "driver.sock";
inline constexpr std::uint8_t kRequest = 'D';
inline constexpr std::uint8_t kReply = 'd';
// The largest buffer a request carries (the socket's message limit).
inline constexpr std::size_t kMaxBuffer = 8192;

struct Request {
    QString deviceName;
    std::uint32_t code = 0;
    std::vector<std::uint8_t> buffer;
};

struct Reply {
    std::uint32_t result = 0;
    std::vector<std::uint8_t> buffer;
};

std::vector<std::uint8_t> encodeRequest(const Request& request);
std::optional<Request> decodeRequest(std::span<const std::uint8_t> message);
std::vector<std::uint8_t> encodeReply(const Reply& reply);
std::optional<Reply> decodeReply(std::span<const std::uint8_t> message);

}  // namespace px::driver::wire
