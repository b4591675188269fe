/*
 * Implements an in-process backend for tests. Plugged entries are listed and opened like nodes.
 * Each open handle gets its own HandleState with a report queue, a gone flag and an eventfd that
 * wakes its reader. sendInput() queues a copy of a report for every live handle of a path, and
 * unplug() and the destructor mark handles gone. Feature reports go straight to the plugged
 * LoopbackDevice under one mutex that all handles of the backend share. The backend mutex is taken
 * before a handle's mutex, and handles never take the backend mutex.
 */
#include "platform/hid/loopback_backend.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

namespace px::hid {

// The queue of one open handle. `wake` is readable while reports are queued
// or the interface is gone, so a reader can poll it beside its stop signal.
struct LoopbackBackend::HandleState {
    // If the eventfd cannot be created, wake stays below 0. open() then fails with errno, so no
    // handle is returned with it.
    HandleState() : wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~HandleState() {
        if (wake >= 0) close(wake);
    }
    void signal() {
        const std::uint64_t one = 1;
        // Each signal adds to the eventfd counter, which stays readable until drain() reads it
        // back to 0.
        if (wake >= 0 && write(wake, &one, sizeof one) < 0) {
            // A full counter is still readable: nothing is lost.
        }
    }
    void drain() {
        std::uint64_t v;
        if (wake >= 0 && read(wake, &v, sizeof v) < 0) {
            // EAGAIN: nothing pending.
        }
    }

    std::mutex mutex;
    std::deque<std::vector<std::uint8_t>> queue;
    bool gone = false;
    std::shared_ptr<LoopbackDevice> device;
    // Shared by every handle of the backend, so device calls from different handles and threads
    // run one at a time.
    std::shared_ptr<std::mutex> deviceMutex;
    int wake;
};

namespace {

// Like the kernel's hidraw buffer: a reader that falls behind loses the
// oldest reports rather than the process its memory.
constexpr std::size_t kMaxQueued = 64;

class LoopbackHandle : public HidHandle {
public:
    explicit LoopbackHandle(std::shared_ptr<LoopbackBackend::HandleState> s) : s_(std::move(s)) {}

    int setFeature(std::span<const std::uint8_t> report) override {
        if (report.empty()) return EINVAL;
        {
            std::lock_guard lock(s_->mutex);
            if (s_->gone) return ENODEV;
        }
        std::lock_guard lock(*s_->deviceMutex);
        return s_->device->handleSetFeature(report);
    }

    int getFeature(std::span<std::uint8_t> report) override {
        if (report.empty()) return EINVAL;
        {
            std::lock_guard lock(s_->mutex);
            if (s_->gone) return ENODEV;
        }
        // The device answers into a copy, so a failed request leaves the
        // caller's buffer as it was.
        std::vector<std::uint8_t> reply(report.begin(), report.end());
        // Every byte after the report id is zeroed, so bytes the device leaves unwritten read as
        // 0.
        std::fill(reply.begin() + 1, reply.end(), 0);
        std::lock_guard lock(*s_->deviceMutex);
        const int r = s_->device->handleGetFeature(reply);
        if (r == 0) std::copy(reply.begin(), reply.end(), report.begin());
        return r;
    }

    ReadResult read(std::span<std::uint8_t> buffer, int stopFd) override {
        for (;;) {
            {
                std::lock_guard lock(s_->mutex);
                if (!s_->queue.empty()) {
                    const auto report = std::move(s_->queue.front());
                    s_->queue.pop_front();
                    // The eventfd is drained only when the queue empties on a live interface. It
                    // therefore stays readable while reports remain or after the interface went,
                    // and poll returns at once.
                    if (s_->queue.empty() && !s_->gone) s_->drain();
                    const std::size_t n = std::min(report.size(), buffer.size());
                    std::copy_n(report.begin(), n, buffer.begin());
                    return {ReadStatus::Report, n, 0};
                }
                // Queued reports are delivered before Disconnected, so reports sent before an
                // unplug still reach the reader.
                if (s_->gone) return {ReadStatus::Disconnected, 0, ENODEV};
            }
            pollfd fds[2] = {{s_->wake, POLLIN, 0}, {stopFd, POLLIN, 0}};
            const int r = poll(fds, 2, -1);
            if (r < 0 && errno != EINTR) return {ReadStatus::Failed, 0, errno};
            // EINTR and wake-ups on the eventfd loop back to the queue check. A report already
            // queued is returned before a pending stop is noticed.
            if (fds[1].revents & POLLIN) return {ReadStatus::Stopped, 0, 0};
        }
    }

