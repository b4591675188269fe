#pragma once
// What the arrival or removal of a hidraw node means in listing entries. A
// removed node can no longer be read in sysfs, so the entries of every node
// are remembered from its arrival (or from the start) until it goes.

#include "platform/hid/sysfs_hid_tree.h"

#include <map>

namespace px::devnotify {

class HidrawHotplug {
public:
    explicit HidrawHotplug(hid::SysfsHidTree tree = hid::SysfsHidTree());

    // Remembers the nodes present now (their arrival is not news).
    void learnPresent();

    // The entries of the node at sysfs folder `sysPath` that just arrived.
    std::vector<hid::HidInterfaceInfo> added(const QString& sysPath);
    // The entries of the node `devNode` ("/dev/hidraw3") that just left;
    // empty for a node never seen.
    std::vector<hid::HidInterfaceInfo> removed(const QString& devNode);

private:
    hid::SysfsHidTree tree_;
    std::map<QString, std::vector<hid::HidInterfaceInfo>> known_;  // by device node
};

}  // namespace px::devnotify
