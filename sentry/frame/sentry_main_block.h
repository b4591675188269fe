#pragma once
// Sentry's program entry, as a function so that the whole start-up can be run
// and tested in one process:
//   1. the single-instance lock "TPX740MonMain": a second Sentry ends at
//      once, silently, creating nothing;
//   2. no window is shown and the program does not end with its last window;
//   3. the data module, then the main window and its start-up;
//   4. the event loop until Exit (or a termination signal); the window's end
//      stops the readers and tells the filter driver to stop scaling; then
//      the lock is released.
// The caller owns the QApplication. The program reads no command line.

#include "sentry/frame/sentry_environment.h"

namespace px {

// The exit code: 0, also for the second instance.
int SentryMainBlock(const SentryEnvironment& environment = SentryEnvironment());

}  // namespace px
