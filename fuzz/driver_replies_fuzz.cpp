// What the emulated filter-driver endpoint answers, as a broken or hostile
// one may: the caller gets the driver's result as sent, its buffer changes
// only on result 0 and never beyond its own length, and an answer that is no
// reply is an absent device with the buffer untouched.
#include "platform/driver/driver_channel.h"
#include "platform/driver/driver_wire.h"
#include "platform/driver/emulated_channel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> answer(data, size);
    const auto reply = px::driver::wire::decodeReply(answer);
    // The buffers Sentry sends: none, the level (2 bytes), the CPI record (238).
    for (const std::size_t length : {std::size_t{0}, std::size_t{2}, std::size_t{238}}) {
        constexpr std::uint8_t kBefore = 0x5A;
        std::vector<std::uint8_t> buffer(length, kBefore);
        const std::uint32_t result = px::driver::takeDriverReply(answer, buffer);
        const auto untouched = [&] { return std::ranges::all_of(buffer, [](std::uint8_t b) { return b == kBefore; }); };
        if (!reply) {
            if (result != px::driver::kErrorNotReady || !untouched()) std::abort();
            continue;
        }
        if (result != reply->result) std::abort();
        if (result != 0) {
            if (!untouched()) std::abort();
            continue;
        }
        const std::size_t copied = std::min(length, reply->buffer.size());
        if (!std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(copied), reply->buffer.begin())) std::abort();
        if (!std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(copied), buffer.end(), [](std::uint8_t b) { return b == kBefore; }))
            std::abort();
    }
    return 0;
}
