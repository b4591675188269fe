#pragma once
// Reads what the kernel publishes in sysfs about hidraw nodes: the HID
// device above each node (bus, vendor, product, report descriptor) and, for
// USB, the interface and device above that (interface number, revision,
// number of interfaces). sysfs is world-readable, so the listing needs no
// access to the nodes themselves. The roots can be moved so that tests read
// a tree of their own: by hand, or for a whole process through
// PX740_DEVICE_ROOT (see deviceRoot()).

#include "platform/hid/hardware_ids.h"
#include "platform/hid/hid.h"
#include "platform/hid/report_descriptor.h"

#include <optional>

namespace px::hid {

// The environment variable whose value, an absolute folder, takes the place
// of "/" for the kernel's trees: <folder>/sys and <folder>/dev. Tests run the
// real backends against a stand-in kernel with it.
inline constexpr const char* kDeviceRootVariable = "PX740_DEVICE_ROOT";

// The folder the kernel's trees hang from: empty for "/" (the variable unset,
// empty or not absolute), else the variable's folder without a trailing "/".
QString deviceRoot();

class SysfsHidTree {
public:
    explicit SysfsHidTree(QString sysRoot = deviceRoot() + QStringLiteral("/sys"),
                          QString devRoot = deviceRoot() + QStringLiteral("/dev"));

    // Every hidraw node in <sys>/class/hidraw, in node-number order.
    std::vector<HidInterfaceInfo> enumerate() const;

    // The entries of one node, given its sysfs folder (a link below
    // <sys>/class/hidraw or the device folder it points to). Empty when the
    // node is not a HID device or its descriptor cannot be read or parsed.
    std::vector<HidInterfaceInfo> describeNode(const QString& nodeDir) const;

    // What sysfs tells of one HID device folder (<sys>/bus/hid/devices/...):
    // its identity and parsed report descriptor; nullopt when it is not a
    // HID device or its descriptor cannot be read or parsed.
    struct HidDevice {
        DeviceIdentity identity;
        ParsedDescriptor descriptor;
    };
    static std::optional<HidDevice> describeHidDevice(const QString& hidDir);

private:
    QString sysRoot_;
    QString devRoot_;
};

}  // namespace px::hid
