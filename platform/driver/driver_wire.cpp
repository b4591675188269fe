/*
 * Builds and parses the request and reply messages of the driver endpoint, with 32-bit numbers in
 * little-endian order.
 */
#include "platform/driver/driver_wire.h"

namespace px::driver::wire {

namespace {

// Least significant byte first: 0x8000800C becomes 0C 80 00 80.
void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads four bytes from `at` without checking; both decoders check the message size before calling
// it.
std::uint32_t u32At(std::span<const std::uint8_t> in, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
    return v;
}

}  // namespace

std::vector<std::uint8_t> encodeRequest(const Request& request) {
    QByteArray name = request.deviceName.toUtf8();
    // The length field is one byte, so a longer name is cut to 255 bytes.
    if (name.size() > 255) name.truncate(255);
    std::vector<std::uint8_t> out{kRequest, static_cast<std::uint8_t>(name.size())};
    out.insert(out.end(), name.begin(), name.end());
    appendU32(out, request.code);
    out.insert(out.end(), request.buffer.begin(), request.buffer.end());
    return out;
}

std::optional<Request> decodeRequest(std::span<const std::uint8_t> m) {
    if (m.size() < 2 || m[0] != kRequest) return std::nullopt;
    const std::size_t nameLength = m[1];
    // Requires the kind and length bytes, the whole name and the code: an 11-byte name needs at
    // least 17 bytes.
    if (m.size() < 2 + nameLength + 4) return std::nullopt;
    Request r;
    r.deviceName = QString::fromUtf8(reinterpret_cast<const char*>(m.data() + 2), static_cast<qsizetype>(nameLength));
    r.code = u32At(m, 2 + nameLength);
    r.buffer.assign(m.begin() + static_cast<std::ptrdiff_t>(2 + nameLength + 4), m.end());
    // The buffer is whatever follows the code, possibly empty, and may not exceed kMaxBuffer.
    if (r.buffer.size() > kMaxBuffer) return std::nullopt;
    return r;
}

std::vector<std::uint8_t> encodeReply(const Reply& reply) {
    std::vector<std::uint8_t> out{kReply};
    appendU32(out, reply.result);
    // A nonzero result carries no buffer bytes.
    if (reply.result == 0) out.insert(out.end(), reply.buffer.begin(), reply.buffer.end());
    return out;
}

std::optional<Reply> decodeReply(std::span<const std::uint8_t> m) {
    if (m.size() < 5 || m[0] != kReply) return std::nullopt;
    Reply r;
    r.result = u32At(m, 1);
    // Everything after the 5-byte header is the buffer, kept whatever the result.
    r.buffer.assign(m.begin() + 5, m.end());
    return r;
}

}  // namespace px::driver::wire
