#pragma once
// The emulated filter driver: answers the driver channel's requests for the
// device names it serves on <folder>/driver.sock and logs each request (see
// driver_log.h). It takes every request and leaves the buffer as it came,
// since the real driver's answer is read by nobody. It runs on a thread of
// its own, so the mouse's traffic and the driver's never wait for each other.

#include <QString>
#include <QStringList>

#include <memory>

namespace px::emulator {

class DriverEndpoint {
public:
    DriverEndpoint(QString folder, QStringList deviceNames);
    ~DriverEndpoint();
    DriverEndpoint(const DriverEndpoint&) = delete;
    DriverEndpoint& operator=(const DriverEndpoint&) = delete;

    // Opens the socket and starts serving. False with a reason when it cannot.
    bool start(QString* error);
    void stop();

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace px::emulator
