// Qt's headers before Xlib's, Xlib's before the session's, which undefines
// some of their names.
#include "testing/event_loop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "testing/wm_ping.h"
#include "testing/x_session.h"

#include <algorithm>

namespace px::testing {

// XSetErrorHandler is process-wide, so this handler stays for every connection the test process
// opens, not only the one returned here.
Display* openTestDisplay(const QString& display) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return XOpenDisplay(display.isEmpty() ? nullptr : display.toLocal8Bit().constData());
}

// WM_NAME goes through XmbTextPropertyToTextList, which turns whatever encoding the property has
// into the locale's multibyte text, read back with fromLocal8Bit; the result therefore depends on
// LC_CTYPE, which test_main sets to C.UTF-8 when no locale is set. A negative return is a failed
// conversion; only the first string of the list is kept.
XWindowTitles readWindowTitles(Display* x, Window window) {
    XWindowTitles titles;
    XTextProperty property{};
    if (XGetWMName(x, window, &property) != 0 && property.value != nullptr) {
        char** list = nullptr;
        int count = 0;
        if (XmbTextPropertyToTextList(x, &property, &list, &count) >= 0 && list != nullptr) {
            if (count > 0) titles.wmName = QString::fromLocal8Bit(list[0]);
            XFreeStringList(list);
        }
        XFree(property.value);
    }
    const Atom netWmName = XInternAtom(x, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so 4096 asks for at most 16384 bytes. A property of
    // another type than UTF8_STRING comes back with `type` set to that type, and netWmName stays
    // empty. For format 8, `items` is the byte count.
    if (XGetWindowProperty(x, window, netWmName, 0, 4096, False, utf8, &type, &format, &items, &after, &data) == 0 && data != nullptr) {
        if (type == utf8 && format == 8) titles.netWmName = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items));
        XFree(data);
    }
    return titles;
}

namespace {

// The children of `w`, bottom first.
std::vector<Window> childrenOf(Display* x, Window w) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    if (XQueryTree(x, w, &root, &parent, &children, &count) == 0) return out;
    out.assign(children, children + count);
    if (children != nullptr) XFree(children);
    return out;
}

// IsViewable needs the window and all its ancestors mapped. Translating the origin to the root
// gives screen coordinates: a window at (10,20) inside a frame at (100,50) comes out at (110,70).
std::optional<QRect> viewableOnScreen(Display* x, Window w) {
    XWindowAttributes a;
    if (XGetWindowAttributes(x, w, &a) == 0 || a.map_state != IsViewable) return std::nullopt;
    int sx = 0;
    int sy = 0;
    Window child = 0;
    XTranslateCoordinates(x, w, DefaultRootWindow(x), 0, 0, &sx, &sy, &child);
    return QRect(sx, sy, a.width, a.height);
}

// -1 when the property is missing or is not one 32-bit value. Xlib hands format-32 data back as an
// array of longs, hence the read as unsigned long.
long processOf(Display* x, Window w) {
    const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long owner = -1;
    if (XGetWindowProperty(x, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == 0 && data != nullptr) {
        if (n == 1 && format == 32) owner = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return owner;
}

// Depth first, each window before its children and siblings bottom first. The walk also descends
// through unmatched and unmapped windows, because a tray icon sits under another process's window.
void collectWindowsOf(Display* x, Window w, long pid, std::vector<XWindow>& out) {
    if (processOf(x, w) == pid)
        if (const std::optional<QRect> r = viewableOnScreen(x, w)) out.push_back({w, *r});
    for (const Window child : childrenOf(x, w)) collectWindowsOf(x, child, pid, out);
}

// A picture a window has not painted yet is one colour (its background).
bool drawn(const QImage& image) {
    if (image.isNull()) return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first) return true;
    return false;
}

}  // namespace

// x_ is null when the connection fails; ok() reports that.
XSession::XSession(const QString& display) : x_(openTestDisplay(display)) {}

XSession::~XSession() {
    if (x_ != nullptr) XCloseDisplay(x_);
}

// This is the default screen's size in pixels; grab clips every area to it.
QRect XSession::screen() const {
    return QRect(0, 0, DisplayWidth(x_, DefaultScreen(x_)), DisplayHeight(x_, DefaultScreen(x_)));
}

std::vector<XWindow> XSession::topLevels() {
    std::vector<XWindow> out;
    for (const Window w : childrenOf(x_, DefaultRootWindow(x_)))
        if (const std::optional<QRect> r = viewableOnScreen(x_, w)) out.push_back({w, *r});
    return out;
}

// topLevels is bottom first, so walking it backwards makes the first window that fits the topmost
// one.
std::optional<XWindow> XSession::topmost(const std::function<bool(const QRect&)>& fits) {
    const std::vector<XWindow> all = topLevels();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (fits(it->rect)) return *it;
    return std::nullopt;
}

std::optional<QRect> XSession::findTopLevel(QSize size) {
    const std::optional<XWindow> w = topmost([size](const QRect& r) { return r.size() == size; });
    return w ? std::optional<QRect>(w->rect) : std::nullopt;
}

