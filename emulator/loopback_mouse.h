#pragma once
// Plugs an emulated mouse into the in-process HID backend: one listing entry
// per collection of each of its interfaces, every one answered by `model`.
// For unit tests of the code above the HID layer.

#include "emulator/device_model.h"
#include "emulator/emulated_identity.h"
#include "platform/hid/loopback_backend.h"

#include <QStringList>

#include <memory>

namespace px::emulator {

struct PluggedMouse {
    QStringList paths;   // every entry plugged
    QString vendorPath;  // the entry of the vendor collection
};

// `prefix` tells several plugged mice apart ("mouse1").
PluggedMouse plugLoopbackMouse(hid::LoopbackBackend& backend, std::shared_ptr<DeviceModel> model,
                               Layout layout = Layout::VendorOnly, const QString& prefix = QStringLiteral("loopback"));

void unplugLoopbackMouse(hid::LoopbackBackend& backend, const PluggedMouse& mouse);

}  // namespace px::emulator
