#include "platform/hid/hid.h"

#include "platform/hid/emulated_backend.h"
#include "platform/hid/hidraw_backend.h"

#include <cstdlib>

namespace px::hid {

HidBackend& systemBackend() {
    static const std::unique_ptr<HidBackend> backend = []() -> std::unique_ptr<HidBackend> {
        const char* folder = std::getenv(kEmulationVariable);
        if (folder && *folder) return std::make_unique<EmulatedBackend>(QString::fromLocal8Bit(folder));
        return std::make_unique<HidrawBackend>();
    }();
    return *backend;
}

}  // namespace px::hid
