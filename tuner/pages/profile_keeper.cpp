#include "tuner/pages/profile_keeper.h"

#include "core/store/data_module.h"

namespace px {

TProfileKeeper::TProfileKeeper(TDM& dm)
    : dm_(dm), profileIndex_(dm.profileIndex()), held_(std::make_unique<TMOUSEPROFILEINFO>(dm.currentProfileInfo())) {}

TProfileKeeper::~TProfileKeeper() {
    // A refresh never switches profiles; should one have, the other profile
    // is left alone.
    if (dm_.profileIndex() != profileIndex_ || dm_.currentProfileInfo() == *held_) return;
    dm_.currentProfileInfo() = *held_;
    dm_.SaveBackToCurrentProfileInfo();
}

}  // namespace px
