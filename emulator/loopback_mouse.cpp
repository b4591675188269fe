/*
 * Plugs every collection of every interface of an emulated mouse into the loopback HID backend,
 * all answered by one shared model. It records each plugged path so unplugLoopbackMouse can remove
 * exactly those entries.
 */
#include "emulator/loopback_mouse.h"

#include "platform/hid/interface_list.h"

namespace px::emulator {

PluggedMouse plugLoopbackMouse(hid::LoopbackBackend& backend, std::shared_ptr<DeviceModel> model, Layout layout,
                               const QString& prefix) {
    const EmulatedIdentity identity = identityFor(layout);
    PluggedMouse plugged;
    for (const EmulatedInterface& itf : identity.interfaces) {
        const auto parsed = hid::parseReportDescriptor(itf.descriptor);
        // An interface whose descriptor does not parse gets no entries.
        if (!parsed) continue;
        const hid::DeviceIdentity id = hidIdentity(identity, itf);
        // The interface number is padded to two digits, so interface 1 under the default prefix
        // gives the base "loopback:if01".
        const QString base = QStringLiteral("%1:if%2").arg(prefix).arg(itf.number, 2, 10, QLatin1Char('0'));
        for (const hid::HidInterfaceInfo& info : hid::interfacesOf(id, *parsed, base)) {
            backend.plug(info, model);
            plugged.paths << info.path;
            // If more than one entry had usage page 0xFFA0, the last one plugged is kept.
            if (info.usagePage == 0xFFA0) plugged.vendorPath = info.path;
        }
    }
    return plugged;
}

void unplugLoopbackMouse(hid::LoopbackBackend& backend, const PluggedMouse& mouse) {
    for (const QString& path : mouse.paths) backend.unplug(path);
}

}  // namespace px::emulator
