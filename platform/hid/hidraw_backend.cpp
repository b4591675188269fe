/*
 * Implements the kernel backend over hidraw nodes. Listing comes from the sysfs tree. open()
 * strips the collection suffix from the path, opens the node, reads the node's own report
 * descriptor and hands the chosen top-level collection to a HidrawHandle. The handle retries its
 * ioctls and polls on EINTR. Its read() loop passes each raw report through shapeInputReport, so
 * only reports of its own collection reach the caller.
 */
#include "platform/hid/hidraw_backend.h"

#include "platform/hid/interface_list.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace px::hid {

namespace {

// The longest report the kernel delivers (HID_MAX_BUFFER_SIZE).
constexpr std::size_t kMaxReport = 16384;

class HidrawHandle : public HidHandle {
public:
    HidrawHandle(int fd, TopLevelCollection collection) : fd_(fd), collection_(std::move(collection)) {}
    ~HidrawHandle() override { close(fd_); }

    int setFeature(std::span<const std::uint8_t> report) override {
        if (report.empty() || report.size() > kMaxReport) return EINVAL;
        // The ioctl takes a writable buffer.
        std::vector<std::uint8_t> buf(report.begin(), report.end());
        int r;
        // Retried on EINTR so that a signal does not turn into a failure. The length given is the
        // whole buffer, report id included.
        while ((r = ioctl(fd_, HIDIOCSFEATURE(buf.size()), buf.data())) < 0 && errno == EINTR) {
        }
        return r < 0 ? errno : 0;
    }

    int getFeature(std::span<std::uint8_t> report) override {
        if (report.empty() || report.size() > kMaxReport) return EINVAL;
        // The buffer is zeroed so that bytes the device does not send read as 0. Byte 0 carries
        // the report id that tells the kernel which report to fetch.
        std::vector<std::uint8_t> buf(report.size(), 0);
        buf[0] = report[0];
        int r;
        while ((r = ioctl(fd_, HIDIOCGFEATURE(buf.size()), buf.data())) < 0 && errno == EINTR) {
        }
        if (r < 0) return errno;
        // The device may send less than asked: the rest reads as zeros.
        std::copy(buf.begin(), buf.end(), report.begin());
        return 0;
    }

    ReadResult read(std::span<std::uint8_t> buffer, int stopFd) override {
        for (;;) {
            // Waits with no timeout. The stop check comes first, so a stop wins over a report that
            // arrived in the same wake-up.
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return {ReadStatus::Failed, 0, errno};
            }
            if (fds[1].revents & POLLIN) return {ReadStatus::Stopped, 0, 0};
            if (fds[0].revents & POLLNVAL) return {ReadStatus::Disconnected, 0, EBADF};
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // The node is non-blocking, so a wake-up without data ends in EAGAIN and loops instead
            // of blocking. Each read returns one whole report.
            const ssize_t n = ::read(fd_, raw_.data(), raw_.size());
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                // hidraw answers EIO (and older kernels ENODEV) once the
                // device is gone.
                if (errno == EIO || errno == ENODEV || errno == EBADF) return {ReadStatus::Disconnected, 0, errno};
                return {ReadStatus::Failed, 0, errno};
            }
            // A zero-length read is taken as disconnection only when poll also saw hang-up or
            // error; otherwise it waits again.
            if (n == 0) {
                if (fds[0].revents & (POLLHUP | POLLERR)) return {ReadStatus::Disconnected, 0, ENODEV};
                continue;
            }
            const std::size_t got =
                shapeInputReport(collection_, std::span<const std::uint8_t>(raw_.data(), static_cast<std::size_t>(n)), buffer);
            // got is 0 for a report of another collection on the same node; it is dropped and the
            // wait goes on.
            if (got) return {ReadStatus::Report, got, 0};
        }
    }

    bool isGone() override {
        // A node whose device went polls as hung up (hidraw_poll).
        pollfd p{fd_, 0, 0};
        int r;
        while ((r = poll(&p, 1, 0)) < 0 && errno == EINTR) {
        }
        // With no events requested and a zero timeout, only hang-up, error or an invalid
        // descriptor can be returned, and any of them counts as gone.
        return r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
    }

private:
    int fd_;
    TopLevelCollection collection_;
    // Sized for the longest report the kernel delivers, so a read never cuts one. The report is
    // shaped into the caller's buffer afterwards.
    std::array<std::uint8_t, kMaxReport> raw_{};
};

}  // namespace

std::unique_ptr<HidHandle> makeHidrawHandle(int fd, TopLevelCollection collection) {
    return std::make_unique<HidrawHandle>(fd, std::move(collection));
}

HidrawBackend::HidrawBackend(SysfsHidTree tree) : tree_(std::move(tree)) {}

std::vector<HidInterfaceInfo> HidrawBackend::enumerate() { return tree_.enumerate(); }

std::unique_ptr<HidHandle> HidrawBackend::open(const QString& path, int* error) {
    const CollectionAddress address = splitCollectionPath(path);
    const QByteArray node = address.basePath.toLocal8Bit();
    const int fd = ::open(node.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    auto fail = [&](int e) -> std::unique_ptr<HidHandle> {
        if (error) *error = e;
        return nullptr;
    };
    if (fd < 0) return fail(errno);
    // The descriptor from the node itself, so the collection served is the
    // one of the device that is open now, whatever the listing saw.
    int size = 0;
    hidraw_report_descriptor descriptor{};
    // The range check keeps the size within the descriptor struct's fixed array. When only that
    // check failed, errno may still be 0, and EIO is reported instead.
    if (ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size < 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
        const int e = errno ? errno : EIO;
        close(fd);
        return fail(e);
    }
    descriptor.size = static_cast<__u32>(size);
    if (ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) {
        const int e = errno;
        close(fd);
        return fail(e);
    }
    const auto parsed = parseReportDescriptor(std::span<const std::uint8_t>(descriptor.value, descriptor.size));
    // A descriptor that does not parse gives EPROTO. An index past the collections the device has
    // now gives ENOENT, which the interface keeper reads as a vanished entry.
    if (!parsed || address.index >= static_cast<int>(parsed->collections.size())) {
        close(fd);
        return fail(parsed ? ENOENT : EPROTO);
    }
    return makeHidrawHandle(fd, parsed->collections[static_cast<std::size_t>(address.index)]);
}

}  // namespace px::hid
