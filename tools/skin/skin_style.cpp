/*
 * Builds the skin's Qt style sheet as one string: a fixed template names its colours with
 * placeholders such as @accent, and each is replaced by the matching palette colour written as
 * "#rrggbb". The palette is read once per call, and each call builds the sheet afresh, so a
 * changed palette shows only in the next call's result. The name px--ImageButton is Qt's style
 * sheet spelling of the namespaced class px::ImageButton, and the sheet sets its two caption
 * colours through qproperty-textColor and qproperty-downTextColor. The pictures the sheet names
 * come through the "skin" search path, which must be registered before the sheet is applied.
 */
#include "tools/skin/skin_style.h"

#include "assets/skin/skin_palette.h"

namespace px::skin {

// The pictures the sheet names are found through the search path "skin"
// (the skin folder, Images/0409), which the programs register when they load
// the sheet.
QString styleSheet() {
    // Held by reference and read only in the table below, where each colour is converted to text.
    const Palette& c = palette();
    // Every @ word in this template, the one inside its opening comment included, must appear in
    // the table below, or it reaches Qt unreplaced and the property that uses it is not a valid
    // colour.
    QString css = QStringLiteral(R"(/* Skin style: dark greys with one accent (@accent). */
QWidget {
    color: @text;
    font-size: 12px;
}
QLabel {
    background: transparent;
}
QLabel[skinRole="title"] {
    font-size: 15px;
    font-weight: bold;
}
QLabel[skinRole="note"] {
    color: @dim;
    font-size: 11px;
}
QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled {
    color: @line;
}
px--ImageButton {
    qproperty-textColor: @text;
    qproperty-downTextColor: @onAccent;
}
QTabWidget::pane {
    border: 1px solid @lineSoft;
    border-radius: 6px;
    background: @panel;
    top: -1px;
}
QTabBar::tab {
    background: transparent;
    color: @dim;
    padding: 7px 16px;
    border-bottom: 2px solid transparent;
}
QTabBar::tab:hover {
    color: @text;
}
QTabBar::tab:selected {
    color: @accent;
    border-bottom: 2px solid @accent;
}
QSlider::groove:horizontal {
    height: 6px;
    background: @deep;
    border: 1px solid @line;
    border-radius: 3px;
}
QSlider::sub-page:horizontal {
    background: @accentDeep;
    border-radius: 3px;
}
QSlider::handle:horizontal {
    width: 14px;
    margin: -5px 0;
    border-radius: 7px;
    background: @accent;
    border: 1px solid @accentDeep;
}
QSlider::handle:horizontal:hover {
    background: @text;
}
QSlider::groove:horizontal:disabled {
    background: @panel;
    border: 1px solid @lineSoft;
}
QSlider::sub-page:horizontal:disabled {
    background: @lineSoft;
}
QSlider::handle:horizontal:disabled {
    background: @line;
    border: 1px solid @lineSoft;
}
QCheckBox::indicator, QRadioButton::indicator {
    width: 14px;
    height: 14px;
    background: @deep;
    border: 1px solid @dimDark;
}
QCheckBox::indicator {
    border-radius: 3px;
}
QRadioButton::indicator {
    border-radius: 7px;
}
QCheckBox::indicator:checked, QRadioButton::indicator:checked {
    background: @accent;
    border: 1px solid @accentDeep;
}
QCheckBox::indicator:checked {
    image: url(skin:controls/check-tick.png);
}
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled {
    background: @panel;
    border: 1px solid @lineSoft;
}
QCheckBox::indicator:checked:disabled, QRadioButton::indicator:checked:disabled {
    background: @line;
    border: 1px solid @lineSoft;
}
QCheckBox::indicator:checked:disabled {
    image: url(skin:controls/check-tick-disabled.png);
}
QSpinBox, QDoubleSpinBox, QLineEdit, QComboBox {
    background: @deep;
    border: 1px solid @line;
    border-radius: 4px;
    padding: 3px 6px;
    selection-background-color: @accent;
    selection-color: @onAccent;
}
px--TNumberBox {
    selection-background-color: transparent;
    selection-color: @text;
}
QSpinBox:focus, QDoubleSpinBox:focus, QLineEdit:focus, QComboBox:focus {
    border: 1px solid @accent;
}
QSpinBox:disabled, QDoubleSpinBox:disabled, QLineEdit:disabled {
    color: @line;
    border: 1px solid @lineSoft;
}
QListView, QListWidget, QTreeView, QTableView {
    background: @deep;
    border: 1px solid @lineSoft;
    border-radius: 4px;
    alternate-background-color: @panel;
    selection-background-color: @accent;
    selection-color: @onAccent;
}
/* A combo box's list drops down in a frame of its own, drawn in the skin
   edge to edge: as a plain list, not as a menu whose margins the style
   would paint in its own light colours. */
QComboBox {
    combobox-popup: 0;
}
QComboBoxPrivateContainer {
    background: @deep;
    border: none;
}
QComboBox QAbstractItemView {
    background: @deep;
    border: 1px solid @line;
    border-radius: 0;
    outline: 0;
    padding: 2px 0;
    selection-background-color: @accent;
    selection-color: @onAccent;
}
QComboBox QAbstractItemView::item {
    min-height: 22px;
    padding: 0 6px;
}
QMenu {
    background: @panel;
    border: 1px solid @line;
    padding: 4px;
}
QMenu::item {
    padding: 5px 22px 5px 18px;
    border-radius: 3px;
}
QMenu::item:selected {
    background: @accent;
    color: @onAccent;
}
QMenu::separator {
    height: 1px;
    background: @lineSoft;
    margin: 4px 8px;
}
QScrollBar:vertical {
    width: 10px;
    background: transparent;
}
QScrollBar:horizontal {
    height: 10px;
    background: transparent;
}
QScrollBar::handle:vertical {
    background: @line;
    border-radius: 4px;
    min-height: 24px;
}
QScrollBar::handle:horizontal {
    background: @line;
    border-radius: 4px;
    min-width: 24px;
}
QScrollBar::add-line, QScrollBar::sub-line {
    height: 0;
    width: 0;
}
QFileDialog, QMessageBox {
    background: @panel;
}
QHeaderView::section {
    background: @panel;
    color: @text;
    border: none;
    border-right: 1px solid @lineSoft;
    border-bottom: 1px solid @line;
    padding: 4px 6px;
}
QPushButton {
    background: @raised;
    color: @text;
    border: 1px solid @line;
    border-radius: 4px;
    padding: 5px 16px;
    min-width: 64px;
}
QPushButton:hover {
    background: @raisedHot;
}
QPushButton:default {
    border: 1px solid @accent;
}
QPushButton:pressed {
    background: @accent;
    color: @onAccent;
}
QPushButton:disabled {
    background: @panel;
    color: @dim;
    border: 1px solid @lineSoft;
}
QToolButton {
    background: transparent;
    border: 1px solid transparent;
    border-radius: 4px;
    padding: 2px;
}
QToolButton:hover {
    background: @raised;
    border: 1px solid @line;
}
QToolButton:checked, QToolButton:pressed {
    background: @raisedHot;
    border: 1px solid @accent;
}
QComboBox QAbstractItemView {
    background: @deep;
    color: @text;
    selection-background-color: @accent;
    selection-color: @onAccent;
}
QToolTip {
    background: @panel;
    color: @text;
    border: 1px solid @accent;
    padding: 4px;
}
)");
    // The table is the whole set of twelve placeholders the template uses, and "@dimDark" is the
    // only one not taken straight from the palette. It is textDim made darker with factor 130, so
    // its brightness is divided by 1.3: a brightness of 200 becomes about 154. The same
    // longest-first rule also puts "@dimDark" before "@dim", "@lineSoft" before "@line" and
    // "@raisedHot" before "@raised". Done the other way round, "@dim" would turn "@dimDark" into a
    // colour name followed by "Dark", and Qt would reject that value. QColor::name() writes the
    // colour as "#rrggbb", so any alpha in a palette colour is dropped.
    const std::pair<const char*, QColor> colours[] = {
        {"@accentDeep", c.accentDeep}, {"@accent", c.accent},     {"@onAccent", c.onAccent},
        {"@text", c.text},             {"@dimDark", c.textDim.darker(130)}, {"@dim", c.textDim},
        {"@lineSoft", c.lineSoft},     {"@line", c.line},         {"@panel", c.panel},
        {"@deep", c.deep},             {"@raisedHot", c.raisedHot}, {"@raised", c.raised},
    };
    // Longer names first, so "@accent" does not eat the start of "@accentDeep".
    for (const auto& [name, colour] : colours) css.replace(QLatin1String(name), colour.name());
    // Every placeholder has been replaced here, since each @ name in the template has its own
    // entry in the table.
    return css;
}

}  // namespace px::skin
