#pragma once
// TkoHIDEventEx: the device notifier of Sentry. Like TkoHIDEvent it raises
// the plain events (an arrival or removal of any HID interface, the device
// change right after creation, one arrival 1500 ms after creation), and it
// keeps the hardware ids of every present HID interface (the first two ids
// of each) so that after each arrival it can report the ids that are new,
// and after each removal the ids that are gone. All events are raised on the
// thread that owns the component, from its event loop.

#include "platform/clock/clock.h"
#include "platform/devnotify/device_notifier.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace px {

// The present-id bookkeeping, apart from any notifier. Ids compare as whole
// strings without case.
class PresentDeviceList {
public:
    // The ids of one enumeration: per interface the first two of its
    // hardware ids, skipping an interface whose first id is listed already
    // (two collections of one device) and one without ids.
    static QStringList idsOf(const std::vector<QStringList>& interfaces);

    // Snapshot and arrival: every id of `current` not kept yet is kept and
    // returned. Arrivals never drop ids.
    QStringList addNew(const QStringList& current);
    // Removal: every kept id that `current` lacks is dropped and returned.
    // Removals never add ids.
    QStringList dropMissing(const QStringList& current);

    const QStringList& ids() const { return ids_; }

private:
    QStringList ids_;
};

class TkoHIDEventEx : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    using TkoNewHIDDevicesArrival = std::function<void(const QStringList& ANewDevicesList)>;
    using TkoPresentHIDDevicesRemoval = std::function<void(const QStringList& ARemovalDevicesList)>;
    // The hardware ids of every present HID interface, or nothing when the
    // interfaces cannot be listed.
    using Enumerator = std::function<std::optional<std::vector<QStringList>>()>;

    static constexpr std::chrono::milliseconds kStartDelay{1500};

    // Watches through the process's notifier and HID backend.
    explicit TkoHIDEventEx(QObject* owner = nullptr);
    // The start arrival comes kStartDelay after creation on `clock`.
    TkoHIDEventEx(std::unique_ptr<devnotify::DeviceNotifier> notifier, Enumerator enumerate, QObject* owner = nullptr,
                  clock::Clock& clock = clock::systemClock());
    ~TkoHIDEventEx() override;

    TNotifyEvent OnDeviceArrival;
    TNotifyEvent OnDeviceRemove;
    TNotifyEvent OnDeviceChange;
    TkoNewHIDDevicesArrival OnNewDeviceArrival;
    TkoPresentHIDDevicesRemoval OnPresentDeviceRemoval;

    const QStringList& presentDevices() const { return present_.ids(); }

private:
    enum class Refresh { Snapshot, Arrival, Removal };
    void RefreshPresentDevices(Refresh mode);
    template <class Event, class... Args>
    void raise(const Event& event, const Args&... args);

    std::unique_ptr<devnotify::DeviceNotifier> notifier_;
    Enumerator enumerate_;
    PresentDeviceList present_;
    clock::Timer FTimerToStartMonitor;
};

namespace hid {
class HidBackend;
}

// The enumerator over a HID backend (which must outlive it), and over the
// process's one.
TkoHIDEventEx::Enumerator hidEnumerator(hid::HidBackend& backend);
TkoHIDEventEx::Enumerator systemHidEnumerator();

}  // namespace px
