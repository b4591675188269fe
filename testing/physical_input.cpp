/*
 * Sends X input through a master device of its own. The constructor opens a connection, requires
 * XInput 2.2, finds or adds the master, and makes it this connection's client pointer; ok() is
 * false when a step stopped early. Each method ends with XSync, so its input has reached the
 * server on return.
 */
#include "testing/physical_input.h"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace px::testing {

namespace {

constexpr const char* kMasterName = "px-physical";
constexpr const char* kMasterPointer = "px-physical pointer";

int deviceId(Display* x, const char* name) {
    int count = 0;
    int id = -1;
    XIDeviceInfo* info = XIQueryDevice(x, XIAllDevices, &count);
    // Keeps the last device with that name, or -1 when none has it.
    for (int i = 0; i < count; ++i)
        if (std::strcmp(info[i].name, name) == 0) id = info[i].deviceid;
    XIFreeDeviceInfo(info);
    return id;
}

}  // namespace

PhysicalInput::PhysicalInput(const QString& display)
    : x_(XOpenDisplay(display.isEmpty() ? nullptr : display.toLocal8Bit().constData())) {
    if (x_ == nullptr) return;
    int major = 2;
    int minor = 2;
    // A non-zero result means the server has no XInput 2.2, and pointer_ stays -1.
    if (XIQueryVersion(x_, &major, &minor) != 0) return;
    // The X server keeps the master once made: tests that share a server
    // share it.
    pointer_ = deviceId(x_, kMasterPointer);
    if (pointer_ < 0) {
        XIAddMasterInfo add{XIAddMaster, const_cast<char*>(kMasterName), 1, 1};
        // XInput names the new pair kMasterName plus " pointer" and " keyboard", which is what
        // kMasterPointer matches. XSync lets the change land before the lookup.
        XIChangeHierarchy(x_, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
        XSync(x_, 0);
        pointer_ = deviceId(x_, kMasterPointer);
    }
    if (pointer_ < 0) return;
    // XTest input of this connection now goes through the new master.
    XISetClientPointer(x_, 0, pointer_);
    XSync(x_, 0);
}

PhysicalInput::~PhysicalInput() {
    if (x_ != nullptr) XCloseDisplay(x_);
}

void PhysicalInput::moveTo(QPoint at) {
    const Window root = DefaultRootWindow(x_);
    XIWarpPointer(x_, pointer_, 0, root, 0, 0, 0, 0, at.x(), at.y());
    XIWarpPointer(x_, deviceId(x_, "Virtual core pointer"), 0, root, 0, 0, 0, 0, at.x(), at.y());
    XSync(x_, 0);
}

void PhysicalInput::notch(unsigned button, int count) {
    for (int i = 0; i < count; ++i) {
        XTestFakeButtonEvent(x_, button, 1, CurrentTime);
        XTestFakeButtonEvent(x_, button, 0, CurrentTime);
    }
    XSync(x_, 0);
}

void PhysicalInput::key(unsigned evdevCode, bool press) {
    // X keycodes are evdev codes plus 8: evdev 30 becomes keycode 38.
    XTestFakeKeyEvent(x_, evdevCode + 8, press ? 1 : 0, CurrentTime);
    XSync(x_, 0);
}

}  // namespace px::testing
