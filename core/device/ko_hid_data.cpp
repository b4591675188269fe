/*
 * Finds HID interfaces by usage pair and hardware-id list through an InterfaceKeeper, and
 * exchanges feature reports with them. It also runs one reader thread per matching interface that
 * has input reports. A reader either calls the fast handler on its own thread or queues a copy of
 * each report to the main thread and waits until it is handled. Each HidFindAndReadDevice call
 * forms a batch that shares one stop signal. HidStopRead and the destructor set those signals, and
 * reapReaders joins the threads whose finished flag is set, or all of them.
 */
#include "core/device/ko_hid_data.h"

#include "core/services/ini_file.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/hid/stop_signal.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

namespace px {

Q_LOGGING_CATEGORY(lcHid, "px.hid")

namespace {

// The reader's side of one hand-over: readable once the main thread is done
// with the report. Shared, so that a hand-over that reaches the main thread
// after its reader ended still has somewhere to signal.
class HandoverDone {
public:
    // Nonblocking, so reset() returns at once when no signal is pending.
    HandoverDone() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~HandoverDone() {
        if (fd_ >= 0) close(fd_);
    }
    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void signal() {
        const std::uint64_t one = 1;
        if (write(fd_, &one, sizeof one) < 0) {
            // Only a full counter fails, and that is still readable.
        }
    }
    // Drains the counter so that a signal left from an earlier hand-over cannot end the next wait
    // early.
    void reset() {
        std::uint64_t v;
        if (read(fd_, &v, sizeof v) < 0) {
            // EAGAIN: not signalled.
        }
    }

private:
    int fd_;
};

// Waits until `done` or `stop` is readable.
void waitForHandover(const HandoverDone& done, const hid::StopSignal& stop) {
    pollfd fds[2] = {{done.fd(), POLLIN, 0}, {stop.fd(), POLLIN, 0}};
    // Blocks with no timeout; only EINTR restarts the poll, and any other error returns at once.
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
}

// Matches when any of the interface's hardware ids equals `id`, ignoring case.
bool containsId(const QStringList& ids, const QString& id) { return ids.contains(id, Qt::CaseInsensitive); }

}  // namespace

struct TkoHIDData::Batch {
    hid::StopSignal stop;
};

struct TkoHIDData::Reader {
    std::thread thread;
    // Set by the thread itself after it releases its handle; reapReaders(false) joins only readers
    // that have it set.
    std::atomic<bool> finished{false};
};

TkoHIDData::TkoHIDData(QObject* owner)
    : TkoHIDData(hid::systemBackend(), readIncludeList(QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini")), owner) {}

TkoHIDData::TkoHIDData(hid::HidBackend& backend, QStringList includeList, QObject* owner)
    : QObject(owner), keeper_(backend), includeList_(std::move(includeList)),
      sleeper_([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }) {}

TkoHIDData::~TkoHIDData() {
    // Stop as HidStopRead does; the readers wake at once, and are joined so
    // that none outlives the component whose events it raises.
    for (auto& b : batches_) b->stop.set();
    // True joins every reader, so the destructor blocks until each thread has left its loop.
    reapReaders(true);
}

QStringList TkoHIDData::readIncludeList(const QString& configIni) {
    const IniFile ini(configIni);
    QStringList ids;
    // Keys id1, id2 and so on; the first empty or missing key ends the list, so ids after a gap
    // are never read.
    for (int i = 1; i <= kMaxIncludeIds; ++i) {
        const QString id = ini.ReadString(QStringLiteral("IncludeHIDDeviceList"), QStringLiteral("id%1").arg(i), QString());
        if (id.isEmpty()) break;
        ids << id;
    }
    return ids;
}

hid::InterfaceKeeper::Accept TkoHIDData::matching(const USAGE_AND_PAGE& usage, const QString& deviceId) const {
    // An empty id or "*" falls back to the include list; with that list empty too, any hardware id
    // passes and only the usage pair decides.
    const bool byDeviceId = !deviceId.isEmpty() && deviceId != QStringLiteral("*");
    return [this, usage, deviceId, byDeviceId](const hid::HidInterfaceInfo& info) {
        if (byDeviceId) {
            if (!containsId(info.hardwareIds, deviceId)) return false;
        } else if (!includeList_.isEmpty()) {
            const bool listed = std::any_of(includeList_.begin(), includeList_.end(),
                                            [&](const QString& id) { return containsId(info.hardwareIds, id); });
            if (!listed) return false;
        }
        // An interface that cannot be opened (no access rights, gone
        // meanwhile) does not match either: the search skips it.
        return info.usagePage == usage.UsagePage && info.usage == usage.Usage;
    };
}

void TkoHIDData::FollowInterfaceChanges(devnotify::DeviceNotifier& notifier) {
    // A notifier that is not watching changes nothing here.
    if (!notifier.isWatching()) return;
    keeper_.setKeeping(true);
    // Any arrival or removal drops every kept interface, so the next request searches afresh.
    connect(&notifier, &devnotify::DeviceNotifier::interfaceArrived, this, [this] { keeper_.forgetAll(); });
    connect(&notifier, &devnotify::DeviceNotifier::interfaceRemoved, this, [this] { keeper_.forgetAll(); });
    // No notifier, no news: from then on every request searches afresh.
    connect(&notifier, &QObject::destroyed, this, [this] { keeper_.setKeeping(false); });
}

bool TkoHIDData::IsDeviceExist(const THIDDataParam& ReportData) { return CheckDeviceAccess(ReportData) == TDeviceAccess::Found; }

TkoHIDData::TDeviceAccess TkoHIDData::CheckDeviceAccess(const THIDDataParam& ReportData) {
    // The callback does nothing, so the search only counts interfaces opened and refused. Found
    // needs at least one opened; Denied means none opened but at least one refused.
    const auto outcome = keeper_.search(matching(ReportData.UsageAndPage, ReportData.DeviceID),
                                        [](const hid::HidInterfaceInfo&, hid::HidHandle&) { return 0; });
    if (outcome.opened > 0) return TDeviceAccess::Found;
    return outcome.denied > 0 ? TDeviceAccess::Denied : TDeviceAccess::Missing;
}

int TkoHIDData::HidFindAndSetFeatureReport(THIDDataParam& ReportData) {
    const std::uint32_t size = ReportData.Data.DATASIZE;
    // A zero size or one beyond the buffer is refused before any search; with no match at all the
    // result stays ENODEV.
    if (size == 0 || size > ReportData.Data.bytes.size()) return EINVAL;
    int result = ENODEV;
    bool tookPart = false;
    keeper_.searchHeld(
        matching(ReportData.UsageAndPage, QString()),
        [&](const hid::HidInterfaceInfo& info, hid::HidHandle& h) {
            // An interface whose feature report is too short is passed over. It gives EMSGSIZE
            // only while no interface has taken part, so it cannot mask an earlier interface's
            // result.
            if (info.featureReportLength < size) {
                if (!tookPart) result = EMSGSIZE;
                return 0;
            }
            tookPart = true;
            ReportData.DeviceHandle = ++handleSerial_;
            result = h.setFeature(std::span<const std::uint8_t>(ReportData.Data.bytes.data(), size));
            return result;
        },
        [&] {
            // When searchHeld calls this, the outcome so far is discarded, as if no interface had
            // been tried.
            result = ENODEV;
            tookPart = false;
        });
    // Whatever reached the connection before its device went, the request
    // as a whole did not.
    if (keeper_.connectionBroken()) return ENODEV;
    return result;
}

int TkoHIDData::HidFindAndGetFeatureReport(THIDDataParam& ReportData) {
    const std::uint32_t size = ReportData.Data.DATASIZE;
    if (size == 0 || size > ReportData.Data.bytes.size()) return EINVAL;
    int result = ENODEV;
    bool tookPart = false;
    // A separate buffer, copied into ReportData only on success, so a failed get leaves the
    // caller's bytes as they were.
    std::vector<std::uint8_t> report(size);
    keeper_.searchHeld(
        matching(ReportData.UsageAndPage, QString()),
        [&](const hid::HidInterfaceInfo& info, hid::HidHandle& h) {
            if (info.featureReportLength < size) {
                if (!tookPart) result = EMSGSIZE;
                return 0;
            }
            tookPart = true;
            std::fill(report.begin(), report.end(), 0);
            report[0] = ReportData.Data.ReportID();
            result = h.getFeature(report);
            if (result == 0) std::copy(report.begin(), report.end(), ReportData.Data.bytes.begin());
            return result;
        },
        [&] {
            result = ENODEV;
            tookPart = false;
        });
    // Whatever reached the connection before its device went, the request
    // as a whole did not.
    if (keeper_.connectionBroken()) return ENODEV;
    return result;
}

void TkoHIDData::HidFindAndReadDevice(const USAGE_AND_PAGE& UsageAndPage, const QString& /*hidId*/) {
    // Readers that have already ended are joined first; ones still running stay in readers_.
    reapReaders(false);
    auto batch = std::make_shared<Batch>();
    if (!batch->stop.valid()) {
        // A reader that no stop could reach is never started.
        qCWarning(lcHid) << "cannot start HID readers: no stop signal";
        return;
    }
    const bool fast = FastOnData;
    // Both are captured once for this batch. Later changes to FastOnData or the fast handler do
    // not reach it, while the queued path reads OnData on the main thread at hand-over time.
    const TkoHIDDataReceived fastHandler = OnData;

    keeper_.searchOwned(matching(UsageAndPage, QString()), [&](const hid::HidInterfaceInfo& info, std::unique_ptr<hid::HidHandle>& h) {
        if (info.inputReportLength == 0) return;  // nothing to read
        auto done = std::make_shared<HandoverDone>();
        if (!done->valid()) return;
        auto reader = std::make_unique<Reader>();
        Reader* r = reader.get();
        // The first hardware id, or an empty string when the interface lists none.
        const QString deviceId = info.hardwareIds.value(0);
        const QString devicePath = info.path;
        reader->thread = std::thread([this, r, batch, done, deviceId, devicePath, fast, fastHandler, length = info.inputReportLength,
                                      handle = std::move(h)]() mutable {
            std::vector<std::uint8_t> report(length);
            while (!batch->stop.isSet()) {
                std::fill(report.begin(), report.end(), 0);
                const hid::ReadResult got = handle->read(report, batch->stop.fd());
                if (got.status == hid::ReadStatus::Stopped) break;
                if (got.status == hid::ReadStatus::Disconnected) {
                    qCDebug(lcHid).noquote() << QLatin1String(kNotConnectedText);
                    // Told on the main thread, and only while the batch runs.
                    QMetaObject::invokeMethod(
                        this,
                        [this, batch, deviceId, devicePath] {
                            if (!batch->stop.isSet() && OnDeviceNotConnected) OnDeviceNotConnected(deviceId, devicePath);
                        },
                        Qt::QueuedConnection);
                    break;
                }
                // Timeouts, other statuses and empty reports just start the next read.
                if (got.status != hid::ReadStatus::Report || got.length == 0) continue;
                // Byte 0 is the report id, so the handlers get the rest. A report of one byte
                // gives size 0.
                const auto size = static_cast<std::uint16_t>(got.length - 1);
                if (fast) {
                    // Runs on the reader thread with no copy and no wait; the handler must not
                    // assume the main thread.
                    if (!batch->stop.isSet() && fastHandler) fastHandler(deviceId, devicePath, report[0], report.data() + 1, size);
                    continue;
                }
                // Hand a copy to the main thread and wait until it has been
                // handled, or until the batch is stopped.
                QByteArray copy(reinterpret_cast<const char*>(report.data()), static_cast<qsizetype>(got.length));
                // Reset before posting, so that the wait below sees only this hand-over's signal.
                done->reset();
                QMetaObject::invokeMethod(
                    this,
                    [this, batch, done, deviceId, devicePath, copy] {
                        if (!batch->stop.isSet() && OnData) {
                            const auto* bytes = reinterpret_cast<const std::uint8_t*>(copy.constData());
                            OnData(deviceId, devicePath, bytes[0], bytes + 1, static_cast<std::uint16_t>(copy.size() - 1));
                        }
                        // Signalled even when the batch is stopped or no handler is set, so that
                        // the reader never waits on a hand-over that was skipped.
                        done->signal();
                    },
                    Qt::QueuedConnection);
                // The stop signal also ends the wait, so a reader does not keep the thread that is
                // stopping the batch from finishing. The main thread cannot run the queued call
                // while it is inside HidStopRead or the destructor.
                waitForHandover(*done, batch->stop);
            }
            handle.reset();  // the device is released before the thread counts as ended
            r->finished.store(true);
        });
        readers_.push_back(std::move(reader));
    });
    // Kept so that HidStopRead and the destructor can reach this batch's stop signal.
    batches_.push_back(std::move(batch));
}

void TkoHIDData::HidStopRead() {
    for (auto& b : batches_) b->stop.set();
    batches_.clear();
    // Gives the readers time to end before reaping. Ones still running stay in readers_ until a
    // later reap or the destructor joins them.
    sleeper_(std::chrono::milliseconds(20));
    reapReaders(false);
}

void TkoHIDData::reapReaders(bool all) {
    std::erase_if(readers_, [all](std::unique_ptr<Reader>& r) {
        if (!all && !r->finished.load()) return false;
        // Blocks until the thread ends; with all set, this covers readers that are still running.
        if (r->thread.joinable()) r->thread.join();
        return true;
    });
}

int TkoHIDData::runningReaders() const {
    int n = 0;
    // Counts readers whose threads have not yet ended, whether or not they have been joined.
    for (const auto& r : readers_) n += r->finished.load() ? 0 : 1;
    return n;
}

}  // namespace px
