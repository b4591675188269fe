#pragma once
// A client of the test's X server that acts as the user: it finds the
// programs' windows, reads them back as pictures, moves, clicks and types
// through XTest as a pointer and a keyboard would, and waits, each time
// with a deadline, for what a step must show: a window mapped or gone, a
// picture drawn or changed. Every input ends with a round trip to the
// server, so that the server has it when the call returns.
//
// Include it after the Qt headers: Xlib's macros that collide with names of
// Qt and GoogleTest are undefined at its end.
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <functional>
#include <optional>
#include <vector>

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

namespace px::testing {

// Xlib's None, Success and KeyPress, under names that collide with nothing.
constexpr unsigned long kXNone = 0;
constexpr int kXSuccess = 0;
constexpr int kXKeyPress = 2;

// A test's own connection to an X server (`display` empty: the one DISPLAY
// names). The tests look at windows of other processes, which can go
// between listing them and asking for them; Xlib's default error handler
// would end the test process then, so errors are left to each call's own
// return value.
Display* openTestDisplay(const QString& display = QString());

// The titles an X window carries for the window manager and the task bar:
// WM_NAME (in whatever encoding the program wrote it: STRING, COMPOUND_TEXT
// or UTF8_STRING, decoded through the locale) and _NET_WM_NAME (UTF-8).
struct XWindowTitles {
    QString wmName;
    QString netWmName;
};
XWindowTitles readWindowTitles(Display* x, Window window);

// A window and where it is on the screen.
struct XWindow {
    Window id = 0;
    QRect rect;
};

class XSession {
public:
    explicit XSession(const QString& display = QString());
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return x_ != nullptr; }
    Display* display() const { return x_; }
    QRect screen() const;

    // The viewable top-level windows, bottom first.
    std::vector<XWindow> topLevels();
    // The topmost viewable top-level window that `fits` takes.
    std::optional<XWindow> topmost(const std::function<bool(const QRect&)>& fits);
    std::optional<QRect> findTopLevel(QSize size);
    // The topmost viewable top-level window that is none of `known`.
    std::optional<QRect> findOtherTopLevel(const std::vector<QRect>& known);
    std::optional<Window> findTopLevelWindow(QSize size);
    // The viewable windows of process `pid`, anywhere in the tree (as
    // _NET_WM_PID names it): a docked tray icon is no top-level window.
    std::vector<XWindow> windowsOf(long pid);
    // The stacking position of a top-level window (higher is nearer the
    // user); -1 when it is none.
    int stackingIndex(Window window);

    // Waits for the topmost window that `fits` to be viewable.
    std::optional<XWindow> waitForWindow(const std::function<bool(const QRect&)>& fits, int deadlineMs = 10000);
    std::optional<QRect> waitForTopLevel(QSize size, int deadlineMs = 10000);
    // Waits until no viewable top-level window fits.
    bool waitForNoWindow(const std::function<bool(const QRect&)>& fits, int deadlineMs = 10000);
    bool waitForNoTopLevel(QSize size, int deadlineMs = 10000);
    std::optional<XWindow> waitForWindowOf(long pid, const std::function<bool(const QRect&)>& fits, int deadlineMs = 10000);

    // Waits until the program of top-level `window` has handled every input
    // sent before: it answers the window manager's ping only after them.
    // For a step that shows nothing, such as a click on a disabled button.
    bool waitForHandled(Window window, int deadlineMs = 10000);

    // Waits until `window` has the keyboard (the program gives a window it
    // shows the input focus; keys sent before would go elsewhere).
    bool waitForFocus(Window window, int deadlineMs = 10000);

    // Waits until no client holds the keyboard (a recorder that grabbed it
    // has let it go, so that the next keys reach the focused window). It
    // asks for the keyboard itself and gives it back at once: only for a
    // step after which nobody is to grab it.
    bool waitForKeyboardFree(int deadlineMs = 10000);

    // The titles the window manager and the task bar read.
    XWindowTitles titles(Window window) { return readWindowTitles(x_, window); }

    // What the screen shows in `area` (every window over it included; what
    // lies off the screen is cut away).
    std::optional<QImage> grab(const QRect& area);
    // The picture of `area` once it is drawn: not one colour, and held
    // unchanged a moment (a window just mapped is painted a moment later,
    // a page after a click is repainted a moment later).
    // `moving`: a part of `area` (in its own coordinates) that an animation
    // keeps changing, left out of what must hold.
    std::optional<QImage> waitForDrawn(const QRect& area, int deadlineMs = 10000, const QRect& moving = QRect());
    // The picture of `area` once `shows` takes it (what the step must show:
    // a dialog drawn whole, a value selected); at the deadline the last one
    // looked at, for the test to tell what is wrong with it.
    std::optional<QImage> waitForPicture(const QRect& area, const std::function<bool(const QImage&)>& shows, int deadlineMs = 10000);
    // The picture of `area` once it differs from `before` and is drawn.
    std::optional<QImage> waitForChange(const QRect& area, const QImage& before, int deadlineMs = 10000);

    void moveTo(QPoint at);
    // `button` pressed and released at `at`; the pointer stays there.
    void click(QPoint at, unsigned button = 1);
    // A pointer button held down or let go where the pointer is (a drag).
    void pressButton(unsigned button = 1);
    void releaseButton(unsigned button = 1);
    // Two clicks well within the double-click time.
    void doubleClick(QPoint at);
    void press(KeySym symbol);
    void release(KeySym symbol);
    // One key of the US layout pressed and released, with Shift where the
    // symbol needs it.
    void key(KeySym symbol);
    // Printable ASCII text, key by key.
    void type(const QString& text);

private:
    void sync();
    std::optional<QImage> waitForSettled(const QRect& area, const QImage* before, int deadlineMs, const QRect& moving = QRect());

    Display* x_;
    long pingSerial_ = 0;
};

}  // namespace px::testing
