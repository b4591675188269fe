#include "platform/ipc/local_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

namespace px::ipc::local_socket {

namespace {

constexpr mode_t kUserOnly = S_IRUSR | S_IWUSR;

bool addressOf(const QByteArray& path, sockaddr_un& addr) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

Fd newSocket() { return Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)); }

// The time left until the deadline as a poll() time-out, rounded up so that
// a wait never ends just before the deadline and spins.
int millisecondsLeft(Deadline deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// Waits until `fd` has one of `events` (or an error or hang-up, which the
// next call on it reports). 1 when it has, 0 when the deadline passed, -1 on
// failure.
int waitFor(int fd, short events, Deadline deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, millisecondsLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
}

// A wait for room or bytes: nothing when they came, else what the call
// that waited returns.
std::optional<Io> awaitReady(int fd, short events, Deadline deadline) {
    const int ready = waitFor(fd, events, deadline);
    if (ready == 1) return std::nullopt;
    return ready == 0 ? Io::Expired : Io::Failed;
}

}  // namespace

void Fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

Listening listenAt(const QByteArray& path, int backlog) {
    Listening out;
    out.file.path = path;
    sockaddr_un addr;
    if (!addressOf(path, addr)) return out;
    Fd fd = newSocket();
    if (!fd.isValid()) return out;
    // On Linux the file that bind() makes takes the socket's own rights less
    // the umask: with the user's rights alone it never exists with more.
    ::fchmod(fd.get(), kUserOnly);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return out;
    // Exactly 0600 whatever the umask took away, set before listen(): until
    // then nobody can connect, whatever the file's rights.
    struct stat st {};
    if (::chmod(path.constData(), kUserOnly) != 0 || ::lstat(path.constData(), &st) != 0 ||
        ::listen(fd.get(), backlog) != 0) {
        ::unlink(path.constData());
        return out;
    }
    out.fd = std::move(fd);
    out.file.device = static_cast<std::uint64_t>(st.st_dev);
    out.file.inode = static_cast<std::uint64_t>(st.st_ino);
    return out;
}

void removeStale(const QByteArray& path) {
    if (!path.isEmpty()) ::unlink(path.constData());  // fails on a folder, which stays
}

void removeIfSame(const SocketFile& file) {
    if (file.path.isEmpty()) return;
    struct stat st {};
    if (::lstat(file.path.constData(), &st) != 0 || !S_ISSOCK(st.st_mode)) return;
    if (static_cast<std::uint64_t>(st.st_dev) != file.device || static_cast<std::uint64_t>(st.st_ino) != file.inode)
        return;
    ::unlink(file.path.constData());
}

Fd acceptNext(const Fd& listener) {
    for (;;) {
        const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) return Fd(fd);
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return Fd();  // none waiting (EAGAIN), or none to be had now
    }
}

Fd connectTo(const QByteArray& path, Deadline deadline) {
    sockaddr_un addr;
    if (!addressOf(path, addr)) return Fd();
    Fd fd = newSocket();
    if (!fd.isValid()) return Fd();
    for (;;) {
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
        switch (errno) {
            case EINTR:
                continue;
            case EISCONN:  // an interrupted attempt went through after all
                return fd;
            case EINPROGRESS: {
                if (waitFor(fd.get(), POLLOUT, deadline) != 1) return Fd();
                int error = 0;
                socklen_t length = sizeof error;
                if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return Fd();
                return fd;
            }
            case EAGAIN: {
                // The listener's queue is full until it accepts: try again
                // shortly, as long as the deadline allows.
                const int left = millisecondsLeft(deadline);
                if (left <= 0) return Fd();
                ::poll(nullptr, 0, std::min(left, 5));
                continue;
            }
            default:  // ENOENT, ECONNREFUSED, EACCES, ...: nobody listens for us there
                return Fd();
        }
    }
}

Io writeAll(const Fd& fd, std::span<const std::uint8_t> bytes, Deadline deadline) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (const auto stop = awaitReady(fd.get(), POLLOUT, deadline)) return *stop;
            continue;
        }
        return errno == EPIPE || errno == ECONNRESET ? Io::Closed : Io::Failed;
    }
    return Io::Done;
}

Io readInto(const Fd& fd, std::span<std::uint8_t> buffer, std::size_t& have, Deadline deadline) {
    while (have < buffer.size()) {
        const ssize_t n = ::recv(fd.get(), buffer.data() + have, buffer.size() - have, 0);
        if (n > 0) {
            have += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return Io::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (const auto stop = awaitReady(fd.get(), POLLIN, deadline)) return *stop;
            continue;
        }
        return errno == ECONNRESET ? Io::Closed : Io::Failed;
    }
    return Io::Done;
}

}  // namespace px::ipc::local_socket
