/*
 * Paints the held pixmap over the widget, either scaled as a whole or as three horizontal bands.
 * The top and bottom bands keep their pixel height, and the middle band takes up what is left.
 */
#include "tuner/widgets/image_view.h"

#include "tuner/widgets/image_data_base.h"

#include <QPainter>

#include <algorithm>

namespace px {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::assignImage(TImageDataBase& cache, const QString& subPath, const QString& name) {
    cache.AssignIMAGE(image_, name, subPath);
    update();
}

void ImageView::setFixedRows(int top, int bottom) {
    fixedTop_ = std::max(0, top);
    fixedBottom_ = std::max(0, bottom);
    update();
}

void ImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int top = fixedTop_;
    const int bottom = fixedBottom_;
    const int w = image_.width();
    const int h = image_.height();
    // Draws the picture once, scaled, when no rows are fixed or the fixed rows leave no middle
    // band in the picture or the widget. For example, top 40 and bottom 20 on a 50-row picture
    // gives 60 >= 50.
    if (top + bottom == 0 || top + bottom >= h || top + bottom >= height()) {
        p.drawPixmap(rect(), image_);
        return;
    }
    p.drawPixmap(QRect(0, 0, width(), top), image_, QRect(0, 0, w, top));
    p.drawPixmap(QRect(0, top, width(), height() - top - bottom), image_, QRect(0, top, w, h - top - bottom));
    p.drawPixmap(QRect(0, height() - bottom, width(), bottom), image_, QRect(0, h - bottom, w, bottom));
}

}  // namespace px
