#pragma once
// The emulator process: serves one emulated mouse on the sockets of its
// folder (see platform/hid/emulator_wire.h) until SIGTERM, SIGINT or a
// "quit" command. Its onboard memory lives in <folder>/memory.bin and is
// saved once the traffic pauses after a change, on unplugging and on exit,
// so it survives unplugging and restarts; every
// report in and out is logged to <folder>/emulator.log.
//
// With ServerOptions::usb the same mouse is also a USB device (usb_front.h).
//
// Control commands (control socket or `px740-emulator --control`):
//   plug | unplug | press N | release N | cpi | mode | input HEX
//   fail N | garble N | replug N | dump [ADDRESS LENGTH] | status | quit
// ("replug N": the N-th request from now, 1 the next, finds the mouse
// unplugged and plugged back at once and reaches nothing; 0 cancels.)
// The emulated filter driver answers on driver.sock beside them.
// Each is answered "ok[ ...]" or "error <why>".

#include "emulator/device_model.h"
#include "emulator/emulated_identity.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace px::emulator {

struct ServerOptions {
    QString folder;
    Layout layout = Layout::VendorOnly;
    bool plugged = true;
    // The control devices of the emulated filter driver (driver_endpoint.h).
    QStringList driverNames{QStringLiteral("velmar00001")};
    // Also serve the mouse as a USB device through FunctionFS on a UDC (a
    // Linux guest with dummy_hcd, see usb_front.h): its vendor collection on
    // interface usbVendorInterface (0 or 1), a streaming pointer on the
    // other. "plug" and "unplug" then bind and unbind the UDC.
    bool usb = false;
    QString udc;  // empty: the first
    std::uint8_t usbVendorInterface = 0;
};

class EmulatorServer {
public:
    explicit EmulatorServer(ServerOptions options);
    ~EmulatorServer();
    EmulatorServer(const EmulatorServer&) = delete;
    EmulatorServer& operator=(const EmulatorServer&) = delete;

    // Takes the folder (one emulator per folder), loads the memory and
    // opens the sockets. False with a reason when it cannot.
    bool start(QString* error);

    // Serves until asked to end; returns the process exit code.
    int run();

    // Answers one control command (also used by the control socket).
    QString control(const QString& command);

private:
    struct State;
    std::unique_ptr<State> s_;
};

// The memory of a new mouse.
Memory factoryMemory();

// Sends `command` to the emulator serving `folder` and returns its answer;
// an "error ..." text when it cannot be reached.
QString sendControlCommand(const QString& folder, const QString& command);

}  // namespace px::emulator
