#pragma once
// A test's own connection to an X server. The tests look at windows of other
// processes, which can go between listing them and asking for them; Xlib's
// default error handler would end the test process then, so errors are left
// to each call's own return value.
#include <QString>

#include <X11/Xlib.h>

namespace px::testing {

// `display` empty: the one DISPLAY names.
inline Display* openTestDisplay(const QString& display = QString()) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return XOpenDisplay(display.isEmpty() ? nullptr : display.toLocal8Bit().constData());
}

}  // namespace px::testing
