#pragma once
// The updater window's own style resource: a white body with a green title
// band, and the named styles its controls look up:
//   "mygreenlabel", "myredlabel", "myblacklabel", "mywhitelabel"  label text
//   "GREENBUTTON"                                                 a green button
// A control names its style in the dynamic property "StyleLookup".

#include <QColor>
#include <QString>

class QWidget;

namespace px::refit_style {

inline constexpr const char* kProperty = "StyleLookup";
inline constexpr const char* kGreenLabel = "mygreenlabel";
inline constexpr const char* kRedLabel = "myredlabel";
inline constexpr const char* kBlackLabel = "myblacklabel";
inline constexpr const char* kWhiteLabel = "mywhitelabel";
inline constexpr const char* kGreenButton = "GREENBUTTON";

// The title band's green (#FF02CF02).
inline const QColor kTitleGreen{0x02, 0xcf, 0x02};

// The style sheet of the window.
QString styleSheet();

// Gives `widget` the named style and redraws it in that style.
void setStyleLookup(QWidget* widget, const char* style);
QString styleLookup(const QWidget* widget);

}  // namespace px::refit_style
