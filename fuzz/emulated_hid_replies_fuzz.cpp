// What the emulated HID backend reads from the emulator's hid.sock, as a
// broken or hostile emulator may send it: the input is the answers, each a
// u16 length (little-endian) and its bytes, given in turn to whatever the
// backend asks (input reports, 'I', go out with the answer after them);
// once they run out the connection is closed. Listing,
// opening, feature reports and queued input reports never fault, and a
// report read fits its buffer.
#include "platform/hid/emulated_backend.h"
#include "platform/hid/emulator_wire.h"
#include "platform/hid/stop_signal.h"

#include <QTemporaryDir>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace {

namespace wire = px::hid::wire;

struct Listener {
    Listener() {
        const QByteArray path = wire::socketPath(dir.path(), wire::kHidSocket).toLocal8Bit();
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (static_cast<std::size_t>(path.size()) >= sizeof addr.sun_path) std::abort();
        std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || listen(fd, 16) < 0) std::abort();
    }
    QTemporaryDir dir;
    int fd = -1;
};

// Answers every message on every connection with the next answer, until
// `stopFd` is signalled.
void serve(int listenFd, int stopFd, std::deque<std::vector<std::uint8_t>> answers) {
    std::vector<int> clients;
    std::vector<std::uint8_t> buffer(wire::kMaxMessage);
    for (;;) {
        std::vector<pollfd> fds = {{stopFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
        for (const int c : clients) fds.push_back({c, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents & POLLIN) break;
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            int& c = clients[i - 2];
            const ssize_t n = recv(c, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0 && !answers.empty()) {
                // Input reports pushed before the answer go out with it, as
                // the emulator pushes them while a request is on its way.
                bool reply = false;
                while (!answers.empty() && !reply) {
                    reply = answers.front().empty() || answers.front()[0] != wire::Input;
                    send(c, answers.front().data(), answers.front().size(), MSG_NOSIGNAL);
                    answers.pop_front();
                }
                if (!answers.empty()) continue;
            }
            close(c);
            c = -1;
        }
        std::erase(clients, -1);
        if (fds[1].revents & POLLIN) {
            const int c = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) clients.push_back(c);
        }
    }
    for (const int c : clients) close(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Listener listener;
    std::deque<std::vector<std::uint8_t>> answers;
    for (std::size_t pos = 0; pos + 2 <= size;) {
        const std::size_t length = std::min<std::size_t>(data[pos] | (data[pos + 1] << 8), size - pos - 2);
        answers.emplace_back(data + pos + 2, data + pos + 2 + length);
        pos += 2 + length;
    }
    const int stopServer = eventfd(0, EFD_CLOEXEC);
    if (stopServer < 0) std::abort();
    std::thread server(serve, listener.fd, stopServer, std::move(answers));

    px::hid::EmulatedBackend backend(listener.dir.path());
    for (const auto& info : backend.enumerate())
        if (!info.path.startsWith(QStringLiteral("emulated:if"))) std::abort();
    int error = 0;
    if (auto handle = backend.open(wire::interfacePath(0), &error)) {
        std::vector<std::uint8_t> report(16, 0);
        report[0] = 2;
        (void)handle->getFeature(report);
        (void)handle->setFeature(report);
        px::hid::StopSignal stop;
        stop.set();
        std::vector<std::uint8_t> buffer(64);
        for (int i = 0; i < 100; ++i) {
            const auto r = handle->read(buffer, stop.fd());
            if (r.status != px::hid::ReadStatus::Report) break;
            if (r.length > buffer.size()) std::abort();
        }
    }

    const std::uint64_t one = 1;
    if (write(stopServer, &one, sizeof one) != sizeof one) std::abort();
    server.join();
    close(stopServer);
    return 0;
}
