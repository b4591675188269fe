#pragma once
// Arrival and removal of HID interfaces, on the thread that owns the
// notifier (the main thread), through its event loop. One signal per
// listing entry of the HID layer (one per top-level collection), with the
// entry's hardware ids and path, so owners can tell the mouse from a
// keyboard. Interfaces already present when the notifier starts raise
// nothing.
//
// The backend follows the HID layer's: the emulator's notifications when
// PX740_EMULATION names its folder, else the kernel's hidraw nodes through a
// udev monitor.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace px::devnotify {

class DeviceNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DeviceNotifier() override;

    // False when the backend could not start watching (no udev, say); the
    // notifier then stays silent.
    virtual bool isWatching() const = 0;

signals:
    void interfaceArrived(const QStringList& hardwareIds, const QString& path);
    void interfaceRemoved(const QStringList& hardwareIds, const QString& path);
};

// The notifier of this process's backend.
std::unique_ptr<DeviceNotifier> createSystemNotifier(QObject* parent = nullptr);

// A notifier driven by hand, for tests of the code that listens.
class ManualNotifier : public DeviceNotifier {
    Q_OBJECT
public:
    using DeviceNotifier::DeviceNotifier;
    bool isWatching() const override { return true; }
    void announceArrival(const QStringList& hardwareIds, const QString& path) { emit interfaceArrived(hardwareIds, path); }
    void announceRemoval(const QStringList& hardwareIds, const QString& path) { emit interfaceRemoved(hardwareIds, path); }
};

}  // namespace px::devnotify
