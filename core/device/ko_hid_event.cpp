/*
 * Turns the device notifier's arrival and removal signals into calls of the owner's handlers, each
 * followed by OnDeviceChange, and adds one queued start-up change and one start-up arrival after
 * kStartDelay. Every handler goes through raise, which skips an empty one and passes any exception
 * to one reporter shared by the whole process.
 */
#include "core/device/ko_hid_event.h"

#include <QDebug>

#include <exception>

namespace px {

namespace {

void warnAboutHandler(const QString& what) { qWarning().noquote() << "device event handler failed:" << what; }

std::function<void(const QString&)>& exceptionReporter() {
    // A function-local static, built on first use; setExceptionReporter replaces it for every
    // TkoHIDEvent in the process at once.
    static std::function<void(const QString&)> reporter = warnAboutHandler;
    return reporter;
}

}  // namespace

void TkoHIDEvent::setExceptionReporter(std::function<void(const QString& what)> reporter) {
    // An empty reporter falls back to the log warning, so raise never calls an empty function.
    exceptionReporter() = reporter ? std::move(reporter) : std::function<void(const QString&)>(warnAboutHandler);
}

TkoHIDEvent::TkoHIDEvent(QObject* owner) : TkoHIDEvent(devnotify::createSystemNotifier(), owner) {}

TkoHIDEvent::TkoHIDEvent(std::unique_ptr<devnotify::DeviceNotifier> notifier, QObject* owner, clock::Clock& clock)
    : QObject(owner), notifier_(std::move(notifier)), startTimer_(clock) {
    connect(notifier_.get(), &devnotify::DeviceNotifier::interfaceArrived, this, [this] {
        raise(OnDeviceArrival);
        raise(OnDeviceChange);
    });
    connect(notifier_.get(), &devnotify::DeviceNotifier::interfaceRemoved, this, [this] {
        raise(OnDeviceRemove);
        raise(OnDeviceChange);
    });
    // The device tree "changed" once at start, and the owner gets one
    // arrival to run its presence check by.
    QMetaObject::invokeMethod(this, [this] { raise(OnDeviceChange); }, Qt::QueuedConnection);
    // Single shot, so the start-up arrival is raised once, kStartDelay after construction.
    startTimer_.setSingleShot(true);
    startTimer_.setInterval(kStartDelay);
    connect(&startTimer_, &clock::Timer::timeout, this, [this] { raise(OnDeviceArrival); });
    startTimer_.start();
}

TkoHIDEvent::~TkoHIDEvent() = default;

void TkoHIDEvent::raise(const TNotifyEvent& event) {
    if (!event) return;
    // A failing handler is reported and does not stop the notifications.
    try {
        event(this);
    } catch (const std::exception& e) {
        // what() is read as local 8-bit text.
        exceptionReporter()(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        exceptionReporter()(QStringLiteral("unknown exception"));
    }
}

}  // namespace px
