/*
 * Remembers, per hidraw device node, the listing entries read from sysfs while the node existed,
 * so a removal can report entries that sysfs no longer shows.
 */
#include "platform/devnotify/hidraw_hotplug.h"

#include "platform/hid/interface_list.h"

namespace px::devnotify {

HidrawHotplug::HidrawHotplug(hid::SysfsHidTree tree) : tree_(std::move(tree)) {}

void HidrawHotplug::learnPresent() {
    known_.clear();
    // Collection entries such as /dev/hidraw5#col02 are filed under their base path, the node name
    // that removed() is given.
    for (hid::HidInterfaceInfo& info : tree_.enumerate()) known_[hid::splitCollectionPath(info.path).basePath].push_back(std::move(info));
}

std::vector<hid::HidInterfaceInfo> HidrawHotplug::added(const QString& sysPath) {
    std::vector<hid::HidInterfaceInfo> entries = tree_.describeNode(sysPath);
    if (entries.empty()) return {};
    // Replaces any earlier entries of the same node, so a node that returns is reported afresh.
    known_[hid::splitCollectionPath(entries.front().path).basePath] = entries;
    return entries;
}

std::vector<hid::HidInterfaceInfo> HidrawHotplug::removed(const QString& devNode) {
    const auto it = known_.find(devNode);
    if (it == known_.end()) return {};
    std::vector<hid::HidInterfaceInfo> entries = std::move(it->second);
    known_.erase(it);
    return entries;
}

}  // namespace px::devnotify
