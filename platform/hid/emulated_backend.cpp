/*
 * Gives the HID layer a backend over the mouse emulator's hid.sock socket in a given folder. Each
 * listing or open makes its own connection through request(): a listing reads the interface
 * records and closes it, while a successful open hands the connection to an EmulatedHandle that
 * owns it from then on. The handle sends feature requests through exchange(), which waits for the
 * matching reply type and queues input reports that arrive meanwhile; read() serves that queue
 * before polling the socket again. A failed exchange or a broken read closes the connection, after
 * which requests answer ENODEV and read() reports Disconnected once its queue is empty.
 */
#include "platform/hid/emulated_backend.h"

#include "platform/hid/emulator_wire.h"
#include "platform/hid/interface_list.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>

namespace px::hid {

namespace {

// Like the kernel's hidraw buffer: a handle that nobody reads keeps the
// newest reports only.
constexpr std::size_t kMaxQueued = 64;

// Owns one connected socket (fd_ is -1 once closed) and the top-level collection it was opened
// for, which shapes each raw input report before read() returns it.
class EmulatedHandle : public HidHandle {
public:
    EmulatedHandle(int fd, TopLevelCollection collection) : fd_(fd), collection_(std::move(collection)) {}
    ~EmulatedHandle() override { closeConnection(); }

    int setFeature(std::span<const std::uint8_t> report) override {
        // The type byte and the report must fit in one packet, so at most kMaxMessage - 1 report
        // bytes are accepted.
        if (report.empty() || report.size() + 1 > wire::kMaxMessage) return EINVAL;
        std::vector<std::uint8_t> msg{wire::SetFeature};
        msg.insert(msg.end(), report.begin(), report.end());
        std::vector<std::uint8_t> reply;
        if (const int r = exchange(msg, wire::SetFeatureReply, reply)) return r;
        std::span<const std::uint8_t> rest(reply);
        // exchange() returns 0 only when reply[0] is the reply type, so the reply is non-empty and
        // the type byte can be skipped.
        rest = rest.subspan(1);
        std::int32_t error = 0;
        if (!wire::takeI32(rest, error)) return failConnection(EPROTO);
        return error;
    }

    int getFeature(std::span<std::uint8_t> report) override {
        // The requested length travels as a u16, so longer buffers are refused rather than
        // truncated.
        if (report.empty() || report.size() > 0xFFFF) return EINVAL;
        std::vector<std::uint8_t> msg{wire::GetFeature, report[0]};
        wire::appendU16(msg, static_cast<std::uint16_t>(report.size()));
        std::vector<std::uint8_t> reply;
        if (const int r = exchange(msg, wire::GetFeatureReply, reply)) return r;
        std::span<const std::uint8_t> rest(reply);
        rest = rest.subspan(1);
        std::int32_t error = 0;
        if (!wire::takeI32(rest, error)) return failConnection(EPROTO);
        if (error != 0) return error;
        // A shorter answer is zero-filled up to the buffer's size and a longer one is cut: a
        // 3-byte answer into an 8-byte buffer leaves bytes 3 to 7 at 0.
        const std::size_t n = std::min(rest.size(), report.size());
        std::copy_n(rest.begin(), n, report.begin());
        std::fill(report.begin() + static_cast<std::ptrdiff_t>(n), report.end(), 0);
        return 0;
    }

    ReadResult read(std::span<std::uint8_t> buffer, int stopFd) override {
        for (;;) {
            while (!queued_.empty()) {
                const auto raw = std::move(queued_.front());
                queued_.pop_front();
                // A report that shapeInputReport turns into zero bytes is dropped and the next
                // queued one is tried.
                if (const std::size_t n = shapeInputReport(collection_, raw, buffer)) return {ReadStatus::Report, n, 0};
            }
            if (fd_ < 0) return {ReadStatus::Disconnected, 0, ENODEV};
            // stopFd lets another thread end a blocking read; its event is checked first, so a
            // stop wins over data waiting on the socket.
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
            const int r = poll(fds, 2, -1);
            if (r < 0) {
                if (errno == EINTR) continue;
                return {ReadStatus::Failed, 0, errno};
            }
            if (fds[1].revents & POLLIN) return {ReadStatus::Stopped, 0, 0};
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            std::vector<std::uint8_t> msg;
            // Poll already found the socket ready, so the zero timeout only avoids blocking; after
            // a hangup receiveMessage fails and the connection is closed.
            const int e = wire::receiveMessage(fd_, msg, std::chrono::milliseconds(0));
            if (e == ETIMEDOUT) continue;
            if (e != 0) {
                closeConnection();
                return {ReadStatus::Disconnected, 0, ENODEV};
            }
            // Only input reports are queued; any other unsolicited message is ignored here.
            takeUnsolicited(msg);
        }
    }

