#include "platform/hid/stop_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace px::hid {

StopSignal::StopSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
    if (fd_ >= 0) close(fd_);
}

void StopSignal::set() {
    set_.store(true);
    if (fd_ < 0) return;
    // The counter is never read back, so it stays non-zero (readable) for
    // good; a full counter (EAGAIN) is already set.
    const std::uint64_t one = 1;
    while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool StopSignal::isSet() const { return set_.load(); }

}  // namespace px::hid
