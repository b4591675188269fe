#pragma once
// Tuner's program entry, as a function so that the whole start-up can be run
// and tested in one process:
//   1. the single-instance lock "TPX740CfgMain": a second Tuner ends at once,
//      silently, and the running one is left as it is; a lock that cannot
//      be taken at all (no private runtime folder) is told in the message
//      dialog and the start fails; so is a missing Images/ folder (in the
//      desktop's own message box: the skin is gone); a missing config.ini
//      (read as an empty one), a missing or damaged ko.local and an
//      emulation folder that cannot be trusted are told, and Tuner goes on
//      (without a usable emulation folder, as without a mouse);
//   2. the data module (mode settings, all-settings record, the five
//      profiles, config.ini); each stored value or file it found damaged
//      is told, and only from then on may Tuner save over it;
//   3. the main window and its start-up (without the mouse: the user is
//      told and the program ends); pictures of the skin that it could not
//      have are told, and its buttons are drawn plainly;
//   4. the event loop, until the window closes or Sentry reports the end;
//   5. the pointer settings of a last Apply are still applied (the worker
//      thread is waited for), then the lock is released. Nothing is saved on
//      the way out.
// The caller owns the QApplication. The program reads no command line.

#include "tuner/frame/tuner_environment.h"

namespace px {

// The exit code: 0, also for the second instance and the absent mouse; 1
// when the start failed.
int TunerMainBlock(const TunerEnvironment& environment = TunerEnvironment());

// Called with the main window once it is shown (tools and tests that look
// at it); null to clear.
class TPX740CfgMain;
void setTunerShownObserver(std::function<void(TPX740CfgMain&)> observer);

}  // namespace px
