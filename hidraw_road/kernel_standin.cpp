// A stand-in for the kernel's hidraw nodes and udev's hot-plug monitor, for
// machines without uhid or USB. Loaded with LD_PRELOAD (or linked first) into
// a process whose PX740_DEVICE_ROOT names a tree that a test laid out (see
// standin_kernel.h): it takes the calls the real backends make on the device
// nodes under <root>/dev and answers them as the kernel does, and it leaves
// every other call, and every other file, alone.
//
// A node under <root>/dev is a small text file that says what it stands for:
//   "hidraw\n<interface>\n<emulator folder>\n"  an interface of the emulated
//       mouse: the mouse emulator serving that folder answers its feature
//       reports and sends its input reports, so both roads meet one mouse;
//   "driver\n<emulator folder>\n<code> <buffer size>\n..."  the filter
//       driver's control device, served by the emulator's driver endpoint;
//   "denied\n"  a node of someone else's device, which only root may open.
// The descriptor handed out for a hidraw node is one end of a socket pair;
// a thread of the node puts every input report of the emulator into the
// other end, so poll() and read() see one report per read, as on hidraw.
// When the emulator closes the handle (the mouse was unplugged) the node is
// gone: ioctls fail with ENODEV, reads with EIO once the queued reports are
// read, poll reports POLLERR | POLLHUP.
//
// The hot-plug monitor: udev_monitor_new_from_netlink gives a monitor that
// watches <root>/sys/class/hidraw with inotify, so a link that appears there
// is an "add" event and one that goes a "remove" event, in the order udev
// would send them once it has made or removed the node.

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// --- the real calls ------------------------------------------------------------

