#pragma once
// What Qt opens the first time a control needs it, opened on workers of the
// global thread pool while the main thread loads the stores and builds the
// window. The main thread then finds it open, or waits for the worker to
// finish it; it is never done twice. Both are started first thing in the
// start-up, so that they are done by the time the window needs them; the
// workers are waited for when the application object goes.
//
// - The font database: the first control that measures its text reads the
//   configuration and cache of the system's fonts, then the face of the
//   window's font. The font database may be used from any thread once the
//   application object exists.
// - The session bus: the first control that reports to assistive tools
//   makes the accessibility bridge connect to it. Connected from a worker,
//   the connection is shared with the bridge. Only a bus the session names
//   is connected ahead: where none is known, the bus library would fork a
//   launcher, and a fork stalls every thread of the program alike, so that
//   is left to the bridge.

#include <QProcessEnvironment>

namespace px {

void StartFontWarmUp();
void StartSessionBusWarmUp();

// True when the session names its bus: DBUS_SESSION_BUS_ADDRESS, or the
// user bus socket "bus" in the runtime folder XDG_RUNTIME_DIR.
bool SessionBusKnown(const QProcessEnvironment& environment);

}  // namespace px
