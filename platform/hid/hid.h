#pragma once
// Access to HID device interfaces: list them with their hardware ids and the
// capabilities of their top-level collection, open one, exchange feature
// reports and read input reports.
//
// One entry of the list stands for one top-level collection, as the device
// layer of Windows presents them: a device interface whose report descriptor
// has several top-level collections gives several entries (their hardware ids
// carry "&ColNN"). Report lengths count the report-id byte.
//
// The backend is picked once per process: the mouse emulator when
// PX740_EMULATION names its folder, else the kernel's hidraw nodes. Tests hand
// their own backend to the components that take one.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace px::hid {

struct HidInterfaceInfo {
    QString path;             // what open() takes; opaque, backend-specific
    QStringList hardwareIds;  // most specific first (see hardware_ids.h)
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0;  // of the top-level collection
    std::uint16_t usage = 0;
    std::uint16_t inputReportLength = 0;  // longest report + report-id byte; 0 none
    std::uint16_t outputReportLength = 0;
    std::uint16_t featureReportLength = 0;
};

enum class ReadStatus {
    Report,        // `length` bytes, report id first
    Stopped,       // the stop signal was set
    Disconnected,  // the device is gone: no further read can succeed
    Failed,        // this read failed; the next one may succeed
};

struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    std::size_t length = 0;
    int error = 0;  // errno for Disconnected and Failed
};

// An open interface. One handle is used by one thread at a time; a reader
// opens its own handle.
class HidHandle {
public:
    virtual ~HidHandle() = default;

    // Sends `report` (report id first) as a feature report. 0 or an errno.
    virtual int setFeature(std::span<const std::uint8_t> report) = 0;

    // Reads the feature report whose id is `report[0]` into `report` (id
    // first, the rest zero where the device sent less). 0 or an errno; on
    // failure `report` is unchanged.
    virtual int getFeature(std::span<std::uint8_t> report) = 0;

    // Waits for the next input report of this collection and copies it into
    // `buffer` (id first; a longer report is cut to the buffer). Returns at
    // once with Stopped when `stopFd` (an eventfd or pipe, see StopSignal)
    // becomes readable, before or during the wait.
    virtual ReadResult read(std::span<std::uint8_t> buffer, int stopFd) = 0;

    // Whether the device behind the handle is gone for good (unplugged; a
    // device that comes back is a new one and needs a new handle). Asks the
    // handle only, never the device, so it costs next to nothing.
    virtual bool isGone() = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;

    // Every present interface, in a stable order.
    virtual std::vector<HidInterfaceInfo> enumerate() = 0;

    // Opens the interface at `path` for reading and writing. On failure
    // returns null and sets `*error` to an errno (when error is not null).
    virtual std::unique_ptr<HidHandle> open(const QString& path, int* error) = 0;
};

// The environment variable whose value, a folder, selects the emulator.
inline constexpr const char* kEmulationVariable = "PX740_EMULATION";

// The backend the environment selects: the emulator's when PX740_EMULATION
// names a folder that can be trusted (platform/emulation), none at all when
// it names one that cannot, else the kernel's hidraw nodes.
std::unique_ptr<HidBackend> backendForEnvironment();

// The backend of this process (created on first use, lives until exit).
HidBackend& systemBackend();

}  // namespace px::hid
