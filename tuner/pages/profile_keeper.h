#pragma once
// Showing a profile is not editing it. A page refresh sets its controls from
// code, and some controls raise their change handlers when they do; a control
// that cannot show a value as it is (a bar that clamps or snaps it, a radio
// group without a button for it) then writes the value it shows. A keeper
// taken before the controls are set puts back, when it goes, whatever those
// handlers wrote into the current profile, so that a load, a switch or a reset
// reaches the stores and the mouse exactly as it was loaded. The handlers'
// other effects (a scheduled desktop setting, a light preview, the
// settings-changed flag) stay.

#include "core/records/profile_records.h"

#include <memory>

namespace px {

class TDM;

class TProfileKeeper {
public:
    explicit TProfileKeeper(TDM& dm);
    ~TProfileKeeper();
    TProfileKeeper(const TProfileKeeper&) = delete;
    TProfileKeeper& operator=(const TProfileKeeper&) = delete;

private:
    TDM& dm_;
    int profileIndex_;
    std::unique_ptr<TMOUSEPROFILEINFO> held_;
};

}  // namespace px
