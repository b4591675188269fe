#pragma once
// A client of the test's X server that acts as the user: it finds the
// program's windows, reads them back as pictures, and moves, clicks and
// types through XTest, as a pointer and a keyboard would.
#include "tuner/e2e/x_program.h"

#include <QImage>
#include <QRect>
#include <QString>

#include "testing/x_display.h"
#include "testing/x_window_title.h"
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// Xlib's macros that collide with names of Qt and GoogleTest.
#undef Bool
#undef None
#undef Status
#undef CursorShape
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef FontChange
#undef Expose
#undef Unsorted
#undef Success

#include <algorithm>
#include <optional>
#include <vector>

namespace px::testing {

class XSession {
public:
    explicit XSession(const QString& display) : x_(openTestDisplay(display)) {}
    ~XSession() {
        if (x_ != nullptr) XCloseDisplay(x_);
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return x_ != nullptr; }

    // Where the viewable top-level windows are on the screen, bottom first.
    std::vector<QRect> topLevels() {
        std::vector<QRect> out;
        Window root = DefaultRootWindow(x_);
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(x_, root, &root, &parent, &children, &count) == 0) return out;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(x_, children[i], &a) == 0 || a.map_state != IsViewable) continue;
            out.emplace_back(a.x, a.y, a.width, a.height);
        }
        if (children != nullptr) XFree(children);
        return out;
    }

    // The topmost viewable top-level window of that size.
    std::optional<QRect> findTopLevel(QSize size) {
        const std::vector<QRect> all = topLevels();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->size() == size) return *it;
        return std::nullopt;
    }

    // The topmost viewable top-level window that is none of `known`.
    std::optional<QRect> findOtherTopLevel(const std::vector<QRect>& known) {
        const std::vector<QRect> all = topLevels();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (std::find(known.begin(), known.end(), *it) == known.end()) return *it;
        return std::nullopt;
    }

    // The topmost viewable top-level window of that size, as the server
    // names it.
    std::optional<Window> findTopLevelWindow(QSize size) {
        Window root = DefaultRootWindow(x_);
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::optional<Window> found;
        if (XQueryTree(x_, root, &root, &parent, &children, &count) == 0) return found;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(x_, children[i], &a) == 0 || a.map_state != IsViewable) continue;
            if (a.width == size.width() && a.height == size.height()) found = children[i];
        }
        if (children != nullptr) XFree(children);
        return found;
    }
    // The titles the window manager and the task bar read.
    XWindowTitles titles(Window window) { return readWindowTitles(x_, window); }

    // What the screen shows in `area` (every window over it included).
    std::optional<QImage> grab(const QRect& area) {
        XImage* image = XGetImage(x_, DefaultRootWindow(x_), area.x(), area.y(), static_cast<unsigned>(area.width()),
                                  static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
        if (image == nullptr) return std::nullopt;
        QImage out(area.width(), area.height(), QImage::Format_RGB32);
        for (int row = 0; row < area.height(); ++row)
            for (int col = 0; col < area.width(); ++col) out.setPixel(col, row, static_cast<QRgb>(XGetPixel(image, col, row)) | 0xFF000000u);
        XDestroyImage(image);
        return out;
    }

    void moveTo(QPoint at) {
        XTestFakeMotionEvent(x_, -1, at.x(), at.y(), CurrentTime);
        XFlush(x_);
    }
    // The left button pressed and released at `at`; the pointer stays there.
    void click(QPoint at) {
        moveTo(at);
        XTestFakeButtonEvent(x_, 1, True, CurrentTime);
        XTestFakeButtonEvent(x_, 1, False, CurrentTime);
        XFlush(x_);
    }

    // One key of the US layout pressed and released, with Shift where the
    // symbol needs it.
    void key(KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(x_, symbol);
        if (code == 0) return;
        const bool shifted = XkbKeycodeToKeysym(x_, code, 0, 0) != symbol && XkbKeycodeToKeysym(x_, code, 0, 1) == symbol;
        const KeyCode shift = XKeysymToKeycode(x_, XK_Shift_L);
        if (shifted) XTestFakeKeyEvent(x_, shift, True, CurrentTime);
        XTestFakeKeyEvent(x_, code, True, CurrentTime);
        XTestFakeKeyEvent(x_, code, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(x_, shift, False, CurrentTime);
        XFlush(x_);
    }
    // Printable ASCII text, key by key.
    void type(const QString& text) {
        for (const QChar c : text) key(static_cast<KeySym>(c.unicode()));
    }

private:
    Display* x_;
};


}  // namespace px::testing
