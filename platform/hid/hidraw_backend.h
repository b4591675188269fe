#pragma once
// The kernel backend: interfaces are the hidraw nodes that sysfs lists, and
// a handle is an open node. Feature reports go through the hidraw ioctls,
// input reports are read from the node. A node that serves several
// top-level collections is listed once per collection; a reader of one
// collection skips the reports of the others.

#include "platform/hid/hid.h"
#include "platform/hid/report_descriptor.h"
#include "platform/hid/sysfs_hid_tree.h"

namespace px::hid {

class HidrawBackend : public HidBackend {
public:
    explicit HidrawBackend(SysfsHidTree tree = SysfsHidTree());

    std::vector<HidInterfaceInfo> enumerate() override;
    std::unique_ptr<HidHandle> open(const QString& path, int* error) override;

private:
    SysfsHidTree tree_;
};

// A handle over an open node (or, in tests, any descriptor that delivers
// one report per read) serving `collection`. Takes ownership of `fd`.
std::unique_ptr<HidHandle> makeHidrawHandle(int fd, TopLevelCollection collection);

}  // namespace px::hid
