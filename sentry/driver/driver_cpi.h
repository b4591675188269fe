#pragma once
// What Sentry tells the filter driver: the CPI record (filled from the
// current profile with the level the mouse reports, sent at start-up, after
// each settings reload and at every check that finds the mouse), the current
// level alone (after the mouse reported a new one), and at the end the
// record once more with NeedApplyNewCPI 0, so that the driver stops scaling.
// Nobody reads the driver's answers: a missing driver changes nothing.

#include "core/device/ko_hid_data.h"
#include "core/records/macro_records.h"
#include "core/records/profile_records.h"
#include "sentry/driver/ko_std_command.h"

#include <chrono>
#include <functional>

namespace px {

class TDriverCpi {
public:
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    TDriverCpi(TkoSTDCommand& command, TkoHIDData& hid, Sleeper sleeper)
        : command_(command), hid_(hid), sleeper_(std::move(sleeper)) {}

    // ApplyCpiToDriver: reads the current level from the mouse inside a
    // write session of its own (0 when the read fails), refills the record
    // from `config` and sends it.
    void ApplyCpiToDriver(MouseConfigInfoView<const std::uint8_t> config);
    // The record as it stands.
    void SendCpiUnit() { SendCPIUnitToDriver(command_, FCPIUNIT); }
    // A level the mouse reported: kept in the record, and sent alone by
    // SendCurrentCpi.
    void setCurrentCpi(std::uint16_t level) { FCPIUNIT.view().setCurrentCpi(level); }
    void SendCurrentCpi() { SendCurrentCPIToDriver(command_, FCPIUNIT.view().currentCpi()); }
    // StopDriverCpi: NeedApplyNewCPI 0, the rest as last filled, sent.
    void StopDriverCpi();

    const CPI_UNIT& record() const { return FCPIUNIT; }
    TkoSTDCommand& command() { return command_; }

private:
    int ReadCurrentCpiInSession();

    TkoSTDCommand& command_;
    TkoHIDData& hid_;
    Sleeper sleeper_;
    CPI_UNIT FCPIUNIT{};
};

}  // namespace px
