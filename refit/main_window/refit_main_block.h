#pragma once
// Refit's program entry, as a function so that the whole program can be run
// and tested in one process: the application's title, the window (whose
// creation runs the start-up), the event loop until the window closes. There
// is no single-instance guard: several updaters may run at once. The caller
// owns the QApplication. The program reads no command line.

#include "refit/main_window/refit_environment.h"

namespace px {

// The exit code: 0.
int RefitMainBlock(const RefitEnvironment& environment = RefitEnvironment());

}  // namespace px