// Matching is on the whole rectangle, so a known window that has moved or been resized counts as
// another one.
std::optional<QRect> XSession::findOtherTopLevel(const std::vector<QRect>& known) {
    const std::optional<XWindow> w = topmost([&](const QRect& r) { return std::find(known.begin(), known.end(), r) == known.end(); });
    return w ? std::optional<QRect>(w->rect) : std::nullopt;
}

std::optional<Window> XSession::findTopLevelWindow(QSize size) {
    const std::optional<XWindow> w = topmost([size](const QRect& r) { return r.size() == size; });
    return w ? std::optional<Window>(w->id) : std::nullopt;
}

std::vector<XWindow> XSession::windowsOf(long pid) {
    std::vector<XWindow> out;
    collectWindowsOf(x_, DefaultRootWindow(x_), pid, out);
    return out;
}

// This counts every child of the root, mapped or not, so the index differs from a position in
// topLevels().
int XSession::stackingIndex(Window window) {
    const std::vector<Window> all = childrenOf(x_, DefaultRootWindow(x_));
    const auto it = std::find(all.begin(), all.end(), window);
    return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

// The tree is queried again on each pass. At the deadline `found` holds the last failed query,
// which is nullopt.
std::optional<XWindow> XSession::waitForWindow(const std::function<bool(const QRect&)>& fits, int deadlineMs) {
    std::optional<XWindow> found;
    processEventsUntil([&] { return (found = topmost(fits)).has_value(); }, deadlineMs);
    return found;
}

std::optional<QRect> XSession::waitForTopLevel(QSize size, int deadlineMs) {
    const std::optional<XWindow> w = waitForWindow([size](const QRect& r) { return r.size() == size; }, deadlineMs);
    return w ? std::optional<QRect>(w->rect) : std::nullopt;
}

bool XSession::waitForNoWindow(const std::function<bool(const QRect&)>& fits, int deadlineMs) {
    return processEventsUntil([&] { return !topmost(fits).has_value(); }, deadlineMs);
}

bool XSession::waitForNoTopLevel(QSize size, int deadlineMs) {
    return waitForNoWindow([size](const QRect& r) { return r.size() == size; }, deadlineMs);
}

// This takes the first window in windowsOf order that fits, parent before child, not the topmost.
// `found` is cleared on each pass so that a window from an earlier pass is not returned.
std::optional<XWindow> XSession::waitForWindowOf(long pid, const std::function<bool(const QRect&)>& fits, int deadlineMs) {
    std::optional<XWindow> found;
    processEventsUntil(
        [&] {
            found.reset();
            for (const XWindow& w : windowsOf(pid))
                if (!found && fits(w.rect)) found = w;
            return found.has_value();
        },
        deadlineMs);
    return found;
}

// The answer is sent to the root with a substructure mask, so it reaches only clients that
// selected SubstructureNotify there. pingWindow drops the map and configure events this selection
// also queues. The pre-increment gives each ping a new serial, so a late answer to an earlier ping
// is not taken. The deadline of 10000 ms becomes 10,000,000 µs.
bool XSession::waitForHandled(Window window, int deadlineMs) {
    // The answer goes to the root window, as to a window manager.
    XSelectInput(x_, DefaultRootWindow(x_), StructureNotifyMask | SubstructureNotifyMask);
    const bool answered = pingWindow(x_, window, ++pingSerial_, static_cast<std::int64_t>(deadlineMs) * 1000).roundTripUs >= 0;
    XSelectInput(x_, DefaultRootWindow(x_), NoEventMask);
    return answered;
}

bool XSession::waitForFocus(Window window, int deadlineMs) {
    return processEventsUntil(
        [&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(x_, &focus, &revert);
            return focus == window;
        },
        deadlineMs);
}

// The grab fails while another client holds the keyboard. After a success, XSync makes sure the
// ungrab reaches the server before true is returned, so the next keys are not caught by this
// client.
bool XSession::waitForKeyboardFree(int deadlineMs) {
    return processEventsUntil(
        [&] {
            if (XGrabKeyboard(x_, DefaultRootWindow(x_), 0, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess)
                return false;
            XUngrabKeyboard(x_, CurrentTime);
            XSync(x_, 0);
            return true;
        },
        deadlineMs);
}

// The image is read from the root window, so whatever covers the area shows in it. An area of
// (-10,0,100,50) becomes (0,0,90,50), and pixel (0,0) of the result is then the area's column 10.
// Setting the alpha byte makes equal screens give equal QImages.
std::optional<QImage> XSession::grab(const QRect& area) {
    const QRect r = area & screen();
    if (r.isEmpty()) return std::nullopt;
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), r.x(), r.y(), static_cast<unsigned>(r.width()),
                              static_cast<unsigned>(r.height()), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    QImage out(r.size(), QImage::Format_RGB32);
    for (int row = 0; row < r.height(); ++row)
        for (int col = 0; col < r.width(); ++col) out.setPixel(col, row, static_cast<QRgb>(XGetPixel(image, col, row)) | 0xFF000000u);
    XDestroyImage(image);
    return out;
}

std::optional<QImage> XSession::waitForDrawn(const QRect& area, int deadlineMs, const QRect& moving) {
    return waitForSettled(area, nullptr, deadlineMs, moving);
}

std::optional<QImage> XSession::waitForPicture(const QRect& area, const std::function<bool(const QImage&)>& shows, int deadlineMs) {
    std::optional<QImage> last;
    processEventsUntil(
        [&] {
            last = grab(area);
            return last && shows(*last);
        },
        deadlineMs);
    return last;
}

std::optional<QImage> XSession::waitForChange(const QRect& area, const QImage& before, int deadlineMs) {
    return waitForSettled(area, &before, deadlineMs);
}

// Each pass grabs the area. An undrawn picture, or one still equal to `before`, starts the wait
// over. A copy with `moving` blacked out is compared to the last one, and any difference restarts
// the 150 ms timer. Example: A at 0 ms, B at 100 ms, B again at 260 ms returns B, because 160 ms ≥
// 150 ms.
std::optional<QImage> XSession::waitForSettled(const QRect& area, const QImage* before, int deadlineMs, const QRect& moving) {
    // A window paints in steps (its ground, its pictures, the texts of a
    // language just chosen), each step a moment after the last; the picture
    // that has held for a while is the one the user sees.
    constexpr int kHeldMs = 150;
    std::optional<QImage> last;  // what must hold: the picture without `moving`
    QElapsedTimer held;
    std::optional<QImage> shown;
    processEventsUntil(
        [&] {
            const std::optional<QImage> now = grab(area);
            if (!now || !drawn(*now) || (before != nullptr && *now == *before)) {
                last.reset();
                return false;
            }
            QImage still = *now;
            if (!moving.isEmpty()) {
                QPainter blank(&still);
                blank.fillRect(moving, Qt::black);
            }
            if (!last || still != *last) {
                last = std::move(still);
                held.start();
                return false;
            }
            if (held.elapsed() < kHeldMs) return false;
            // The unmasked picture is returned, with the animated part as it was in this pass.
            shown = now;
            return true;
        },
        deadlineMs);
    return shown;
}

// Passing False to XSync keeps the events already queued; it only waits until the server has
// handled every request.
void XSession::sync() { XSync(x_, False); }

void XSession::moveTo(QPoint at) {
    // Screen -1 means the screen the pointer is on.
    XTestFakeMotionEvent(x_, -1, at.x(), at.y(), CurrentTime);
    sync();
}

// Press and release go out back to back with no delay, so the program sees a click without any
// hold.
void XSession::click(QPoint at, unsigned button) {
    moveTo(at);
    XTestFakeButtonEvent(x_, button, True, CurrentTime);
    XTestFakeButtonEvent(x_, button, False, CurrentTime);
    sync();
}

void XSession::pressButton(unsigned button) {
    XTestFakeButtonEvent(x_, button, True, CurrentTime);
    sync();
}

void XSession::releaseButton(unsigned button) {
    XTestFakeButtonEvent(x_, button, False, CurrentTime);
    sync();
}

// Both clicks are sent with no pause between them, far below any double-click interval.
void XSession::doubleClick(QPoint at) {
    moveTo(at);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(x_, 1, True, CurrentTime);
        XTestFakeButtonEvent(x_, 1, False, CurrentTime);
    }
    sync();
}

