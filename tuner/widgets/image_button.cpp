/*
 * Draws a button from three skin pixmaps: face() picks Down, Hot or Normal from the checked,
 * pressed, hover and enabled state, and facePixmap() steps from down to hot to normal until it
 * finds a picture. assignImages fills the pixmaps from the image cache and sets picturesMissing_,
 * which lets paintEvent draw a plain frame and symbol in place of the picture. The enter and leave
 * events keep hovered_ current, and each setter repaints.
 */
#include "tuner/widgets/image_button.h"

#include "assets/skin/skin_palette.h"
#include "tuner/widgets/image_data_base.h"

#include <QEnterEvent>
#include <QPainter>

namespace px {

ImageButton::ImageButton(QWidget* parent)
    : QAbstractButton(parent), textColor_(skin::palette().text), downTextColor_(skin::palette().onAccent) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void ImageButton::assignImages(TImageDataBase& cache, const QString& subPath, const QString& normal,
                               const QString& hot, const QString& down) {
    cache.AssignIMAGE(normal_, normal, subPath);
    cache.AssignIMAGE(hot_, hot, subPath);
    cache.AssignIMAGE(down_, down, subPath);
    // Set only here, so a button never given pictures stays false and draws nothing but its
    // caption. A missing file leaves the earlier pixmap in place, so this holds only when no
    // normal picture was ever had.
    picturesMissing_ = normal_.isNull();
    updateGeometry();
    update();
}

ImageButton::Face ImageButton::face() const {
    // A checked button shows Down even when disabled; a pressed one does so only while enabled,
    // and hover is ignored while disabled.
    if (isChecked() || (isEnabled() && isDown())) return Face::Down;
    if (isEnabled() && hovered_) return Face::Hot;
    return Face::Normal;
}

QPixmap ImageButton::facePixmap() const {
    switch (face()) {
        case Face::Down:
            if (!down_.isNull()) return down_;
            // Down without a down picture tries hot, then normal.
            [[fallthrough]];
        case Face::Hot:
            if (!hot_.isNull()) return hot_;
            [[fallthrough]];
        case Face::Normal:
            break;
    }
    return normal_;
}

void ImageButton::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    update();
}

void ImageButton::setTextColor(const QColor& c) {
    textColor_ = c;
    update();
}

void ImageButton::setDownTextColor(const QColor& c) {
    downTextColor_ = c;
    update();
}

QSize ImageButton::sizeHint() const {
    // Divides by the device pixel ratio, so a picture of 160×56 at ratio 2 hints 80×28.
    if (!normal_.isNull()) return normal_.deviceIndependentSize().toSize();
    return QSize(80, 28);
}

void ImageButton::setElideMode(Qt::TextElideMode mode) {
    elideMode_ = mode;
    update();
}

QRect ImageButton::textArea() const { return rect().adjusted(kTextMargin, 0, -kTextMargin, 0); }

QString ImageButton::shownText() const {
    if (elideMode_ == Qt::ElideNone) return text();
    // Elides to the width less both margins: a 112-wide button leaves 104 pixels.
    return fontMetrics().elidedText(text(), elideMode_, textArea().width(), Qt::TextSingleLine);
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The opacity dims the picture, the frame and the caption alike.
    if (!isEnabled()) p.setOpacity(0.45);
    const QPixmap picture = facePixmap();
    if (!picture.isNull()) p.drawPixmap(rect(), picture);
    if (picture.isNull() && picturesMissing_) {
        const skin::Palette& c = skin::palette();
        // Inset by one pixel so the frame drawn next stays visible; hot fills with the line
        // colour, down with the accent.
        if (face() != Face::Normal) p.fillRect(rect().adjusted(1, 1, -1, -1), face() == Face::Down ? c.accent : c.line);
        p.setPen(c.text);
        // A 1-pixel pen draws one pixel past the rectangle's width and height, so the rectangle is
        // shrunk to stay inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        if (text().isEmpty() && !symbol_.isEmpty()) {
            QFont f = font();
            // Two thirds of the height, at least 10 pixels: a height of 28 gives 18.
            f.setPixelSize(qMax(10, height() * 2 / 3));
            p.setFont(f);
            p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, symbol_);
        }
    }
    if (!text().isEmpty()) {
        p.setPen(face() == Face::Down ? downTextColor_ : textColor_);
        p.setFont(font());
        // With ElideNone the caption is centred on the whole button, so a wide caption overruns
        // both margins evenly.
        p.drawText(elideMode_ == Qt::ElideNone ? rect() : textArea(), Qt::AlignCenter | Qt::TextSingleLine, shownText());
    }
}

void ImageButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ImageButton::changeEvent(QEvent* event) {
    // Enabling or disabling changes the face and the opacity, so the button must repaint.
    if (event->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(event);
}

}  // namespace px
