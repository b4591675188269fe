/*
 * Follows the emulator's notification socket and turns its messages into arrival and removal
 * signals. present_ records what has already been reported, so each path is announced once. The
 * constructor tries to connect at once without announcing; after a failure, the single-shot retry
 * timer calls tryConnect again with announcing on. Once connected, a socket notifier drives
 * readMessage; a receive error ends the connection, reports every present interface as removed and
 * restarts the timer.
 */
#include "platform/devnotify/emulated_notifier.h"

#include "platform/hid/emulated_backend.h"
#include "platform/hid/emulator_wire.h"
#include "platform/hid/interface_list.h"

#include <QSocketNotifier>

#include <unistd.h>

#include <cerrno>

namespace px::devnotify {

namespace wire = hid::wire;

EmulatedNotifier::EmulatedNotifier(QString folder, QObject* parent, std::chrono::milliseconds retryInterval)
    : DeviceNotifier(parent), folder_(std::move(folder)) {
    // Single-shot, so each failed attempt schedules exactly one more, and the timer stays idle
    // while connected.
    retry_.setInterval(retryInterval);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] { tryConnect(true); });
    // Silent: interfaces listed at startup count as present, not as arrivals.
    tryConnect(false);
}

EmulatedNotifier::~EmulatedNotifier() {
    // The socket notifier watches fd_, so it is destroyed before fd_ is closed; deleting it also
    // takes it off this object's children.
    delete readable_;  // before its socket closes
    if (fd_ >= 0) close(fd_);
}

void EmulatedNotifier::tryConnect(bool announce) {
    const int fd = wire::connectTo(wire::socketPath(folder_, wire::kNotifySocket), nullptr);
    if (fd < 0) {
        // fd_ stays -1 and isConnected() stays false until a later attempt succeeds.
        retry_.start();
        return;
    }
    fd_ = fd;
    readable_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(readable_, &QSocketNotifier::activated, this, &EmulatedNotifier::readMessage);
    // Connected first, listed second: an interface that arrives in between
    // is both listed and announced, and the announcement finds it present.
    for (const hid::HidInterfaceInfo& info : hid::EmulatedBackend(folder_).enumerate()) {
        // present_ is emptied on each disconnect, so after a reconnect every listed interface is
        // announced again.
        if (present_.contains(info.path)) continue;
        present_[info.path] = info.hardwareIds;
        if (announce) emit interfaceArrived(info.hardwareIds, info.path);
    }
}

void EmulatedNotifier::disconnectFromEmulator() {
    // Called from the notifier's own signal: it goes once that has returned.
    if (readable_) {
        readable_->setEnabled(false);
        readable_->deleteLater();
    }
    readable_ = nullptr;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // Emptied before emitting, so a reconnect listing the same paths finds none present; each
    // removal carries the ids remembered at arrival.
    const auto gone = std::exchange(present_, {});
    for (const auto& [path, ids] : gone) emit interfaceRemoved(ids, path);
    retry_.start();
}

void EmulatedNotifier::readMessage() {
    std::vector<std::uint8_t> msg;
    const int error = wire::receiveMessage(fd_, msg, std::chrono::milliseconds(0));
    if (error == ETIMEDOUT) return;  // woken without a message
    if (error != 0) {
        disconnectFromEmulator();  // the emulator ended
        return;
    }
    const auto notification = decodeEmulatorNotification(msg);
    if (!notification) return;
    for (const hid::HidInterfaceInfo& info : notification->interfaces) {
        if (notification->arrival) {
            // An arrival of a path already present, or a removal of one that is not, is dropped,
            // so messages overlapping the listing made on connecting raise nothing twice.
            if (present_.contains(info.path)) continue;
            present_[info.path] = info.hardwareIds;
            emit interfaceArrived(info.hardwareIds, info.path);
        } else {
            if (!present_.erase(info.path)) continue;
            emit interfaceRemoved(info.hardwareIds, info.path);
        }
    }
}

std::optional<EmulatorNotification> decodeEmulatorNotification(std::span<const std::uint8_t> message) {
    // The first byte picks arrival or removal; the rest must hold one record whose report
    // descriptor parses, else the message is ignored.
    if (message.empty() || (message[0] != wire::Arrival && message[0] != wire::Removal)) return std::nullopt;
    std::span<const std::uint8_t> rest = message.subspan(1);
    wire::InterfaceRecord record;
    if (!wire::takeRecord(rest, record)) return std::nullopt;
    const auto parsed = hid::parseReportDescriptor(record.descriptor);
    if (!parsed) return std::nullopt;
    EmulatorNotification n;
    n.arrival = message[0] == wire::Arrival;
    // The entries the HID layer derives from the descriptor, all under the path built from the
    // record's interface number, 0 when it has none.
    n.interfaces = hid::interfacesOf(record.identity, *parsed, wire::interfacePath(record.identity.interfaceNumber.value_or(0)));
    return n;
}

}  // namespace px::devnotify
