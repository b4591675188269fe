#pragma once
// The Unix stream sockets beneath the window messages: a socket file in the
// runtime folder, listened on by the window's endpoint, connected to by the
// other program. Every descriptor is close-on-exec, so a program started
// from here (Tuner starts Sentry) never inherits an endpoint or a connection,
// and non-blocking: the sender's calls wait with poll() until a deadline, the
// endpoint waits in its event loop. Writing to a peer that has gone never
// raises SIGPIPE.

#include <QByteArray>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace px::ipc::local_socket {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// Owns one file descriptor and closes it when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Which file a listening socket is bound to, so that it is removed only
// while it is still that file and never one a successor has bound since.
struct SocketFile {
    QByteArray path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

struct Listening {
    Fd fd;
    SocketFile file;
};

// How many connections may wait for the listener to accept them; a sender
// that finds the queue full tries again until its deadline.
inline constexpr int kBacklog = 128;

// Binds a new socket file at `path`, readable and writable by the user
// alone, and listens on it. Invalid fd when the path is too long for a
// socket address, or taken, or the socket cannot be made.
Listening listenAt(const QByteArray& path, int backlog = kBacklog);
// Removes the file at `path` unless it is a folder (a socket file whose
// listener has gone answers nobody and would keep the name taken).
void removeStale(const QByteArray& path);
// Removes the socket file if it is still the one `file` names.
void removeIfSame(const SocketFile& file);

// The next connection waiting on a listening socket, non-blocking; invalid
// when none is waiting.
Fd acceptNext(const Fd& listener);

// Connects to the socket at `path`. A listener whose queue of waiting
// connections is full is tried again until the deadline. Invalid when
// nobody listens there (no file, a file without a listener, no right to
// connect) or the deadline passed.
Fd connectTo(const QByteArray& path, Deadline deadline);

enum class Io {
    Done,     // every byte went over
    Expired,  // the deadline passed first; the connection is still open
    Closed,   // the peer closed the connection (or reset it)
    Failed,   // any other error
};

// Writes all of `bytes`, waiting for room until the deadline.
Io writeAll(const Fd& fd, std::span<const std::uint8_t> bytes, Deadline deadline);
// Fills `buffer` from `have` on, waiting for bytes until the deadline;
// `have` counts what has arrived, also when it returns early. Never reads
// past the end of the buffer. A deadline already past takes only the bytes
// that are there.
Io readInto(const Fd& fd, std::span<std::uint8_t> buffer, std::size_t& have, Deadline deadline);

}  // namespace px::ipc::local_socket
