/*
 * Forwards driver requests to the emulator's driver socket, one connection per request, and copies
 * the driver's answer back into the caller's buffer.
 */
#include "platform/driver/emulated_channel.h"

#include "platform/driver/device_node_channel.h"
#include "platform/driver/driver_wire.h"
#include "platform/hid/emulator_wire.h"

#include <unistd.h>

#include <algorithm>

namespace px::driver {

std::uint32_t EmulatedChannel::deviceIoControl(const QString& deviceName, std::uint32_t code,
                                              std::span<std::uint8_t> buffer) {
    // A name that is not plain or exceeds the one-byte length field, or a buffer beyond
    // kMaxBuffer, is refused as an absent device before any connection is made.
    if (!isPlainDeviceName(deviceName) || deviceName.toUtf8().size() > 255 || buffer.size() > wire::kMaxBuffer)
        return kErrorNotReady;
    int error = 0;
    const int fd = hid::wire::connectTo(hid::wire::socketPath(folder_, wire::kDriverSocket), &error);
    if (fd < 0) return kErrorNotReady;
    const auto request = wire::encodeRequest({deviceName, code, std::vector<std::uint8_t>(buffer.begin(), buffer.end())});
    std::vector<std::uint8_t> answer;
    int e = hid::wire::sendMessage(fd, request);
    // Receives only after a successful send; any socket failure, or no reply within kReplyTimeout,
    // counts as an absent device.
    if (e == 0) e = hid::wire::receiveMessage(fd, answer, hid::wire::kReplyTimeout);
    ::close(fd);
    if (e != 0) return kErrorNotReady;
    return takeDriverReply(answer, buffer);
}

std::uint32_t takeDriverReply(std::span<const std::uint8_t> answer, std::span<std::uint8_t> buffer) {
    const auto reply = wire::decodeReply(answer);
    if (!reply) return kErrorNotReady;
    // Copies no more than the caller's size: a 2-byte buffer given a 3-byte reply keeps the first
    // 2 bytes, and a shorter reply leaves the tail unchanged.
    if (reply->result == 0) std::copy_n(reply->buffer.begin(), std::min(reply->buffer.size(), buffer.size()), buffer.begin());
    return reply->result;
}

}  // namespace px::driver
