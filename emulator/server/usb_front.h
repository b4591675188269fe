#pragma once
// The emulated mouse as a real USB device, for a Linux guest with dummy_hcd:
// a gadget made through configfs with one FunctionFS function per HID
// interface, bound to a UDC, so the kernel's USB host stack, usbhid,
// hid-generic, hidraw and udev meet it as they meet the real mouse. The
// front answers every request aimed at an interface (the report descriptor,
// SET_IDLE, SET_REPORT, GET_REPORT) through the callbacks, and sends input
// reports on each interface's interrupt IN endpoint.
//
// FunctionFS takes or stalls a SET_REPORT before its data is read: the
// firmware's answer to a set is decided from its report id and length
// (admitSet), then the data is taken and handed on.
//
// Unbinding the UDC is the mouse unplugged (the kernel and udev remove its
// devices); binding it again plugs it back.

#include "emulator/emulated_identity.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace px::emulator {

struct UsbFrontCallbacks {
    // A SET_REPORT of `type` (1 input, 2 output, 3 feature), id and length
    // on interface `number`: 0 takes it, anything else stalls it.
    std::function<int(std::uint8_t number, std::uint8_t type, std::uint8_t id, std::size_t length)> admitSet;
    // Its data, report id first (as the kernel sends a numbered report).
    std::function<void(std::uint8_t number, std::uint8_t type, std::span<const std::uint8_t> report)> set;
    // A GET_REPORT: fills `report` (id first, the length asked) and returns
    // 0, or an error to stall it.
    std::function<int(std::uint8_t number, std::uint8_t type, std::span<std::uint8_t> report)> get;
};

class UsbFront {
public:
    UsbFront(EmulatedIdentity identity, UsbFrontCallbacks callbacks);
    ~UsbFront();
    UsbFront(const UsbFront&) = delete;
    UsbFront& operator=(const UsbFront&) = delete;

    // Makes the gadget and its functions; binds it to `udc` (the first
    // UDC when empty) when `plugged`. False with a reason when it cannot.
    bool start(const QString& udc, bool plugged, QString* error);

    // The control endpoints to watch for requests, and the handling of one
    // that is readable.
    std::vector<int> controlFds() const;
    void handleControl(int fd);

    // Queues an input report on the interrupt IN endpoint of interface
    // `number`; a report the host does not take in time is dropped, as
    // a device's is when nobody polls.
    void sendInput(std::uint8_t number, std::span<const std::uint8_t> report);
    // A pointer movement on `number`'s endpoint every few milliseconds while
    // the host reads it.
    void streamMovement(std::uint8_t number, std::vector<std::uint8_t> report);

    bool bind(QString* error);
    bool unbind(QString* error);

private:
    struct State;
    std::unique_ptr<State> s_;
};

// The mouse on USB: the vendor collection on interface `vendorInterface`
// (0 or 1), the pointer on the other. 0 is how the emulator has always
// served it; many real mice put the pointer first and the vendor
// collection on interface 1.
EmulatedIdentity usbIdentity(std::uint8_t vendorInterface = 0);

}  // namespace px::emulator
