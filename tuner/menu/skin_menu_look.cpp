/*
 * Applies the skin's shared look to a TkoMenuEx by writing its Parameters, and takes only the
 * check fill, the margin, the selection marking and the choice of check picture from the
 * TSkinMenuLook. skinMenuCheckImage paints the tick that applySkinMenuLook installs when
 * checkPicture is set.
 */
#include "tuner/menu/skin_menu_look.h"

#include "tuner/menu/ko_menu_ex.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace px {

void applySkinMenuLook(TkoMenuEx& menu, const TSkinMenuLook& look) {
    menu.UseCustomMenuParams = true;
    TMenuParams& p = menu.Parameters;
    QFont font(QStringLiteral("黑体"));
    font.setPixelSize(13);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    p.ItemFont = font;
    p.ItemFontFill = QBrush(QColor(0xFF, 0xFF, 0xFF));
    p.ItemCheckFill = QBrush(look.checkFill);
    p.ItemExtenderFill = QBrush(QColor(0xFF, 0xFF, 0xFF));
    p.BGMargins = QMargins(look.margin, look.margin, look.margin, look.margin);
    // The skin's own ground and highlights.
    p.BGFill = QBrush(Qt::NoBrush);
    p.ItemNormalFill = QBrush(Qt::NoBrush);
    p.ItemOverFill = QBrush(Qt::NoBrush);
    p.ItemDownFill = QBrush(Qt::NoBrush);
    p.ItemHeight = 30;
    p.ItemShowCheck = false;
    p.MenuShowSelectedCheckMark = look.marksSelection;
    // With checkPicture false, an empty QPixmap is stored as the check image.
    p.ItemCheckImage = look.checkPicture ? skinMenuCheckImage() : QPixmap();
}

QPixmap skinMenuCheckImage() {
    QPixmap image(16, 14);
    // A new QPixmap's pixels are uninitialised, so it is cleared first. Without this, the tick
    // would be drawn over leftover pixels instead of transparency.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tick;
    // The tick runs from (2, 7.5) down to (6.5, 12) and up to (14, 2.5). With the 2.6-pixel round
    // pen, its reach of about 1.3 beyond each point stays inside 16 x 14: the right end stops at
    // 15.3 and the bottom at 13.3.
    tick.moveTo(2, 7.5);
    tick.lineTo(6.5, 12);
    tick.lineTo(14, 2.5);
    p.setPen(QPen(QColor(0xFB, 0xD9, 0x1E), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    return image;
}

}  // namespace px