    bool isGone() override {
        std::lock_guard lock(s_->mutex);
        return s_->gone;
    }

private:
    std::shared_ptr<LoopbackBackend::HandleState> s_;
};

}  // namespace

LoopbackBackend::LoopbackBackend() : deviceMutex_(std::make_shared<std::mutex>()) {}

LoopbackBackend::~LoopbackBackend() {
    // Handles that outlive the backend see their interface gone.
    std::lock_guard lock(mutex_);
    for (auto& e : entries_)
        for (auto& w : e.handles)
            if (auto h = w.lock()) {
                std::lock_guard hl(h->mutex);
                h->gone = true;
                h->signal();
            }
}

void LoopbackBackend::plug(const HidInterfaceInfo& info, std::shared_ptr<LoopbackDevice> device) {
    std::lock_guard lock(mutex_);
    // Duplicate paths are accepted. unplug() and open() act on the first entry with the path,
    // while sendInput() and setOpenError() act on all of them.
    entries_.push_back(Entry{info, std::move(device), 0, {}});
}

void LoopbackBackend::unplug(const QString& path) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.info.path == path; });
    if (it == entries_.end()) return;
    for (auto& w : it->handles)
        if (auto h = w.lock()) {
            std::lock_guard hl(h->mutex);
            h->gone = true;
            h->signal();
        }
    // The entry is removed after its handles are marked gone, so a later open of the path fails
    // with ENOENT.
    entries_.erase(it);
}

void LoopbackBackend::sendInput(const QString& path, std::span<const std::uint8_t> report) {
    std::lock_guard lock(mutex_);
    for (auto& e : entries_) {
        if (e.info.path != path) continue;
        for (auto& w : e.handles)
            if (auto h = w.lock()) {
                std::lock_guard hl(h->mutex);
                // When 64 reports are queued, the oldest is dropped before the new one is added,
                // so the queue never exceeds 64.
                if (h->queue.size() >= kMaxQueued) h->queue.pop_front();
                h->queue.emplace_back(report.begin(), report.end());
                h->signal();
            }
    }
}

void LoopbackBackend::setOpenError(const QString& path, int error) {
    std::lock_guard lock(mutex_);
    for (auto& e : entries_)
        if (e.info.path == path) e.openError = error;
}

int LoopbackBackend::openHandles(const QString& path) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : entries_)
        if (e.info.path == path)
            for (const auto& w : e.handles) n += w.expired() ? 0 : 1;
    return n;
}

int LoopbackBackend::queuedReports(const QString& path) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : entries_)
        if (e.info.path == path)
            for (const auto& w : e.handles)
                if (auto h = w.lock()) {
                    std::lock_guard hl(h->mutex);
                    n += static_cast<int>(h->queue.size());
                }
    return n;
}

std::vector<HidInterfaceInfo> LoopbackBackend::enumerate() {
    std::lock_guard lock(mutex_);
    std::vector<HidInterfaceInfo> out;
    for (const auto& e : entries_) out.push_back(e.info);
    return out;
}

std::unique_ptr<HidHandle> LoopbackBackend::open(const QString& path, int* error) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.info.path == path; });
    // An unknown path gives ENOENT. An error set through setOpenError() makes every open of the
    // path fail until it is set back to 0.
    const int err = it == entries_.end() ? ENOENT : it->openError;
    if (err != 0) {
        if (error) *error = err;
        return nullptr;
    }
    auto state = std::make_shared<HandleState>();
    if (state->wake < 0) {
        if (error) *error = errno;
        return nullptr;
    }
    state->device = it->device;
    state->deviceMutex = deviceMutex_;
    // Expired references are pruned here, so a path that is opened and closed many times does not
    // grow its list.
    std::erase_if(it->handles, [](const auto& w) { return w.expired(); });
    // The entry keeps only a weak reference and the handle owns the state, so closing the handle
    // ends its queue and its eventfd.
    it->handles.push_back(state);
    return std::make_unique<LoopbackHandle>(std::move(state));
}

}  // namespace px::hid
