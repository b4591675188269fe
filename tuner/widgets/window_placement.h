#pragma once
// Where Tuner's dialogs appear: centred on the main window while it is shown,
// otherwise (at start-up, before the main window is up) centred on the screen.

class QWidget;

namespace px {

// The window the dialogs centre on; null clears it. The main window sets
// itself here when it is created.
void setMainWindow(QWidget* window);
QWidget* mainWindow();

// Moves the top-level `dialog` to the centre of the main window, or of the
// screen when there is no visible main window.
void centreOnMainWindow(QWidget* dialog);

}  // namespace px
