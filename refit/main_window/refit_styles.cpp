/*
 * Supplies the updater window's style sheet and two helpers that set and read a control's named
 * style. The sheet's rules select on the StyleLookup dynamic property, so a control only takes the
 * look of a new name after it is polished again. setStyleLookup does that re-polishing, and
 * styleLookup reads the same property back.
 */
#include "refit/main_window/refit_styles.h"

#include <QStyle>
#include <QWidget>

namespace px::refit_style {

QString styleSheet() {
    // Label greens and reds are darker than the band so that they read on
    // the white body.
    return QStringLiteral(R"(
px--TRefitMain {
    background: #ffffff;
}
QLabel {
    background: transparent;
    font-size: 13px;
}
QLabel[StyleLookup="mygreenlabel"] { color: #0d8f0d; }
QLabel[StyleLookup="myredlabel"] { color: #d01e1e; }
QLabel[StyleLookup="myblacklabel"] { color: #1b1d20; }
QLabel[StyleLookup="mywhitelabel"] { color: #ffffff; font-size: 17px; font-weight: bold; }
QLabel#LabelProductname { color: #5d636b; font-size: 12px; font-weight: bold; }
QPushButton[StyleLookup="GREENBUTTON"] {
    background: #02cf02;
    color: #ffffff;
    border: 1px solid #02a902;
    border-radius: 4px;
    font-size: 13px;
    font-weight: bold;
    padding: 4px 14px;
}
QPushButton[StyleLookup="GREENBUTTON"]:hover { background: #14de14; }
QPushButton[StyleLookup="GREENBUTTON"]:pressed { background: #02a902; }
QPushButton[StyleLookup="GREENBUTTON"]:default { border: 2px solid #017f01; }
QPushButton[StyleLookup="GREENBUTTON"]:disabled {
    background: #c9cdd1;
    border: 1px solid #b9bdc2;
    color: #f4f5f6;
}
)");
}

void setStyleLookup(QWidget* widget, const char* style) {
    widget->setProperty(kProperty, QString::fromLatin1(style));
    // A property selector is matched when the widget is polished.
    widget->style()->unpolish(widget);
    // Polishing again makes the sheet match the new property value, so the control takes the
    // colours of the new name and not the old one.
    widget->style()->polish(widget);
    widget->update();
}

// Gives an empty string for a control that never had a style set, because an unset property
// converts to an empty string.
QString styleLookup(const QWidget* widget) { return widget->property(kProperty).toString(); }

}  // namespace px::refit_style
