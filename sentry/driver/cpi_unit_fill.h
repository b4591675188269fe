#pragma once
// How Sentry fills the filter driver's CPI record from the current profile:
// the guard word, NeedApplyNewCPI 1, the layout of the mouse's movement
// report (8 bytes, X at 2 and 3, Y at 4 and 5), the current level, the ten
// hardware and ten chosen levels (the profile's eleventh entries are never
// sent) and their rates. The counters and the level count stay as they are.

#include "core/records/macro_records.h"
#include "core/records/profile_records.h"

namespace px {

void FillCpiUnit(CPI_UNIT& unit, MouseConfigInfoView<const std::uint8_t> config, std::uint16_t currentCpi);

}  // namespace px
