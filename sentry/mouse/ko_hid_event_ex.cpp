/*
 * Keeps the hardware ids of the present HID interfaces and reports how they change. The
 * constructor takes a silent snapshot. Then, on each notifier arrival or removal, it first raises
 * the plain event and then lists the interfaces again, handing the new or vanished ids to
 * OnNewDeviceArrival or OnPresentDeviceRemoval. A queued OnDeviceChange fires once the event loop
 * runs, and a single-shot timer raises one more OnDeviceArrival kStartDelay after creation. Every
 * event passes through raise, which skips unset handlers and turns a thrown exception into a
 * warning.
 */
#include "sentry/mouse/ko_hid_event_ex.h"

#include "platform/hid/hid.h"

#include <QDebug>

#include <exception>

namespace px {

QStringList PresentDeviceList::idsOf(const std::vector<QStringList>& interfaces) {
    QStringList ids;
    for (const QStringList& hardwareIds : interfaces) {
        // An interface without ids is skipped, and so is a later collection whose first id is
        // already listed; each device therefore adds at most its first two ids, once.
        if (hardwareIds.isEmpty() || ids.contains(hardwareIds[0], Qt::CaseInsensitive)) continue;
        ids << hardwareIds[0];
        if (hardwareIds.size() > 1) ids << hardwareIds[1];
    }
    return ids;
}

QStringList PresentDeviceList::addNew(const QStringList& current) {
    QStringList added;
    for (const QString& id : current) {
        if (ids_.contains(id, Qt::CaseInsensitive)) continue;
        ids_ << id;
        added << id;
    }
    return added;
}

QStringList PresentDeviceList::dropMissing(const QStringList& current) {
    QStringList removed;
    // The index moves on only when the id stays, because takeAt shifts the next id into slot i and
    // that id must be checked too.
    for (qsizetype i = 0; i < ids_.size();) {
        if (current.contains(ids_[i], Qt::CaseInsensitive)) {
            ++i;
            continue;
        }
        removed << ids_.takeAt(i);
    }
    return removed;
}

TkoHIDEventEx::Enumerator hidEnumerator(hid::HidBackend& backend) {
    // The backend is captured by reference and must outlive the enumerator; this listing is
    // returned even when empty and is never nullopt.
    return [&backend]() -> std::optional<std::vector<QStringList>> {
        std::vector<QStringList> interfaces;
        for (const auto& info : backend.enumerate()) interfaces.push_back(info.hardwareIds);
        return interfaces;
    };
}

TkoHIDEventEx::Enumerator systemHidEnumerator() { return hidEnumerator(hid::systemBackend()); }

TkoHIDEventEx::TkoHIDEventEx(QObject* owner)
    : TkoHIDEventEx(devnotify::createSystemNotifier(), systemHidEnumerator(), owner) {}

TkoHIDEventEx::TkoHIDEventEx(std::unique_ptr<devnotify::DeviceNotifier> notifier, Enumerator enumerate, QObject* owner,
                             clock::Clock& clock)
    : QObject(owner), notifier_(std::move(notifier)), enumerate_(std::move(enumerate)), FTimerToStartMonitor(clock) {
    // The snapshot keeps the ids without raising anything, so devices present at creation are not
    // reported as new.
    RefreshPresentDevices(Refresh::Snapshot);
    connect(notifier_.get(), &devnotify::DeviceNotifier::interfaceArrived, this, [this] {
        raise(OnDeviceArrival, static_cast<QObject*>(this));
        RefreshPresentDevices(Refresh::Arrival);
    });
    connect(notifier_.get(), &devnotify::DeviceNotifier::interfaceRemoved, this, [this] {
        raise(OnDeviceRemove, static_cast<QObject*>(this));
        RefreshPresentDevices(Refresh::Removal);
    });
    QMetaObject::invokeMethod(this, [this] { raise(OnDeviceChange, static_cast<QObject*>(this)); }, Qt::QueuedConnection);
    FTimerToStartMonitor.setSingleShot(true);
    FTimerToStartMonitor.setInterval(kStartDelay);
    connect(&FTimerToStartMonitor, &clock::Timer::timeout, this, [this] { raise(OnDeviceArrival, static_cast<QObject*>(this)); });
    FTimerToStartMonitor.start();
}

TkoHIDEventEx::~TkoHIDEventEx() = default;

void TkoHIDEventEx::RefreshPresentDevices(Refresh mode) {
    // With no enumerator, or when the listing fails, the kept ids stay as they are and nothing is
    // raised.
    const auto interfaces = enumerate_ ? enumerate_() : std::nullopt;
    if (!interfaces) return;
    const QStringList current = PresentDeviceList::idsOf(*interfaces);
    if (mode == Refresh::Removal) {
        const QStringList removed = present_.dropMissing(current);
        if (!removed.isEmpty()) raise(OnPresentDeviceRemoval, removed);
        return;
    }
    const QStringList added = present_.addNew(current);
    // A snapshot keeps new ids silently; only an arrival reports them.
    if (mode == Refresh::Arrival && !added.isEmpty()) raise(OnNewDeviceArrival, added);
}

template <class Event, class... Args>
void TkoHIDEventEx::raise(const Event& event, const Args&... args) {
    if (!event) return;
    // A failing handler is reported and does not stop the notifications.
    try {
        event(args...);
    } catch (const std::exception& e) {
        qWarning().noquote() << "device event handler failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "device event handler failed";
    }
}

}  // namespace px