// Each press needs a matching release by the caller, as in press(XK_Control_L), key(XK_c),
// release(XK_Control_L).
void XSession::press(KeySym symbol) {
    XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, symbol), True, CurrentTime);
    sync();
}

void XSession::release(KeySym symbol) {
    XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, symbol), False, CurrentTime);
    sync();
}

// Only group 0 is checked. XK_A sits at level 1 of the key whose level 0 is XK_a, so Shift is held
// around it; XK_1 is at level 0, so no Shift is needed. A symbol that no key carries sends
// nothing.
void XSession::key(KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(x_, symbol);
    if (code == 0) return;
    const bool shifted = XkbKeycodeToKeysym(x_, code, 0, 0) != symbol && XkbKeycodeToKeysym(x_, code, 0, 1) == symbol;
    const KeyCode shift = XKeysymToKeycode(x_, XK_Shift_L);
    if (shifted) XTestFakeKeyEvent(x_, shift, True, CurrentTime);
    XTestFakeKeyEvent(x_, code, True, CurrentTime);
    XTestFakeKeyEvent(x_, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(x_, shift, False, CurrentTime);
    sync();
}

// For printable ASCII the keysym equals the character code ('a' is 0x61, which is XK_a), so each
// character's code is used directly as the KeySym.
void XSession::type(const QString& text) {
    for (const QChar c : text) key(static_cast<KeySym>(c.unicode()));
}

}  // namespace px::testing
