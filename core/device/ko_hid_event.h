#pragma once
// TkoHIDEvent: tells its owner when HID interfaces come and go, whatever
// device they belong to (a keyboard as well as the mouse); the owner checks
// for the mouse itself. Besides the real events it raises OnDeviceChange
// once right after creation (from the event loop) and OnDeviceArrival once
// 1500 ms after creation, so an owner that reacts to arrivals also runs its
// reaction once at start-up. Every event is raised on the thread that owns
// the component, from its event loop.

#include "platform/clock/clock.h"
#include "platform/devnotify/device_notifier.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace px {

class TkoHIDEvent : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    static constexpr std::chrono::milliseconds kStartDelay{1500};

    // Watches through the process's device notifier.
    explicit TkoHIDEvent(QObject* owner = nullptr);
    // Watches through `notifier`; the start arrival comes kStartDelay after
    // creation on `clock`.
    TkoHIDEvent(std::unique_ptr<devnotify::DeviceNotifier> notifier, QObject* owner = nullptr,
                clock::Clock& clock = clock::systemClock());
    ~TkoHIDEvent() override;

    TNotifyEvent OnDeviceArrival;
    TNotifyEvent OnDeviceRemove;
    TNotifyEvent OnDeviceChange;

    // What a handler that throws is reported to; by default a warning in
    // the log (also after setting an empty function). The component keeps
    // watching either way.
    static void setExceptionReporter(std::function<void(const QString& what)> reporter);

private:
    void raise(const TNotifyEvent& event);

    std::unique_ptr<devnotify::DeviceNotifier> notifier_;
    clock::Timer startTimer_;
};

}  // namespace px
