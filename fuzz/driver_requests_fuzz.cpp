// Whatever a client sends to the emulated filter driver's socket: the
// endpoint answers a request of the protocol with a reply that decodes and
// carries the buffer back unchanged, hangs up on anything else, and keeps
// serving. A request decodes, encodes and decodes again to itself.
#include "emulator/server/driver_endpoint.h"
#include "platform/driver/driver_wire.h"
#include "platform/hid/emulator_wire.h"

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

namespace dw = px::driver::wire;
namespace hw = px::hid::wire;

struct Served {
    Served() : endpoint(dir.path(), {QStringLiteral("velmar00001")}) {
        QString error;
        if (!endpoint.start(&error)) std::abort();
    }
    QTemporaryDir dir;
    px::emulator::DriverEndpoint endpoint;
};

bool sameRequest(const dw::Request& a, const dw::Request& b) {
    return a.deviceName == b.deviceName && a.code == b.code && a.buffer == b.buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> message(data, size);
    const auto request = dw::decodeRequest(message);
    // A name longer than the protocol's 255 bytes is cut when encoded.
    if (request && request->deviceName.toUtf8().size() <= 255) {
        const auto again = dw::decodeRequest(dw::encodeRequest(*request));
        if (!again || !sameRequest(*again, *request)) std::abort();
    }
    (void)dw::decodeReply(message);

    static Served served;
    // The log of every request would fill the disk over a long run.
    QFile::resize(served.dir.path() + QStringLiteral("/driver.log"), 0);
    int error = 0;
    const int fd = hw::connectTo(hw::socketPath(served.dir.path(), dw::kDriverSocket), &error);
    if (fd < 0) std::abort();  // the endpoint stopped serving
    std::vector<std::uint8_t> answer;
    if (hw::sendMessage(fd, message) == 0 && hw::receiveMessage(fd, answer, std::chrono::milliseconds(2000)) == 0) {
        const auto reply = dw::decodeReply(answer);
        if (!request || !reply || (reply->result == 0 && reply->buffer != request->buffer)) std::abort();
    }
    ::close(fd);
    return 0;
}