    bool isGone() override {
        if (fd_ < 0) return true;
        // The emulator closes the handles of a mouse that is unplugged.
        pollfd p{fd_, 0, 0};
        int r;
        while ((r = poll(&p, 1, 0)) < 0 && errno == EINTR) {
        }
        // Only a hangup or error marks the handle gone; readable data or no event leaves it alive.
        return r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
    }

private:
    // Sends a request and waits for its answer; input reports that come in
    // meanwhile are kept for read().
    int exchange(const std::vector<std::uint8_t>& msg, std::uint8_t replyType, std::vector<std::uint8_t>& reply) {
        if (fd_ < 0) return ENODEV;
        // A handle kept for feature reports is never read: the input reports
        // that piled up since its last request are taken first, so the
        // emulator finds room for its answer (it drops a handle whose answer
        // does not fit).
        for (std::vector<std::uint8_t> pending; wire::receiveMessage(fd_, pending, std::chrono::milliseconds(0)) == 0;)
            if (!takeUnsolicited(pending)) return failConnection(EPROTO);
        // A peer that already closed gives ENODEV, the same answer as an unplugged mouse.
        if (const int e = wire::sendMessage(fd_, msg)) return failConnection(e == EPIPE || e == ECONNRESET ? ENODEV : e);
        for (;;) {
            const int e = wire::receiveMessage(fd_, reply, wire::kReplyTimeout);
            if (e == ECONNRESET) return failConnection(ENODEV);
            // A late answer would be taken for the next request's: the
            // connection is of no further use.
            if (e != 0) return failConnection(e);
            if (reply.empty()) continue;
            if (reply[0] == replyType) return 0;
            // Input reports that arrive before the answer are queued for read(); any other message
            // breaks the protocol and ends the connection.
            if (!takeUnsolicited(reply)) return failConnection(EPROTO);
        }
    }

    bool takeUnsolicited(const std::vector<std::uint8_t>& msg) {
        if (msg.empty() || msg[0] != wire::Input) return false;
        // With 64 reports queued the oldest is dropped: after 65 arrivals, reports 2 to 65 remain.
        if (queued_.size() >= kMaxQueued) queued_.pop_front();
        queued_.emplace_back(msg.begin() + 1, msg.end());
        return true;
    }

    int failConnection(int error) {
        closeConnection();
        return error;
    }

    void closeConnection() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    int fd_;
    TopLevelCollection collection_;
    std::deque<std::vector<std::uint8_t>> queued_;
};

// Connects to hid.sock and sends one request; the answer of type `replyType`
// is returned in `reply` (its type byte stripped). -1 on failure.
int request(const QString& folder, const std::vector<std::uint8_t>& msg, std::uint8_t replyType,
            std::vector<std::uint8_t>& reply, int* error) {
    // On success the fd belongs to the caller; on any failure it is closed here and -1 returned,
    // with a closed peer (ECONNRESET) reported as ENODEV.
    const int fd = wire::connectTo(wire::socketPath(folder, wire::kHidSocket), error);
    if (fd < 0) return -1;
    int e = wire::sendMessage(fd, msg);
    if (e == 0) e = wire::receiveMessage(fd, reply, wire::kReplyTimeout);
    // An empty reply or one of another type is a protocol error.
    if (e == 0 && (reply.empty() || reply[0] != replyType)) e = EPROTO;
    if (e != 0) {
        if (error) *error = e == ECONNRESET ? ENODEV : e;
        close(fd);
        return -1;
    }
    reply.erase(reply.begin());
    return fd;
}

}  // namespace

EmulatedBackend::EmulatedBackend(QString folder) : folder_(std::move(folder)) {}

std::vector<HidInterfaceInfo> EmulatedBackend::enumerate() {
    std::vector<std::uint8_t> reply;
    // No error is wanted: a listing that fails for any reason is simply empty.
    const int fd = request(folder_, {wire::Enumerate}, wire::EnumerateReply, reply, nullptr);
    if (fd < 0) return {};
    close(fd);
    std::vector<HidInterfaceInfo> out;
    std::span<const std::uint8_t> rest(reply);
    if (rest.empty()) return {};
    // The count is one byte, so at most 255 records; a record cut short ends the loop, keeping the
    // interfaces already read.
    const int count = rest[0];
    rest = rest.subspan(1);
    for (int i = 0; i < count; ++i) {
        wire::InterfaceRecord record;
        if (!wire::takeRecord(rest, record)) break;
        // An interface whose descriptor cannot be read is not listed, as
        // with a device whose capabilities cannot be read.
        const auto parsed = parseReportDescriptor(record.descriptor);
        if (!parsed) continue;
        // takeRecord always fills the interface number, so the path built from it can be mapped
        // back by interfaceNumberOf in open().
        const auto infos = interfacesOf(record.identity, *parsed, wire::interfacePath(*record.identity.interfaceNumber));
        out.insert(out.end(), infos.begin(), infos.end());
    }
    return out;
}

std::unique_ptr<HidHandle> EmulatedBackend::open(const QString& path, int* error) {
    // The path carries a base path and a collection index; a base path of "emulated:if01" maps to
    // interface 1.
    const CollectionAddress address = splitCollectionPath(path);
    const int number = wire::interfaceNumberOf(address.basePath);
    if (number < 0) {
        if (error) *error = ENOENT;
        return nullptr;
    }
    std::vector<std::uint8_t> reply;
    const int fd = request(folder_, {wire::Open, static_cast<std::uint8_t>(number)}, wire::OpenReply, reply, error);
    if (fd < 0) return nullptr;
    std::span<const std::uint8_t> rest(reply);
    std::int32_t status = 0;
    wire::InterfaceRecord record;
    // A missing status is a protocol error; otherwise the emulator's status is the error, and a
    // record follows only when it is 0.
    int e = !wire::takeI32(rest, status) ? EPROTO : status;
    std::optional<ParsedDescriptor> parsed;
    if (e == 0) {
        if (!wire::takeRecord(rest, record)) e = EPROTO;
        else if (!(parsed = parseReportDescriptor(record.descriptor))) e = EPROTO;
        else if (address.index >= static_cast<int>(parsed->collections.size())) e = ENOENT;
    }
    if (e != 0) {
        if (error) *error = e;
        close(fd);
        return nullptr;
    }
    // The handle takes over the fd and a copy of the chosen collection.
    return std::make_unique<EmulatedHandle>(fd, parsed->collections[static_cast<std::size_t>(address.index)]);
}

}  // namespace px::hid