template <typename F>
F realCall(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using CloseFn = int (*)(int);
using ReadFn = ssize_t (*)(int, void*, size_t);
using PollFn = int (*)(pollfd*, nfds_t, int);
using PpollFn = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
using IoctlFn = int (*)(int, unsigned long, ...);

OpenFn realOpen() {
    static const OpenFn f = realCall<OpenFn>("open");
    return f;
}
OpenFn realOpen64() {
    static const OpenFn f = realCall<OpenFn>("open64");
    return f;
}
OpenatFn realOpenat() {
    static const OpenatFn f = realCall<OpenatFn>("openat");
    return f;
}
OpenatFn realOpenat64() {
    static const OpenatFn f = realCall<OpenatFn>("openat64");
    return f;
}
CloseFn realClose() {
    static const CloseFn f = realCall<CloseFn>("close");
    return f;
}
ReadFn realRead() {
    static const ReadFn f = realCall<ReadFn>("read");
    return f;
}
PollFn realPoll() {
    static const PollFn f = realCall<PollFn>("poll");
    return f;
}
PpollFn realPpoll() {
    static const PpollFn f = realCall<PpollFn>("ppoll");
    return f;
}
IoctlFn realIoctl() {
    static const IoctlFn f = realCall<IoctlFn>("ioctl");
    return f;
}

// --- the tree ---------------------------------------------------------------------

// <root>, from PX740_DEVICE_ROOT as the backends read it; empty: inactive.
// Read at each use: a test process sets it once its sandbox is made.
std::string deviceRoot() {
    const char* v = std::getenv("PX740_DEVICE_ROOT");
    std::string r = v && *v == '/' ? v : "";
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
}

// The node file's name when `path` is a node of the tree, else empty.
std::string nodeName(const char* path) {
    if (!path) return {};
    const std::string root = deviceRoot();
    if (root.empty()) return {};
    const std::string prefix = root + "/dev/";
    if (std::strncmp(path, prefix.c_str(), prefix.size()) != 0) return {};
    const std::string name = path + prefix.size();
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return {};
    return name;
}

std::vector<std::string> readLines(const std::string& path, bool* exists) {
    std::vector<std::string> lines;
    const int fd = realOpen()(path.c_str(), O_RDONLY | O_CLOEXEC);
    *exists = fd >= 0;
    if (fd < 0) return lines;
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = realRead()(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    realClose()(fd);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// --- the emulator's wire (platform/hid/emulator_wire.h) ---------------------------

constexpr std::size_t kMaxMessage = 16384;
constexpr auto kReplyTimeout = std::chrono::milliseconds(5000);
constexpr std::size_t kMaxBuffer = 16384;  // HID_MAX_BUFFER_SIZE

int connectSocket(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        const int e = errno;
        realClose()(fd);
        errno = e;
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::vector<std::uint8_t>& msg) {
    ssize_t n;
    while ((n = send(fd, msg.data(), msg.size(), MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(msg.size());
}

// One message within the time-out; false on time-out, error or end.
bool receiveOne(int fd, std::vector<std::uint8_t>& out) {
    pollfd p{fd, POLLIN, 0};
    int r;
    while ((r = realPoll()(&p, 1, static_cast<int>(kReplyTimeout.count()))) < 0 && errno == EINTR) {
    }
    if (r <= 0) return false;
    out.resize(kMaxMessage);
    ssize_t n;
    while ((n = recv(fd, out.data(), out.size(), 0)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    return true;
}

std::int32_t i32At(const std::vector<std::uint8_t>& m, std::size_t at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(m[at]) | (static_cast<std::uint32_t>(m[at + 1]) << 8) |
                                     (static_cast<std::uint32_t>(m[at + 2]) << 16) | (static_cast<std::uint32_t>(m[at + 3]) << 24));
}
std::uint16_t u16At(const std::vector<std::uint8_t>& m, std::size_t at) {
    return static_cast<std::uint16_t>(m[at] | (m[at + 1] << 8));
}

// --- the nodes ---------------------------------------------------------------------

struct Node {
    enum class Kind { Hidraw, Driver } kind = Kind::Hidraw;
    pid_t owner = 0;  // a forked child does not own the parent's nodes
    int appFd = -1;

    // hidraw
    int peerFd = -1;   // the socket pair's other end, fed by the thread
    int emulatorFd = -1;
    int stopFd = -1;
    pthread_t thread{};
    std::uint16_t vendor = 0, product = 0;
    std::vector<std::uint8_t> descriptor;
    std::atomic<bool> gone{false};
    std::mutex requestMutex;  // one request at a time on the handle
    std::mutex replyMutex;
    std::condition_variable replied;
    std::optional<std::vector<std::uint8_t>> reply;

    // driver
    std::string name, emulatorFolder;
    std::map<unsigned long, std::size_t> bufferSizes;
};

constexpr int kMaxFd = 65536;
std::atomic<Node*> g_nodes[kMaxFd];

Node* nodeOf(int fd) {
    if (fd < 0 || fd >= kMaxFd) return nullptr;
    Node* n = g_nodes[fd].load(std::memory_order_acquire);
    if (n && n->owner != getpid()) return nullptr;
    return n;
}

void markGone(Node& n) {
    n.gone = true;
    shutdown(n.peerFd, SHUT_RDWR);
    std::lock_guard lock(n.replyMutex);
    n.replied.notify_all();
}

void* pump(void* arg) {
    Node& n = *static_cast<Node*>(arg);
    std::vector<std::uint8_t> msg(kMaxMessage);
    for (;;) {
        pollfd fds[2] = {{n.emulatorFd, POLLIN, 0}, {n.stopFd, POLLIN, 0}};
        if (realPoll()(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            markGone(n);
            return nullptr;
        }
        if (fds[1].revents) return nullptr;
        if (!fds[0].revents) continue;
        const ssize_t got = recv(n.emulatorFd, msg.data(), msg.size(), MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) {
            markGone(n);
            return nullptr;
        }
        if (msg[0] == 'I') {
            // A reader that does not keep up loses the newest reports, as
            // from a full hidraw queue.
            send(n.peerFd, msg.data() + 1, static_cast<std::size_t>(got - 1), MSG_DONTWAIT | MSG_NOSIGNAL);
        } else if (msg[0] == 's' || msg[0] == 'g') {
            std::lock_guard lock(n.replyMutex);
            n.reply.emplace(msg.begin(), msg.begin() + got);
            n.replied.notify_all();
        }
    }
}

int fail(int e) {
    errno = e;
    return -1;
}

int openHidraw(const std::vector<std::string>& lines, int flags) {
    if (lines.size() < 3) return fail(ENXIO);
    const int number = std::atoi(lines[1].c_str());
    const int fd = connectSocket(lines[2] + "/hid.sock");
    // No emulator: no device behind the node.
    if (fd < 0) return fail(ENXIO);
    std::vector<std::uint8_t> reply;
    if (!sendAll(fd, {'O', static_cast<std::uint8_t>(number)}) || !receiveOne(fd, reply) || reply.size() < 5 || reply[0] != 'o') {
        realClose()(fd);
        return fail(ENODEV);
    }
    if (const std::int32_t e = i32At(reply, 1)) {
        realClose()(fd);
        return fail(e);
    }
    // Record: u16 vendor, u16 product, u16 revision, u8 interface, u8 single, u16 length, descriptor.
    if (reply.size() < 5 + 10 || reply.size() < 15u + u16At(reply, 13)) {
        realClose()(fd);
        return fail(EPROTO);
    }
    auto node = std::make_unique<Node>();
    node->owner = getpid();
    node->vendor = u16At(reply, 5);
    node->product = u16At(reply, 7);
    node->descriptor.assign(reply.begin() + 15, reply.begin() + 15 + u16At(reply, 13));
    node->emulatorFd = fd;
    int pair[2];
    const int type = SOCK_SEQPACKET | ((flags & O_CLOEXEC) ? SOCK_CLOEXEC : 0);
    if (socketpair(AF_UNIX, type, 0, pair) < 0) {
        realClose()(fd);
        return -1;
    }
    node->appFd = pair[0];
    node->peerFd = pair[1];
    fcntl(node->peerFd, F_SETFD, FD_CLOEXEC);
    if (flags & O_NONBLOCK) fcntl(node->appFd, F_SETFL, fcntl(node->appFd, F_GETFL) | O_NONBLOCK);
    node->stopFd = eventfd(0, EFD_CLOEXEC);
    // The node's thread takes no signals: a program that waits for its own
    // with a signalfd blocks them in its threads, not in this one.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const bool started = node->appFd < kMaxFd && node->stopFd >= 0 && pthread_create(&node->thread, nullptr, pump, node.get()) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!started) {
        for (int f : {node->appFd, node->peerFd, node->stopFd, fd})
            if (f >= 0) realClose()(f);
        return fail(ENOMEM);
    }
    const int appFd = node->appFd;
    g_nodes[appFd].store(node.release(), std::memory_order_release);
    return appFd;
}

int openDriver(const std::string& name, const std::vector<std::string>& lines, int flags) {
    if (lines.size() < 2) return fail(ENXIO);
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::Driver;
    node->owner = getpid();
    node->name = name;
    node->emulatorFolder = lines[1];
    for (std::size_t i = 2; i < lines.size(); ++i) {
        char* end = nullptr;
        const unsigned long code = std::strtoul(lines[i].c_str(), &end, 0);
        if (end && *end == ' ') node->bufferSizes[code] = std::strtoul(end + 1, nullptr, 10);
    }
    node->appFd = eventfd(0, (flags & O_CLOEXEC) ? EFD_CLOEXEC : 0);
    if (node->appFd < 0) return -1;
    if (node->appFd >= kMaxFd) {
        realClose()(node->appFd);
        return fail(EMFILE);
    }
    const int appFd = node->appFd;
    g_nodes[appFd].store(node.release(), std::memory_order_release);
    return appFd;
}

// The node's descriptor, -1 with errno, or -2: not a node, the real call decides.
int openNode(const char* path, int flags) {
    const std::string name = nodeName(path);
    if (name.empty()) return -2;
    bool exists = false;
    const std::vector<std::string> lines = readLines(path, &exists);
    if (!exists || lines.empty()) return -2;
    if (lines[0] == "hidraw") return openHidraw(lines, flags);
    if (lines[0] == "driver") return openDriver(name, lines, flags);
    if (lines[0] == "denied") return fail(EACCES);
    return -2;
}

int closeNode(Node* n) {
    g_nodes[n->appFd].store(nullptr, std::memory_order_release);
    if (n->kind == Node::Kind::Hidraw) {
        const std::uint64_t one = 1;
        if (write(n->stopFd, &one, sizeof one) != sizeof one) {
            // The thread then ends with the emulator's connection.
            shutdown(n->emulatorFd, SHUT_RDWR);
        }
        pthread_join(n->thread, nullptr);
        realClose()(n->emulatorFd);
        realClose()(n->peerFd);
        realClose()(n->stopFd);
    }
    const int r = realClose()(n->appFd);
    delete n;
    return r;
}

// A feature request on the emulator's handle: the reply, or an errno.
int exchange(Node& n, std::vector<std::uint8_t> request, std::vector<std::uint8_t>& reply) {
    std::lock_guard serial(n.requestMutex);
    {
        std::lock_guard lock(n.replyMutex);
        n.reply.reset();
    }
    if (n.gone) return ENODEV;
    if (!sendAll(n.emulatorFd, request)) return ENODEV;
    std::unique_lock lock(n.replyMutex);
    if (!n.replied.wait_for(lock, kReplyTimeout, [&] { return n.reply.has_value() || n.gone.load(); })) return ETIMEDOUT;
    if (!n.reply) return ENODEV;
    reply = std::move(*n.reply);
    n.reply.reset();
    return 0;
}

int hidrawIoctl(Node& n, unsigned long request, void* arg) {
    // Every request of a node that went fails so (hidraw_ioctl).
    if (n.gone) return fail(ENODEV);
    switch (request) {
    case HIDIOCGRDESCSIZE:
        *static_cast<int*>(arg) = static_cast<int>(n.descriptor.size());
        return 0;
    case HIDIOCGRDESC: {
        auto* d = static_cast<hidraw_report_descriptor*>(arg);
        if (d->size > HID_MAX_DESCRIPTOR_SIZE - 1) return fail(EINVAL);
        std::memcpy(d->value, n.descriptor.data(), std::min<std::size_t>(d->size, n.descriptor.size()));
        return 0;
    }
    case HIDIOCGRAWINFO: {
        auto* info = static_cast<hidraw_devinfo*>(arg);
        info->bustype = 0x03;  // BUS_USB
        info->vendor = static_cast<__s16>(n.vendor);
        info->product = static_cast<__s16>(n.product);
        return 0;
    }
    default: break;
    }
    if (_IOC_TYPE(request) != 'H') return fail(EINVAL);
    const std::size_t length = _IOC_SIZE(request);
    auto* bytes = static_cast<std::uint8_t*>(arg);
    if (_IOC_NR(request) == _IOC_NR(HIDIOCSFEATURE(0))) {
        if (length > kMaxBuffer || length < 2) return fail(EINVAL);
        std::vector<std::uint8_t> msg{'S'};
        msg.insert(msg.end(), bytes, bytes + length);
        std::vector<std::uint8_t> reply;
        if (const int e = exchange(n, std::move(msg), reply)) return fail(e);
        if (reply.size() < 5) return fail(EPROTO);
        if (const std::int32_t e = i32At(reply, 1)) return fail(e);
        return static_cast<int>(length);  // the bytes sent, report id included
    }
    if (_IOC_NR(request) == _IOC_NR(HIDIOCGFEATURE(0))) {
        if (length > kMaxBuffer || length < 2) return fail(EINVAL);
        std::vector<std::uint8_t> reply;
        if (const int e = exchange(n, {'G', bytes[0], static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)}, reply))
            return fail(e);
        if (reply.size() < 5) return fail(EPROTO);
        if (const std::int32_t e = i32At(reply, 1)) return fail(e);
        const std::size_t got = std::min(reply.size() - 5, length);
        std::memcpy(bytes, reply.data() + 5, got);
        return static_cast<int>(got);  // the bytes received, report id included
    }
    return fail(ENOTTY);
}

int driverIoctl(Node& n, unsigned long request, void* arg) {
    const auto size = n.bufferSizes.find(request);
    if (size == n.bufferSizes.end()) return fail(ENOTTY);
    const int fd = connectSocket(n.emulatorFolder + "/driver.sock");
    if (fd < 0) return fail(ENODEV);
    auto* bytes = static_cast<std::uint8_t*>(arg);
    std::vector<std::uint8_t> msg{'D', static_cast<std::uint8_t>(n.name.size())};
    msg.insert(msg.end(), n.name.begin(), n.name.end());
    for (int i = 0; i < 4; ++i) msg.push_back(static_cast<std::uint8_t>(request >> (8 * i)));
    msg.insert(msg.end(), bytes, bytes + size->second);
    std::vector<std::uint8_t> reply;
    const bool ok = sendAll(fd, msg) && receiveOne(fd, reply) && reply.size() >= 5 && reply[0] == 'd';
    realClose()(fd);
    if (!ok) return fail(EIO);
    if (const std::int32_t e = i32At(reply, 1)) return fail(e);
    std::memcpy(bytes, reply.data() + 5, std::min(reply.size() - 5, size->second));
    return 0;
}

// What poll() says of a node: hidraw is always writable, readable while a
// report waits, and in error and hung up once its device went.
short nodeEvents(Node& n, short asked, short socketEvents) {
    short r = POLLOUT | POLLWRNORM;
    if (n.gone) {
        r |= POLLERR | POLLHUP;
        char c;
        if (recv(n.appFd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0) r |= POLLIN | POLLRDNORM;
    } else if (socketEvents & POLLIN) {
        r |= POLLIN | POLLRDNORM;
    }
    return static_cast<short>(r & (asked | POLLERR | POLLHUP));
}

int fixPoll(pollfd* fds, nfds_t count, int result) {
    if (result < 0) return result;
    bool any = false;
    for (nfds_t i = 0; i < count; ++i) {
        Node* n = nodeOf(fds[i].fd);
        if (!n || n->kind != Node::Kind::Hidraw) continue;
        any = true;
        fds[i].revents = nodeEvents(*n, fds[i].events, fds[i].revents);
    }
    if (!any) return result;
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) ready += fds[i].revents ? 1 : 0;
    return ready;
}

bool hasNodes(pollfd* fds, nfds_t count) {
    for (nfds_t i = 0; i < count; ++i)
        if (nodeOf(fds[i].fd)) return true;
    return false;
}

ssize_t nodeRead(Node& n, void* buf, size_t count) {
    const ssize_t got = realRead()(n.appFd, buf, count);
    // Queued reports first; then a node that went answers EIO (hidraw_read).
    if (got == 0 || (got < 0 && errno == EAGAIN && n.gone)) return fail(EIO);
    return got;
}

// Relative paths of openat are never the tree's: the backends name nodes
// by their whole path.
bool isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

mode_t modeArg(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

// --- the hot-plug monitor ------------------------------------------------------------

struct FakeMonitor {
    int fd = -1;
    std::deque<std::pair<std::string, std::string>> pending;  // action, node name
};

struct FakeDevice {
    std::string action, syspath, devnode;
};

std::mutex g_udevMutex;
std::vector<FakeMonitor*> g_monitors;
std::vector<FakeDevice*> g_devices;

template <typename T>
bool listed(const std::vector<T*>& list, const void* p) {
    std::lock_guard lock(g_udevMutex);
    for (T* item : list)
        if (item == p) return true;
    return false;
}

template <typename T>
void unlist(std::vector<T*>& list, const void* p) {
    std::lock_guard lock(g_udevMutex);
    std::erase(list, static_cast<const T*>(p));
}

}  // namespace

extern "C" {

// --- file calls ------------------------------------------------------------------------

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    const int r = openNode(path, flags);
    return r != -2 ? r : realOpen()(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    const int r = openNode(path, flags);
    return r != -2 ? r : realOpen64()(path, flags, mode);
}

int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    const int r = isAbsolute(path) ? openNode(path, flags) : -2;
    return r != -2 ? r : realOpenat()(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    const int r = isAbsolute(path) ? openNode(path, flags) : -2;
    return r != -2 ? r : realOpenat64()(dirfd, path, flags, mode);
}

int __openat_2(int dirfd, const char* path, int flags) { return openat(dirfd, path, flags); }
int __openat64_2(int dirfd, const char* path, int flags) { return openat64(dirfd, path, flags); }

int close(int fd) {
    if (Node* n = nodeOf(fd)) return closeNode(n);
    return realClose()(fd);
}

ssize_t read(int fd, void* buf, size_t count) {
    Node* n = nodeOf(fd);
    if (n && n->kind == Node::Kind::Hidraw) return nodeRead(*n, buf, count);
    return realRead()(fd, buf, count);
}

ssize_t __read_chk(int fd, void* buf, size_t count, size_t) { return read(fd, buf, count); }

int poll(pollfd* fds, nfds_t count, int timeout) {
    const int r = realPoll()(fds, count, timeout);
    return hasNodes(fds, count) ? fixPoll(fds, count, r) : r;
}

int __poll_chk(pollfd* fds, nfds_t count, int timeout, size_t) { return poll(fds, count, timeout); }

int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    const int r = realPpoll()(fds, count, timeout, mask);
    return hasNodes(fds, count) ? fixPoll(fds, count, r) : r;
}

int __ppoll_chk(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask, size_t) {
    return ppoll(fds, count, timeout, mask);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (Node* n = nodeOf(fd)) return n->kind == Node::Kind::Hidraw ? hidrawIoctl(*n, request, arg) : driverIoctl(*n, request, arg);
    return realIoctl()(fd, request, arg);
}

// --- libudev's monitor ----------------------------------------------------------------------

struct udev;
struct udev_monitor;
struct udev_device;

udev_monitor* udev_monitor_new_from_netlink(udev* context, const char* name) {
    if (deviceRoot().empty()) {
        using Fn = udev_monitor* (*)(udev*, const char*);
        static const Fn real = realCall<Fn>("udev_monitor_new_from_netlink");
        return real ? real(context, name) : nullptr;
    }
    auto* m = new FakeMonitor;
    std::lock_guard lock(g_udevMutex);
    g_monitors.push_back(m);
    return reinterpret_cast<udev_monitor*>(m);
}

int udev_monitor_filter_add_match_subsystem_devtype(udev_monitor* monitor, const char* subsystem, const char* devtype) {
    if (listed(g_monitors, monitor)) return subsystem && std::strcmp(subsystem, "hidraw") == 0 ? 0 : -EINVAL;
    using Fn = int (*)(udev_monitor*, const char*, const char*);
    static const Fn real = realCall<Fn>("udev_monitor_filter_add_match_subsystem_devtype");
    return real ? real(monitor, subsystem, devtype) : -ENOSYS;
}

int udev_monitor_enable_receiving(udev_monitor* monitor) {
    if (listed(g_monitors, monitor)) {
        auto* m = reinterpret_cast<FakeMonitor*>(monitor);
        m->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m->fd < 0) return -errno;
        const std::string classDir = deviceRoot() + "/sys/class/hidraw";
        if (inotify_add_watch(m->fd, classDir.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM) < 0) return -errno;
        return 0;
    }
    using Fn = int (*)(udev_monitor*);
    static const Fn real = realCall<Fn>("udev_monitor_enable_receiving");
    return real ? real(monitor) : -ENOSYS;
}

int udev_monitor_get_fd(udev_monitor* monitor) {
    if (listed(g_monitors, monitor)) return reinterpret_cast<FakeMonitor*>(monitor)->fd;
    using Fn = int (*)(udev_monitor*);
    static const Fn real = realCall<Fn>("udev_monitor_get_fd");
    return real ? real(monitor) : -ENOSYS;
}

udev_device* udev_monitor_receive_device(udev_monitor* monitor) {
    if (!listed(g_monitors, monitor)) {
        using Fn = udev_device* (*)(udev_monitor*);
        static const Fn real = realCall<Fn>("udev_monitor_receive_device");
        return real ? real(monitor) : nullptr;
    }
    auto* m = reinterpret_cast<FakeMonitor*>(monitor);
    alignas(inotify_event) char buf[4096];
    ssize_t got;
    while ((got = realRead()(m->fd, buf, sizeof buf)) > 0) {
        for (char* p = buf; p < buf + got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            const std::string name = e->len ? e->name : "";
            if (name.rfind("hidraw", 0) == 0)
                m->pending.emplace_back((e->mask & (IN_CREATE | IN_MOVED_TO)) ? "add" : "remove", name);
            p += sizeof(inotify_event) + e->len;
        }
    }
    if (m->pending.empty()) return nullptr;
    const auto [action, name] = m->pending.front();
    m->pending.pop_front();
    auto* d = new FakeDevice;
    d->action = action;
    const std::string classPath = deviceRoot() + "/sys/class/hidraw/" + name;
    char resolved[PATH_MAX];
    d->syspath = action == "add" && realpath(classPath.c_str(), resolved) ? resolved : classPath;
    d->devnode = deviceRoot() + "/dev/" + name;
    std::lock_guard lock(g_udevMutex);
    g_devices.push_back(d);
    return reinterpret_cast<udev_device*>(d);
}

udev_monitor* udev_monitor_unref(udev_monitor* monitor) {
    if (listed(g_monitors, monitor)) {
        unlist(g_monitors, monitor);
        auto* m = reinterpret_cast<FakeMonitor*>(monitor);
        if (m->fd >= 0) realClose()(m->fd);
        delete m;
        return nullptr;
    }
    using Fn = udev_monitor* (*)(udev_monitor*);
    static const Fn real = realCall<Fn>("udev_monitor_unref");
    return real ? real(monitor) : nullptr;
}

const char* udev_device_get_action(udev_device* device) {
    if (listed(g_devices, device)) return reinterpret_cast<FakeDevice*>(device)->action.c_str();
    using Fn = const char* (*)(udev_device*);
    static const Fn real = realCall<Fn>("udev_device_get_action");
    return real ? real(device) : nullptr;
}

const char* udev_device_get_syspath(udev_device* device) {
    if (listed(g_devices, device)) return reinterpret_cast<FakeDevice*>(device)->syspath.c_str();
    using Fn = const char* (*)(udev_device*);
    static const Fn real = realCall<Fn>("udev_device_get_syspath");
    return real ? real(device) : nullptr;
}

const char* udev_device_get_devnode(udev_device* device) {
    if (listed(g_devices, device)) return reinterpret_cast<FakeDevice*>(device)->devnode.c_str();
    using Fn = const char* (*)(udev_device*);
    static const Fn real = realCall<Fn>("udev_device_get_devnode");
    return real ? real(device) : nullptr;
}

udev_device* udev_device_unref(udev_device* device) {
    if (listed(g_devices, device)) {
        unlist(g_devices, device);
        delete reinterpret_cast<FakeDevice*>(device);
        return nullptr;
    }
    using Fn = udev_device* (*)(udev_device*);
    static const Fn real = realCall<Fn>("udev_device_unref");
    return real ? real(device) : nullptr;
}

}  // extern "C"
