#pragma once
// Refit's program entry, as a function so that the whole program can be run
// and tested in one process: the application's title, the window (whose
// creation runs the start-up), the event loop until the window closes. There
// is no single-instance guard: several updaters may run at once. The caller
// owns the QApplication. The program reads no command line.

#include "refit/main_window/refit_environment.h"

#include <functional>

namespace px {

class TRefitMain;

// The exit code: 0.
int RefitMainBlock(const RefitEnvironment& environment = RefitEnvironment());

// Called with the window once it is shown (tools and tests that look at it);
// null to clear.
void setRefitShownObserver(std::function<void(TRefitMain&)> observer);

}  // namespace px
