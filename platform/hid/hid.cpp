/*
 * Picks the HID backend for the process from the emulation selection. A trusted emulator folder
 * gives the emulator, and a refused folder gives a backend that lists nothing. Otherwise the
 * hidraw backend is used.
 */
#include "platform/hid/hid.h"

#include "platform/hid/emulated_backend.h"
#include "platform/hid/hidraw_backend.h"

#include "platform/emulation/emulation_folder.h"

#include <cerrno>

namespace px::hid {

namespace {

// The mouse of an emulation folder that cannot be trusted: none.
class NoDeviceBackend : public HidBackend {
public:
    std::vector<HidInterfaceInfo> enumerate() override { return {}; }
    std::unique_ptr<HidHandle> open(const QString&, int* error) override {
        if (error) *error = ENODEV;
        return nullptr;
    }
};

}  // namespace

std::unique_ptr<HidBackend> backendForEnvironment() {
    const auto chosen = emulation::selection();
    if (chosen.trusted()) return std::make_unique<EmulatedBackend>(chosen.folder);
    if (chosen.refused()) return std::make_unique<NoDeviceBackend>();
    return std::make_unique<HidrawBackend>();
}

HidBackend& systemBackend() {
    // A function-local static is built on the first call and is thread-safe, so the environment is
    // read only once.
    static const std::unique_ptr<HidBackend> backend = backendForEnvironment();
    return *backend;
}

}  // namespace px::hid
