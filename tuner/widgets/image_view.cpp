#include "tuner/widgets/image_view.h"

#include "tuner/widgets/image_data_base.h"

#include <QPainter>

namespace px {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::assignImage(TImageDataBase& cache, const QString& subPath, const QString& name) {
    cache.AssignIMAGE(image_, name, subPath);
    update();
}

void ImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), image_);
}

}  // namespace px
