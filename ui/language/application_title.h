#pragma once
// The application's title: the text the desktop shows for each of our
// windows (the X properties WM_NAME and _NET_WM_NAME, the task bar).
//
// Qt would append an application display name to every window title
// ("title — name"), and only when a title is set, so a name changed by a
// language switch would be left stale beside the new title. The programs
// therefore set none; instead every top-level window of the program that has
// no title of its own (the main window, the message dialogs, the help window,
// ...) is given the application title when it is shown, and a new title (the
// next language) replaces it at once on every window that carries the
// previous one. Windows with a title of their own (Qt's file dialogs) keep
// it. Main thread only.

#include <QString>

class QWidget;

namespace px {

// Sets the title and gives it to every window that carries the previous
// one or none. The first call starts watching the windows that are shown.
void setApplicationTitle(const QString& title);
QString applicationTitle();

// Whether `window` carries the application title given by this component.
bool carriesApplicationTitle(const QWidget& window);

}  // namespace px
