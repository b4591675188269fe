#include "sentry/driver/driver_cpi.h"

#include "core/device/device_protocol.h"
#include "sentry/driver/cpi_unit_fill.h"

namespace px {

int TDriverCpi::ReadCurrentCpiInSession() {
    int level = 0;
    // A mouse plugged back meanwhile is neither read outside a session nor
    // sent a close it never opened: the level stays 0, as for a mouse that
    // went, until the next reload reads it.
    TDeviceWriteSession session(hid_);
    session.Open();
    sleeper_(std::chrono::milliseconds(50));
    DeviceReadCurrentCpiIndex(hid_, level);  // stays 0 when the read fails
    sleeper_(std::chrono::milliseconds(50));
    session.Close();
    return level;
}

void TDriverCpi::ApplyCpiToDriver(MouseConfigInfoView<const std::uint8_t> config) {
    const int level = ReadCurrentCpiInSession();
    FillCpiUnit(FCPIUNIT, config, static_cast<std::uint16_t>(level < 0 ? 0 : level));
    SendCpiUnit();
}

void TDriverCpi::StopDriverCpi() {
    FCPIUNIT.view().setNeedApplyNewCPI(0);
    SendCpiUnit();
}

}  // namespace px
