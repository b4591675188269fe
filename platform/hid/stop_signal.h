#pragma once
// A one-way signal that wakes a thread blocked in poll(): once set it stays
// set. Readers of input reports wait on their device and on this signal
// together, so a stop reaches them at once instead of at their next tick.

#include <atomic>

namespace px::hid {

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // False when the system could not make the signal (no file descriptors
    // left); set() and isSet() still work, but poll() on fd() cannot wake.
    bool valid() const { return fd_ >= 0; }

    void set();
    bool isSet() const;

    // Readable once set; for poll() beside the device.
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::atomic<bool> set_{false};
};

}  // namespace px::hid
