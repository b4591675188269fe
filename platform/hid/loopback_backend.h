#pragma once
// An in-process backend: interfaces whose device side is an object of the
// same process. Tests of the components above the HID layer plug devices in
// and out, answer feature reports and push input reports without any kernel
// device or emulator process. Every open handle of an interface gets every
// input report sent after it was opened, as with hidraw nodes.

#include "platform/hid/hid.h"

#include <QMap>

#include <memory>
#include <mutex>

namespace px::hid {

// The device side of a loopback interface. Calls arrive on the thread that
// uses the handle, one at a time (the backend serialises them).
class LoopbackDevice {
public:
    virtual ~LoopbackDevice() = default;
    // 0 or an errno; `report` starts with the report id.
    virtual int handleSetFeature(std::span<const std::uint8_t> report) = 0;
    // Fill `report` (report id in report[0] on entry). 0 or an errno.
    virtual int handleGetFeature(std::span<std::uint8_t> report) = 0;
};

class LoopbackBackend : public HidBackend {
public:
    LoopbackBackend();
    ~LoopbackBackend() override;

    // Adds an interface (its path must be new); later listings show it.
    void plug(const HidInterfaceInfo& info, std::shared_ptr<LoopbackDevice> device);
    // Removes it: open handles read Disconnected (after the reports already
    // queued) and their feature calls fail with ENODEV.
    void unplug(const QString& path);
    // Queues `report` (id first) on every open handle of the interface.
    void sendInput(const QString& path, std::span<const std::uint8_t> report);
    // Makes open() of the interface fail with `error` (0 to clear).
    void setOpenError(const QString& path, int error);
    // Handles of the interface that are open now.
    int openHandles(const QString& path) const;
    // Reports queued on its open handles and not read yet.
    int queuedReports(const QString& path) const;

    std::vector<HidInterfaceInfo> enumerate() override;
    std::unique_ptr<HidHandle> open(const QString& path, int* error) override;

    struct HandleState;  // shared by a handle and the backend

private:
    struct Entry {
        HidInterfaceInfo info;
        std::shared_ptr<LoopbackDevice> device;
        int openError = 0;
        std::vector<std::weak_ptr<HandleState>> handles;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::shared_ptr<std::mutex> deviceMutex_;  // serialises calls into devices
};

}  // namespace px::hid
