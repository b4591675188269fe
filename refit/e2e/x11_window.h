#pragma once
// What Refit's end-to-end tests do on the X server as a user would: find a
// top-level window by its size, read it back as a picture, click into it
// and press keys, through XTest.
#include <QImage>
#include <QPoint>
#include <QSize>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <optional>

namespace px::refit_e2e {

struct FoundWindow {
    Window id = 0;
    QPoint origin;  // on the screen
};

// Every viewable top-level window of the server whose size is `size`
// (any size when it is empty), the first one found.
inline std::optional<FoundWindow> findTopLevel(Display* x, QSize size, Window except = 0) {
    Window root = DefaultRootWindow(x);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x, root, &root, &parent, &children, &count) == 0) return std::nullopt;
    std::optional<FoundWindow> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (children[i] == except || XGetWindowAttributes(x, children[i], &a) == 0 || a.map_state != IsViewable) continue;
        if (size.isEmpty() ? a.width < 50 : (a.width != size.width() || a.height != size.height())) continue;
        int sx = 0, sy = 0;
        Window child = 0;
        XTranslateCoordinates(x, children[i], root, 0, 0, &sx, &sy, &child);
        found = FoundWindow{children[i], QPoint(sx, sy)};
    }
    if (children != nullptr) XFree(children);
    return found;
}

inline std::optional<QImage> grab(Display* x, Window window) {
    XWindowAttributes a;
    if (XGetWindowAttributes(x, window, &a) == 0) return std::nullopt;
    XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    QImage out(a.width, a.height, QImage::Format_RGB32);
    for (int row = 0; row < a.height; ++row)
        for (int col = 0; col < a.width; ++col) out.setPixel(col, row, static_cast<QRgb>(XGetPixel(image, col, row)) | 0xFF000000u);
    XDestroyImage(image);
    return out;
}

inline void click(Display* x, QPoint onScreen) {
    XTestFakeMotionEvent(x, -1, onScreen.x(), onScreen.y(), 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XFlush(x);
}

inline void pressKey(Display* x, KeySym key) {
    const KeyCode code = XKeysymToKeycode(x, key);
    XTestFakeKeyEvent(x, code, True, 0);
    XTestFakeKeyEvent(x, code, False, 0);
    XFlush(x);
}

}  // namespace px::refit_e2e
