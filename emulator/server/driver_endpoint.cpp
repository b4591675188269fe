/*
 * Serves the emulated filter driver on a Unix seqpacket socket in the folder, on a thread of its
 * own. start binds the socket, opens the stop eventfd and the driver log, then launches run. run
 * accepts one connection at a time, answers its single request and closes it. stop writes the
 * eventfd, joins the thread, closes the descriptors and removes the socket file. The state sits
 * behind a pointer so the thread's view of it stays put.
 */
#include "emulator/server/driver_endpoint.h"

#include "emulator/server/driver_log.h"
#include "platform/driver/driver_channel.h"
#include "platform/driver/driver_wire.h"
#include "platform/hid/emulator_wire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace px::emulator {

namespace dw = driver::wire;

struct DriverEndpoint::State {
    QString folder;
    QStringList deviceNames;
    int listenFd = -1;
    // The eventfd that stop writes to wake run's poll and end the thread.
    int stopFd = -1;
    // -1 when the log could not be opened; log lines are then dropped, not the requests.
    int logFd = -1;
    bool bound = false;  // the socket file is ours to remove
    std::thread thread;

    QString socketPath() const { return hid::wire::socketPath(folder, dw::kDriverSocket); }

    // Names are compared without regard to case, so a request naming a served device in upper case
    // is still taken.
    bool serves(const QString& name) const { return deviceNames.contains(name, Qt::CaseInsensitive); }

    void log(const DriverLogLine& line) const {
        if (logFd < 0) return;
        const QByteArray text = formatDriverLogLine(line).toLatin1() + '\n';
        // One write per line (O_APPEND), so a reader never sees half a line.
        if (::write(logFd, text.constData(), static_cast<std::size_t>(text.size())) < 0) {
            // A full disk costs log lines, not the emulation.
        }
    }

    // Reads one message with a one-second limit, so a silent client holds the thread at most that
    // long. A request for a served name gets result 0, any other name kErrorNotReady. Either way
    // the buffer is echoed back unchanged.
    void answer(int fd) const {
        std::vector<std::uint8_t> message;
        if (hid::wire::receiveMessage(fd, message, std::chrono::milliseconds(1000)) != 0) return;
        const auto request = dw::decodeRequest(message);
        if (!request) return;  // not a request of this protocol: hang up
        dw::Reply reply;
        reply.result = serves(request->deviceName) ? 0 : driver::kErrorNotReady;
        reply.buffer = request->buffer;
        const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        // The line is written before the reply, so a client holding its answer can already find
        // the request in the log.
        log({now.count(), request->deviceName, request->code, reply.result, request->buffer});
        hid::wire::sendMessage(fd, dw::encodeReply(reply));
    }

    void run() const {
        for (;;) {
            // The stop descriptor is checked first, so a stop wins over a waiting connection.
            pollfd fds[2] = {{stopFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                // Any poll failure other than an interruption ends the thread; stop still joins
                // it.
                return;
            }
            if (fds[0].revents & POLLIN) return;
            if (!(fds[1].revents & POLLIN)) continue;
            const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept is skipped and the loop goes back to poll.
            if (fd < 0) continue;
            answer(fd);
            ::close(fd);
        }
    }
};

DriverEndpoint::DriverEndpoint(QString folder, QStringList deviceNames) : s_(std::make_unique<State>()) {
    s_->folder = std::move(folder);
    s_->deviceNames = std::move(deviceNames);
}

DriverEndpoint::~DriverEndpoint() { stop(); }

bool DriverEndpoint::start(QString* error) {
    const QByteArray path = s_->socketPath().toLocal8Bit();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path plus its terminating zero must fit in sun_path. addr was zeroed, so copying the
    // path without its zero still leaves it terminated.
    if (static_cast<std::size_t>(path.size()) >= sizeof addr.sun_path) {
        *error = QStringLiteral("the folder's path is too long for a socket: %1").arg(s_->socketPath());
        return false;
    }
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ::unlink(path.constData());  // left over from an emulator that was killed
    // bound is set before the socket exists, so the stop() on a failed bind or listen still
    // removes the path.
    s_->bound = true;
    s_->listenFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (s_->listenFd < 0 || bind(s_->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
        listen(s_->listenFd, 16) < 0) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(s_->socketPath(), QString::fromLocal8Bit(std::strerror(errno)));
        stop();
        return false;
    }
    // After bind, only the owner may connect to the socket.
    chmod(path.constData(), 0600);
    s_->stopFd = eventfd(0, EFD_CLOEXEC);
    const QByteArray logPath = (s_->folder + QLatin1Char('/') + QLatin1String(kDriverLogFile)).toLocal8Bit();
    // A log that cannot be opened is not an error: logFd stays -1 and log() skips its lines.
    s_->logFd = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (s_->stopFd < 0) {
        *error = QStringLiteral("cannot create the driver's stop signal");
        stop();
        return false;
    }
    // The thread holds a raw pointer to State; stop, which the destructor also calls, joins the
    // thread before s_ is freed.
    s_->thread = std::thread([state = s_.get()] { state->run(); });
    return true;
}

void DriverEndpoint::stop() {
    // The thread is joinable only after a successful start, so stop after a failed start just
    // closes descriptors.
    if (s_->thread.joinable()) {
        const std::uint64_t one = 1;
        if (::write(s_->stopFd, &one, sizeof one) < 0) {
            // An eventfd write only fails on overflow; the thread is woken either way.
        }
        s_->thread.join();
    }
    // Each descriptor is set to -1, so a second stop, such as the destructor's after an explicit
    // one, closes nothing twice.
    for (int* fd : {&s_->listenFd, &s_->stopFd, &s_->logFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (s_->bound) ::unlink(s_->socketPath().toLocal8Bit().constData());
    s_->bound = false;
}

}  // namespace px::emulator
