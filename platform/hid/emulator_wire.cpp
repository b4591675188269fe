/*
 * Encodes and decodes the emulator's little-endian fields and interface records, maps interface
 * numbers to and from "emulated:if" paths, and moves whole messages over local SOCK_SEQPACKET
 * sockets. connectTo() makes each connection and refuses it unless emulation::acceptPeer() accepts
 * the process on the other end.
 */
#include "platform/hid/emulator_wire.h"

#include "platform/emulation/emulation_folder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace px::hid::wire {

// Low byte first: 0x1234 is written as 0x34, 0x12.
void appendU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void appendI32(std::vector<std::uint8_t>& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    // Two's complement bytes, low first: -1 becomes four 0xFF bytes.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

void appendRecord(std::vector<std::uint8_t>& out, const InterfaceRecord& r) {
    appendU16(out, r.identity.vendorId);
    appendU16(out, r.identity.productId);
    // A missing revision or interface number goes out as 0, since the record always carries both
    // fields.
    appendU16(out, r.identity.revision.value_or(0));
    out.push_back(r.identity.interfaceNumber.value_or(0));
    out.push_back(r.identity.singleInterface ? 1 : 0);
    appendU16(out, static_cast<std::uint16_t>(r.descriptor.size()));
    out.insert(out.end(), r.descriptor.begin(), r.descriptor.end());
}

namespace {
std::uint16_t u16At(std::span<const std::uint8_t> in, std::size_t at) {
    return static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8));
}
}  // namespace

bool takeI32(std::span<const std::uint8_t>& in, std::int32_t& v) {
    if (in.size() < 4) return false;
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(in[static_cast<std::size_t>(i)]) << (8 * i);
    v = static_cast<std::int32_t>(u);
    in = in.subspan(4);
    return true;
}

bool takeRecord(std::span<const std::uint8_t>& in, InterfaceRecord& r) {
    // The fixed part is three u16 ids, two single bytes and the u16 descriptor length, 10 bytes; a
    // descriptor length of 5 needs 15 bytes, else nothing is taken and `in` stays as it was.
    constexpr std::size_t kFixed = 10;
    if (in.size() < kFixed) return false;
    const std::size_t length = u16At(in, 8);
    if (in.size() < kFixed + length) return false;
    r.identity.vendorId = u16At(in, 0);
    r.identity.productId = u16At(in, 2);
    r.identity.revision = u16At(in, 4);
    r.identity.interfaceNumber = in[6];
    r.identity.singleInterface = in[7] != 0;
    r.descriptor.assign(in.begin() + kFixed, in.begin() + static_cast<std::ptrdiff_t>(kFixed + length));
    in = in.subspan(kFixed + length);
    return true;
}

QString interfacePath(std::uint8_t interfaceNumber) {
    // At least two digits, zero padded: 3 gives "emulated:if03", 255 gives "emulated:if255".
    return QStringLiteral("emulated:if%1").arg(interfaceNumber, 2, 10, QLatin1Char('0'));
}

int interfaceNumberOf(const QString& basePath) {
    const QString prefix = QStringLiteral("emulated:if");
    if (!basePath.startsWith(prefix)) return -1;
    bool ok = false;
    const int n = basePath.mid(prefix.size()).toInt(&ok);
    // Anything after the prefix that is not a number from 0 to 255 gives -1: "emulated:if07" gives
    // 7, "emulated:ifx" gives -1.
    return ok && n >= 0 && n <= 255 ? n : -1;
}

QString socketPath(const QString& folder, const char* name) {
    return folder + QLatin1Char('/') + QLatin1String(name);
}

int connectTo(const QString& path, int* error) {
    const QByteArray native = path.toLocal8Bit();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sockaddr_un was zeroed, so a path shorter than sun_path keeps a terminating NUL; one that
    // would fill it is refused.
    if (static_cast<std::size_t>(native.size()) >= sizeof addr.sun_path) {
        if (error) *error = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = errno;
        return -1;
    }
    int r;
    while ((r = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr)) < 0 && errno == EINTR) {
    }
    if (r < 0) {
        if (error) *error = errno;
        close(fd);
        return -1;
    }
    // Every client of the emulation folder connects here: a socket served
    // by a process of another user is no emulator of ours.
    if (!emulation::acceptPeer(fd, path)) {
        if (error) *error = EACCES;
        close(fd);
        return -1;
    }
    return fd;
}

int sendMessage(int fd, std::span<const std::uint8_t> message) {
    ssize_t n;
    // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a signal; a short count is
    // reported as EMSGSIZE.
    while ((n = send(fd, message.data(), message.size(), MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (n < 0) return errno;
    return static_cast<std::size_t>(n) == message.size() ? 0 : EMSGSIZE;
}

int receiveMessage(int fd, std::vector<std::uint8_t>& out, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    int r;
    while ((r = poll(&p, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {
    }
    if (r < 0) return errno;
    if (r == 0) return ETIMEDOUT;
    // Each recv takes one packet and drops what does not fit, so the buffer is sized to the
    // largest message first and shrunk to the received length after.
    out.resize(kMaxMessage);
    ssize_t n;
    while ((n = recv(fd, out.data(), out.size(), 0)) < 0 && errno == EINTR) {
    }
    if (n < 0) return errno;
    // A zero-length read means the peer closed, reported as ECONNRESET.
    if (n == 0) return ECONNRESET;
    out.resize(static_cast<std::size_t>(n));
    return 0;
}

}  // namespace px::hid::wire
