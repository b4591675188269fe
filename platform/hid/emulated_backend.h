#pragma once
// The backend that talks to the mouse emulator process serving `folder`
// (see emulator_wire.h). Without a running emulator there are no interfaces.

#include "platform/hid/hid.h"

namespace px::hid {

class EmulatedBackend : public HidBackend {
public:
    explicit EmulatedBackend(QString folder);

    std::vector<HidInterfaceInfo> enumerate() override;
    std::unique_ptr<HidHandle> open(const QString& path, int* error) override;

private:
    QString folder_;
};

}  // namespace px::hid
