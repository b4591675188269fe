#include "tuner/buttons/button_menus.h"

#include "tuner/menu/ko_menu_ex.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <initializer_list>

namespace px::button_menus {

namespace {

void addItems(TkoMenuItemsEx& level, std::initializer_list<const char*> captions) {
    for (const char* caption : captions) level.Add()->Caption = QString::fromUtf8(caption);
}

// The form's look of the button menus: white text in a 13-pixel heiti face,
// rows of 30, margins of 4, the check mark in `checkFill`.
void setLook(TkoMenuEx& menu, const QColor& checkFill, bool withCheckImage) {
    menu.UseCustomMenuParams = true;
    TMenuParams& p = menu.Parameters;
    QFont font(QStringLiteral("黑体"));
    font.setPixelSize(13);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    p.ItemFont = font;
    p.ItemFontFill = QBrush(QColor(0xFF, 0xFF, 0xFF));
    p.ItemCheckFill = QBrush(checkFill);
    p.ItemExtenderFill = QBrush(QColor(0xFF, 0xFF, 0xFF));
    p.BGMargins = QMargins(4, 4, 4, 4);
    // The skin's own ground and highlights.
    p.BGFill = QBrush(Qt::NoBrush);
    p.ItemNormalFill = QBrush(Qt::NoBrush);
    p.ItemOverFill = QBrush(Qt::NoBrush);
    p.ItemDownFill = QBrush(Qt::NoBrush);
    p.ItemHeight = 30;
    p.ItemShowCheck = false;
    p.MenuShowSelectedCheckMark = true;
    if (withCheckImage) p.ItemCheckImage = checkImage();
}

}  // namespace

QPixmap checkImage() {
    QPixmap image(16, 14);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tick;
    tick.moveTo(2, 7.5);
    tick.lineTo(6.5, 12);
    tick.lineTo(14, 2.5);
    p.setPen(QPen(QColor(0xFB, 0xD9, 0x1E), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    return image;
}

void fillButtonMenu(TkoMenuEx& menu) {
    setLook(menu, QColor(0xFB, 0xD9, 0x1E), true);
    addItems(menu.Items, {"Click", "Right Click", "Middle Button", "Forward", "Backward", "Single Key", "Combo Key", "Basic",
                          "Advanced", "Media", "Macro", "DPI Switch", "DPI +", "DPI -", "Fire Key...", "Disable"});
    addItems(menu.Items.Items(7)->SubItems(), {"Cut", "Copy", "Paste", "Select All", "Find", "New", "Print", "Save"});
    addItems(menu.Items.Items(8)->SubItems(),
             {"Switch Window", "Close Window", "Open Explorer", "Run", "Show Desktop", "Lock PC"});
    addItems(menu.Items.Items(9)->SubItems(),
             {"Play/Pause", "Stop", "Previous", "Next", "Volume Up", "Volume Down", "Mute"});
    // The Macro sub-menu is built from the current profile; it always holds
    // the manager's entry.
    addItems(menu.Items.Items(10)->SubItems(), {"Macro Manager"});
}

void fillPrimaryButtonMenu(TkoMenuEx& menu) {
    setLook(menu, QColor(0xFB, 0xD9, 0x1E), true);
    addItems(menu.Items, {"Click", "Right Click"});
}

void fillWheelMenu(TkoMenuEx& menu) {
    setLook(menu, QColor(0xF5, 0xED, 0x05), false);
    addItems(menu.Items, {"Wheel Up", "Wheel Down", "Volume +", "Volume -", "Backward", "Forward"});
}

}  // namespace px::button_menus
