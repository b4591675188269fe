#pragma once
// Notifications from the mouse emulator serving `folder`. The emulator may
// start after the notifier and may end before it: the notifier keeps trying
// to connect, and an emulator that goes away takes its interfaces with it
// (their removal is raised), as one that comes back brings them.

#include "platform/devnotify/device_notifier.h"

#include "platform/hid/hid.h"

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

class QSocketNotifier;

namespace px::devnotify {

// One message of the emulator's notification socket: an arrival or removal
// record, as the interfaces it lists. Nothing for a message that is neither
// or does not decode.
struct EmulatorNotification {
    bool arrival = false;
    std::vector<hid::HidInterfaceInfo> interfaces;
};
std::optional<EmulatorNotification> decodeEmulatorNotification(std::span<const std::uint8_t> message);

class EmulatedNotifier : public DeviceNotifier {
    Q_OBJECT
public:
    explicit EmulatedNotifier(QString folder, QObject* parent = nullptr,
                              std::chrono::milliseconds retryInterval = std::chrono::milliseconds(1000));
    ~EmulatedNotifier() override;

    bool isWatching() const override { return true; }
    bool isConnected() const { return fd_ >= 0; }

private:
    // `announce`: raise the arrival of what is listed on connecting (not for
    // what is already present when the notifier starts).
    void tryConnect(bool announce);
    void readMessage();
    void disconnectFromEmulator();

    QString folder_;
    int fd_ = -1;
    QSocketNotifier* readable_ = nullptr;
    QTimer retry_;
    // Present interfaces by path, with their hardware ids.
    std::map<QString, QStringList> present_;
};

}  // namespace px::devnotify
