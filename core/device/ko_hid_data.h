#pragma once
// TkoHIDData: how all three programs find the mouse among the HID
// interfaces and talk to it. An interface is the mouse when its hardware ids
// pass the include list of config.ini ([IncludeHIDDeviceList] id1..id101;
// empty means any) and its top-level collection has the caller's usage page
// and usage. Feature reports go to every such interface; reader threads
// deliver their input reports on the main thread.
//
// Readers are started in batches: the readers of one HidFindAndReadDevice
// share a stop signal that HidStopRead sets and nothing resets. A report is
// delivered only while its batch is running, checked on the main thread at
// the moment of delivery, so after HidStopRead returns no reader of that
// batch delivers anything, not even one that was waiting to hand a report
// over. Readers wait with poll() on their device and the stop signal, and
// copy each report into the hand-over, so no buffer is shared between
// threads.

#include "platform/hid/hid.h"
#include "platform/hid/interface_keeper.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace px {

namespace devnotify {
class DeviceNotifier;
}

// The top-level collection to talk to.
struct USAGE_AND_PAGE {
    std::uint16_t Usage = 0;
    std::uint16_t UsagePage = 0;
};

// A report: its id followed by up to 65535 data bytes, and its length with
// the id byte. The report starts at the id (`bytes[0]`).
struct THidReallyData {
    static constexpr std::size_t kDataCapacity = 65535;
    std::array<std::uint8_t, 1 + kDataCapacity> bytes{};
    std::uint32_t DATASIZE = 0;

    std::uint8_t ReportID() const { return bytes[0]; }
    void setReportID(std::uint8_t id) { bytes[0] = id; }
    std::span<std::uint8_t, kDataCapacity> DATAReally() { return std::span(bytes).subspan<1>(); }
    std::span<const std::uint8_t, kDataCapacity> DATAReally() const { return std::span(bytes).subspan<1>(); }
};

// One request to TkoHIDData. 64 KiB: keep it off small stacks.
struct THIDDataParam {
    USAGE_AND_PAGE UsageAndPage;
    QString DeviceID;  // a hardware id to match instead of the include list; "" or "*" for none
    THidReallyData Data;
    std::uint32_t DeviceHandle = 0;  // the serial number of the handle the last feature report used
};

class TkoHIDData : public QObject {
    Q_OBJECT
public:
    // An input report: the reading interface's first hardware id and path,
    // the report id, the bytes after it and their number.
    using TkoHIDDataReceived = std::function<void(const QString& deviceId, const QString& devicePath, std::uint8_t reportId,
                                                  const std::uint8_t* data, std::uint16_t size)>;
    using TkoHIDDeviceNotConnected = std::function<void(const QString& deviceId, const QString& devicePath)>;
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    // The process's HID backend and the include list of config.ini beside
    // the program.
    explicit TkoHIDData(QObject* owner = nullptr);
    // A given backend (which must outlive the component) and include list.
    TkoHIDData(hid::HidBackend& backend, QStringList includeList, QObject* owner = nullptr);
    ~TkoHIDData() override;

    // The ids of [IncludeHIDDeviceList] id1..id101 of `configIni`, up to the
    // first missing or empty one.
    static QStringList readIncludeList(const QString& configIni);
    static constexpr int kMaxIncludeIds = 101;
    const QStringList& includeList() const { return includeList_; }

    // True when a matching interface is present and can be opened.
    bool IsDeviceExist(const THIDDataParam& ReportData);
    // The presence test, telling a mouse that is missing from one whose
    // interfaces are all there but none of them may be opened by this user
    // (no rule gives them to the user: the node is root's).
    enum class TDeviceAccess { Found, Missing, Denied };
    TDeviceAccess CheckDeviceAccess(const THIDDataParam& ReportData);
    // Sends the DATASIZE bytes from ReportID to every matching interface
    // whose feature reports are long enough. 0, or the errno of the last
    // interface that took part; ENODEV when none matched, EMSGSIZE when
    // the matching ones take shorter reports, EINVAL for a DATASIZE of 0 or
    // beyond the record.
    int HidFindAndSetFeatureReport(THIDDataParam& ReportData);
    // Reads feature report ReportID of DATASIZE bytes from every matching
    // interface into Data (the last one's wins). Errors as above; on an
    // error Data is unchanged.
    int HidFindAndGetFeatureReport(THIDDataParam& ReportData);
    // The feature reports from HoldConnection() to ReleaseConnection() go
    // to the device that took the first of them, or nowhere: a write
    // session lives in the mouse and ends when it loses power, so a mouse
    // unplugged and plugged back meanwhile (a new node, even one under the
    // old name) is not written in its place. Once the held device is gone
    // every report until the release fails with ENODEV, as for a mouse that
    // stays unplugged, and nothing reaches the one that came back; after the
    // release it is found and used as usual. Holds nest.
    void HoldConnection() { keeper_.hold(); }
    void ReleaseConnection() { keeper_.release(); }
    // Held, and the device of the connection went.
    bool ConnectionLost() const { return keeper_.connectionBroken(); }

    // Starts one reader per matching interface (include list applies;
    // `hidId` is not used).
    void HidFindAndReadDevice(const USAGE_AND_PAGE& UsageAndPage, const QString& hidId);
    // Stops every running reader batch, then pauses 20 ms. Does not wait for
    // the reader threads; none of them delivers anything afterwards.
    void HidStopRead();

    // Deliver input reports on the reader thread instead of the main thread.
    // Set it before reading starts; the readers take it when they start.
    bool FastOnData = false;
    TkoHIDDataReceived OnData;
    TkoHIDDeviceNotConnected OnDeviceNotConnected;

    // Keeps the interface listing and the handles of the feature reports
    // from one request to the next, until `notifier` tells of an arrival or
    // removal. Connect it before the notifier's other listeners, so that
    // they find the change known already. A notifier that does not watch
    // changes nothing: every request searches afresh.
    void FollowInterfaceChanges(devnotify::DeviceNotifier& notifier);
    bool keepsInterfaces() const { return keeper_.keeping(); }

    // The fixed pause of HidStopRead goes through this, so tests need not wait.
    void setSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }

    // Reader threads that have not ended yet.
    int runningReaders() const;

    // The line readers write when their device is gone.
    static constexpr const char* kNotConnectedText = "ERROR_DEVICE_NOT_CONNECTED++++++++++++++++";

    struct Batch;
    struct Reader;

private:
    // The filters of the interface search shared by the operations.
    hid::InterfaceKeeper::Accept matching(const USAGE_AND_PAGE& usage, const QString& deviceId) const;
    void reapReaders(bool all);

    hid::InterfaceKeeper keeper_;
    QStringList includeList_;
    Sleeper sleeper_;
    std::vector<std::shared_ptr<Batch>> batches_;
    std::vector<std::unique_ptr<Reader>> readers_;
    std::uint32_t handleSerial_ = 0;
};

}  // namespace px
