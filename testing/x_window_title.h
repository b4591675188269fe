#pragma once
// The titles an X window carries for the window manager and the task bar:
// WM_NAME (in whatever encoding the program wrote it: STRING, COMPOUND_TEXT
// or UTF8_STRING, decoded through the locale) and _NET_WM_NAME (UTF-8).
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace px::testing {

struct XWindowTitles {
    QString wmName;
    QString netWmName;
};

inline XWindowTitles readWindowTitles(Display* x, Window window) {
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
    if (XGetWindowProperty(x, window, netWmName, 0, 4096, False, utf8, &type, &format, &items, &after, &data) == 0 && data != nullptr) {
        if (type == utf8 && format == 8) titles.netWmName = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items));
        XFree(data);
    }
    return titles;
}

}  // namespace px::testing
