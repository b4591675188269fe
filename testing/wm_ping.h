#pragma once
// The window manager's side of _NET_WM_PING: the test and the bench that
// ping Tuner's window while Apply runs, and the X session that learns so that
// a program has handled every input sent before the ping.
#include <QCoreApplication>
#include <QDateTime>

#include <X11/Xlib.h>

#include <cstdint>

#include <sys/select.h>

namespace px::testing {

inline std::int64_t nowUs() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

// The viewable top-level window of Tuner's size.
inline Window findTunerWindow(Display* x) {
    Window root = DefaultRootWindow(x);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(x, root, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(x, children[i], &a) != 0 && a.map_state == IsViewable && a.width == 850 && a.height == 655)
            found = children[i];
    }
    if (children != nullptr) XFree(children);
    return found;
}

struct WmPing {
    std::int64_t sentUs = 0;
    std::int64_t roundTripUs = -1;  // -1: no answer
    std::int64_t answeredUs() const { return roundTripUs < 0 ? -1 : sentUs + roundTripUs; }
};

// One _NET_WM_PING, answered (as the protocol says) by a copy sent to the
// root window; waits at most `patienceUs` for it. The caller's own event loop
// runs meanwhile (it may host a stand-in Sentry that Apply talks to).
inline WmPing pingWindow(Display* x, Window window, long serial, std::int64_t patienceUs) {
    const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
    const Atom netWmPing = XInternAtom(x, "_NET_WM_PING", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(netWmPing);
    e.xclient.data.l[1] = serial;
    e.xclient.data.l[2] = static_cast<long>(window);
    WmPing p;
    p.sentUs = nowUs();
    XSendEvent(x, window, False, NoEventMask, &e);
    XFlush(x);
    while (nowUs() - p.sentUs < patienceUs) {
        while (XPending(x) > 0) {
            XEvent r;
            XNextEvent(x, &r);
            if (r.type == ClientMessage && static_cast<Atom>(r.xclient.data.l[0]) == netWmPing && r.xclient.data.l[1] == serial) {
                p.roundTripUs = nowUs() - p.sentUs;
                return p;
            }
        }
        QCoreApplication::processEvents();
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(x), &fds);
        timeval tv{0, 500};
        select(ConnectionNumber(x) + 1, &fds, nullptr, nullptr, &tv);
    }
    return p;
}

}  // namespace px::testing
