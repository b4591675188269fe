#include "tuner/pages/page_controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <cmath>
#include <vector>

namespace px {

void placeLateBuiltControls(QWidget& page) {
    if (page.isVisible()) {
        for (QWidget* child : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide)) child->show();
    }
    // The page itself sits where it was made: its controls follow it, in
    // the order they were made. Only a widget that takes focus can lead in
    // the Tab order, so the page does for as long as it moves them.
    std::vector<QWidget*> controls;
    for (QWidget* w = page.nextInFocusChain(); w != &page && w != nullptr; w = w->nextInFocusChain())
        if (page.isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus) controls.push_back(w);
    const Qt::FocusPolicy policy = page.focusPolicy();
    page.setFocusPolicy(Qt::TabFocus);
    QWidget* before = &page;
    for (QWidget* control : controls) {
        QWidget::setTabOrder(before, control);
        before = control;
    }
    page.setFocusPolicy(policy);
}

QLabel* makePageLabel(QWidget* parent, const char* name, const char* text, const QRect& geometry, Qt::Alignment alignment) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setAlignment(alignment);
    return label;
}

TNumberBox::TNumberBox(QWidget* parent, const char* name, int minimum, int maximum, int step, int initial) : QSpinBox(parent) {
    setObjectName(QString::fromLatin1(name));
    setRange(minimum, maximum);
    setSingleStep(step);
    setValue(initial);
    // Changed with the arrows only: the box never takes the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAlignment(Qt::AlignCenter);
    // A press anywhere on the box is the box's own click (its row is chosen
    // by it), so the text inside never takes it; and as the box takes no
    // focus, its text is never shown selected.
    lineEdit()->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette quiet = lineEdit()->palette();
    quiet.setColor(QPalette::Highlight, Qt::transparent);
    quiet.setColor(QPalette::HighlightedText, quiet.color(QPalette::Text));
    lineEdit()->setPalette(quiet);
    connect(this, &QSpinBox::valueChanged, this, [this] {
        if (!settingFromCode_) emit changed(this);
    });
}

void TNumberBox::setValueFromCode(int value) {
    settingFromCode_ = true;
    setValue(value);
    settingFromCode_ = false;
}

void TNumberBox::stepBy(int steps) {
    QSpinBox::stepBy(steps);
    // The style selects the text after a step; a box without focus keeps none.
    lineEdit()->deselect();
}

void TNumberBox::mousePressEvent(QMouseEvent* event) {
    // The arrows change the value inside the press; the row is chosen first.
    if (event->button() == Qt::LeftButton && isEnabled()) emit clicked(this);
    QSpinBox::mousePressEvent(event);
}

void TNumberBox::paintEvent(QPaintEvent* event) {
    QSpinBox::paintEvent(event);
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor text = palette().color(QPalette::WindowText);
    const auto arrow = [&](QStyle::SubControl control, bool up, bool enabled) {
        const QRectF r = style()->subControlRect(QStyle::CC_SpinBox, &option, control, this);
        if (r.isEmpty()) return;
        const QPointF c = r.center();
        const qreal w = std::min<qreal>(4.0, r.width() / 3.0);
        const qreal h = std::min<qreal>(3.0, r.height() / 3.0);
        const QPolygonF triangle = up ? QPolygonF({QPointF(c.x() - w, c.y() + h / 2), QPointF(c.x() + w, c.y() + h / 2), QPointF(c.x(), c.y() - h / 2)})
                                      : QPolygonF({QPointF(c.x() - w, c.y() - h / 2), QPointF(c.x() + w, c.y() - h / 2), QPointF(c.x(), c.y() + h / 2)});
        QColor colour = text;
        if (!enabled) colour.setAlphaF(0.3);
        p.setBrush(colour);
        p.drawPolygon(triangle);
    };
    const bool on = isEnabled();
    arrow(QStyle::SC_SpinBoxUp, true, on && value() < maximum());
    arrow(QStyle::SC_SpinBoxDown, false, on && value() > minimum());
}

TTrackBar::TTrackBar(QWidget* parent, const char* name, int minimum, int maximum, int frequency, int initial)
    : QSlider(Qt::Horizontal, parent), minimum_(minimum), maximum_(std::max(minimum, maximum)), frequency_(std::max(1, frequency)) {
    setObjectName(QString::fromLatin1(name));
    // One position per step; the shown value is minimum + position * frequency.
    const int positions = (maximum_ - minimum_) / frequency_;
    setRange(0, positions);
    setSingleStep(1);
    setPageStep(std::max(1, positions / 10));
    setTrackValue(initial);
    connect(this, &QSlider::valueChanged, this, [this] { emit changed(this); });
}

int TTrackBar::trackValue() const { return std::min(maximum_, minimum_ + value() * frequency_); }

void TTrackBar::setTrackValue(int value) {
    const double steps = std::round(static_cast<double>(value - minimum_) / frequency_);
    setValue(static_cast<int>(std::clamp(steps, 0.0, static_cast<double>(maximum()))));
}

int TTrackBar::shownValue(int minimum, int maximum, int frequency, int value) {
    const int top = std::max(minimum, maximum);
    const int step = std::max(1, frequency);
    const double steps = std::round(static_cast<double>(value - minimum) / step);
    const int position = static_cast<int>(std::clamp(steps, 0.0, static_cast<double>((top - minimum) / step)));
    return std::min(top, minimum + position * step);
}

TPageImage::TPageImage(QWidget* parent, const char* name) : ImageView(parent) { setObjectName(QString::fromLatin1(name)); }

void TPageImage::setRotationAngle(qreal degrees) {
    rotationAngle_ = degrees;
    update();
}

void TPageImage::paintEvent(QPaintEvent* event) {
    if (rotationAngle_ == 0) {
        ImageView::paintEvent(event);
        return;
    }
    if (image().isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(rotationAngle_);
    p.translate(-width() / 2.0, -height() / 2.0);
    p.drawPixmap(rect(), image());
}

void TPageImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked(this);
    ImageView::mousePressEvent(event);
}

void TPageImage::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit doubleClicked(this);
    ImageView::mouseDoubleClickEvent(event);
}

}  // namespace px
