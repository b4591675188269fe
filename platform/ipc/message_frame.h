#pragma once
// The bytes of one window message on an endpoint socket. Every frame has the
// same 20 bytes, little-endian:
//   0  u32  magic "PXM1"
//   4  u32  kind (post, send, activate, or the receiver's reply to a send)
//   8  u32  message number
//   12 u32  wParam
//   16 i32  lParam
// A fixed size means the receiver never allocates on a sender's say-so and a
// short or garbled frame is recognised before anything is dispatched.

#include "base/bytes.h"
#include "platform/ipc/window_messages.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace px::ipc::frame {

inline constexpr std::size_t kSize = 20;
inline constexpr std::uint32_t kMagic = 0x314D5850;  // "PXM1"

enum class Kind : std::uint32_t { Post = 1, Send = 2, Activate = 3, Reply = 4 };

using Bytes = std::array<std::uint8_t, kSize>;

struct Frame {
    Kind kind = Kind::Post;
    Message message;
};

inline Bytes encode(const Frame& f) {
    Bytes raw{};
    std::span<std::uint8_t, kSize> b(raw);
    bytes::setU32<0>(b, kMagic);
    bytes::setU32<4>(b, static_cast<std::uint32_t>(f.kind));
    bytes::setU32<8>(b, f.message.message);
    bytes::setU32<12>(b, f.message.wParam);
    bytes::setI32<16>(b, f.message.lParam);
    return raw;
}

// Empty for a frame with a wrong magic or an unknown kind.
inline std::optional<Frame> decode(std::span<const std::uint8_t, kSize> b) {
    if (bytes::getU32<0>(b) != kMagic) return std::nullopt;
    const std::uint32_t kind = bytes::getU32<4>(b);
    if (kind < static_cast<std::uint32_t>(Kind::Post) || kind > static_cast<std::uint32_t>(Kind::Reply))
        return std::nullopt;
    Frame f;
    f.kind = static_cast<Kind>(kind);
    f.message.message = bytes::getU32<8>(b);
    f.message.wParam = bytes::getU32<12>(b);
    f.message.lParam = bytes::getI32<16>(b);
    return f;
}

}  // namespace px::ipc::frame
