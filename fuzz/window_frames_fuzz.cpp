// Bytes another process writes to a window's message endpoint: the endpoint
// reads at most one frame per connection, hands its handler only the known
// message numbers, and never faults on a short, long or garbled frame.
// The same bytes, cut into frames, must decode to what encodes back to them.
#include "platform/ipc/message_frame.h"
#include "platform/ipc/window_messages.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct World {
    World() {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
        qputenv("PX740_RUNTIME_DIR", QFile::encodeName(dir.path()));
        app = new QCoreApplication(argc, argv);
        endpoint = new px::ipc::Endpoint(QStringLiteral("FuzzWindow"));
        endpoint->setHandler([](const px::ipc::Message& m) {
            if (!px::ipc::isKnownMessage(m.message)) std::abort();
        });
        endpoint->setActivateHandler([] {});
        if (!endpoint->listen()) std::abort();
    }
    QTemporaryDir dir;
    int argc = 1;
    char name[16] = "fuzz";
    char* argv[2] = {name, nullptr};
    QCoreApplication* app = nullptr;
    px::ipc::Endpoint* endpoint = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace frame = px::ipc::frame;
    for (std::size_t pos = 0; pos + frame::kSize <= size; pos += frame::kSize) {
        const auto f = frame::decode(std::span<const std::uint8_t, frame::kSize>(data + pos, frame::kSize));
        if (f && std::memcmp(frame::encode(*f).data(), data + pos, frame::kSize) != 0) std::abort();
    }

    static World world;
    QLocalSocket socket;
    socket.connectToServer(QStringLiteral("%1/px740/FuzzWindow").arg(world.dir.path()));
    if (!socket.waitForConnected(1000)) std::abort();
    socket.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    socket.flush();
    // A whole frame is answered by hanging up (after the reply to a send);
    // for a short one the endpoint waits for the rest, so give it a moment.
    const int rounds = size >= frame::kSize ? 200 : 3;
    for (int round = 0; round < rounds && socket.state() == QLocalSocket::ConnectedState; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        socket.waitForReadyRead(0);
    }
    if (size >= frame::kSize && socket.state() == QLocalSocket::ConnectedState) std::abort();  // a frame left unanswered
    if (socket.bytesAvailable() > qint64(frame::kSize)) std::abort();  // one reply at most
    socket.abort();
    QCoreApplication::processEvents();
    return 0;
}
