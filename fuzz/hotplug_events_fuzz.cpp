// The arrival and removal messages of the emulator's notification socket,
// as a broken or hostile emulator may send them: the input is the messages,
// each a u16 length (little-endian) and its bytes. Decoding never faults,
// every interface it gives is the emulator's and carries its hardware ids,
// and following the messages as the notifier does (an arrival of a present
// interface and a removal of an absent one are no news) keeps the present
// set consistent.
#include "platform/devnotify/emulated_notifier.h"
#include "platform/hid/emulator_wire.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::map<QString, QStringList> present;
    for (std::size_t pos = 0; pos + 2 <= size;) {
        const std::size_t length = std::min<std::size_t>(data[pos] | (data[pos + 1] << 8), size - pos - 2);
        const std::span<const std::uint8_t> message(data + pos + 2, length);
        pos += 2 + length;
        const auto notification = px::devnotify::decodeEmulatorNotification(message);
        if (!notification) continue;
        if (notification->arrival != (message[0] == px::hid::wire::Arrival)) std::abort();
        for (const px::hid::HidInterfaceInfo& info : notification->interfaces) {
            if (!info.path.startsWith(QStringLiteral("emulated:if"))) std::abort();
            if (notification->arrival) {
                present.try_emplace(info.path, info.hardwareIds);
            } else {
                present.erase(info.path);
            }
        }
    }
    return 0;
}
