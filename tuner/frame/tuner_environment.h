#pragma once
// Where Tuner finds what it works with: what the three programs share
// (core/services/program_environment.h), the registry and the desktop
// pointer settings. A default-constructed environment is the real
// program's; tests and tools replace single members. The clock also times
// the deferred desktop settings and the close after OK.

#include "core/services/program_environment.h"
#include "core/store/data_module.h"
#include "tuner/apply/apply_sequence.h"

#include <functional>

namespace px {

namespace input {
class PointerSettings;
}

struct TunerEnvironment : ProgramEnvironment {
    // The data module's stores; its program folder follows the program's
    // when empty.
    TDM::Environment data;
    // Null: the user's desktop pointer settings.
    input::PointerSettings* pointerSettings = nullptr;
    // The device sequences' pump and pauses (empty members: the real ones).
    TApplySequence::Hooks sequenceHooks;
    // How the window ends the program (the close button, WM_MONITOR_EXIT, no
    // mouse at start-up). Empty: the application's event loop is told to
    // end, from the event loop, so that a request made before the loop runs
    // is not lost.
    std::function<void()> terminate;
    // Called once, when the window is on the screen or the start ended
    // without it, before the event loop runs (the program hands back what
    // it set up for its start).
    std::function<void()> startUpEnded;
};

}  // namespace px
