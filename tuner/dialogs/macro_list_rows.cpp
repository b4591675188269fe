/*
 * Paints the macro manager's two lists through item delegates and draws the pictures for its
 * scroll buttons. Both delegates fill the background and pick the text colour from the item's
 * state. MacroRowDelegate reads kRowErrorRole to add a warning mark, and ActionRowDelegate reads
 * kRowKindRole to choose an icon and where the text starts. makeActionItem gives rows the roles
 * that the action delegate reads, and scrollArrowPixmap draws normal and hot arrow buttons in the
 * skin palette.
 */
#include "tuner/dialogs/macro_list_rows.h"

#include "assets/skin/skin_palette.h"

#include <QListWidgetItem>
#include <QPainter>
#include <QPainterPath>

namespace px {

namespace {

const skin::Palette& c() { return skin::palette(); }

void paintBackground(QPainter* p, const QStyleOptionViewItem& option) {
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // Selection wins over hover. A row that is neither selected nor hovered gets no fill, so the
    // list's own background shows through.
    if (selected) p->fillRect(option.rect, c().accentDeep);
    else if (hovered) p->fillRect(option.rect, c().raised);
}

QColor textColour(const QStyleOptionViewItem& option) {
    // Disabled wins over selected, so a disabled selected row is drawn dim and not in the
    // on-accent colour.
    if (!(option.state & QStyle::State_Enabled)) return c().textDim;
    return (option.state & QStyle::State_Selected) ? c().onAccent : c().text;
}

// A small arrow in `box`: pointing down for a press, up for a release.
void paintArrow(QPainter* p, const QRectF& box, bool down, const QColor& colour) {
    QPainterPath path;
    const qreal cx = box.center().x();
    const qreal w = box.width() / 2;
    if (down) {
        // A press triangle fills the lower 65% of the box with its tip at the bottom, and its stem
        // covers the top 40%, overlapping the base. For example, a 12 x 13 box puts the base at
        // 4.55, with a stem from 0 to 5.2 that is 4.32 wide.
        path.moveTo(cx - w, box.top() + box.height() * 0.35);
        path.lineTo(cx + w, box.top() + box.height() * 0.35);
        path.lineTo(cx, box.bottom());
    } else {
        // A release arrow mirrors the press arrow: its base is 35% above the bottom, its tip is at
        // the top and its stem runs along the bottom 40%.
        path.moveTo(cx - w, box.bottom() - box.height() * 0.35);
        path.lineTo(cx + w, box.bottom() - box.height() * 0.35);
        path.lineTo(cx, box.top());
    }
    path.closeSubpath();
    p->fillPath(path, colour);
    const qreal stem = box.width() * 0.18;
    if (down) p->fillRect(QRectF(cx - stem, box.top(), 2 * stem, box.height() * 0.4), colour);
    else p->fillRect(QRectF(cx - stem, box.bottom() - box.height() * 0.4, 2 * stem, box.height() * 0.4), colour);
}

void paintMouse(QPainter* p, const QRectF& box, const QColor& colour) {
    p->setPen(QPen(colour, 1.2));
    p->setBrush(Qt::NoBrush);
    // The body is inset by 18% of the width on each side. A corner radius of half the width rounds
    // its ends into a capsule, and the line down 40% from the top splits the buttons.
    const QRectF body = box.adjusted(box.width() * 0.18, 0.5, -box.width() * 0.18, -0.5);
    p->drawRoundedRect(body, body.width() / 2, body.width() / 2);
    p->drawLine(QPointF(body.center().x(), body.top()), QPointF(body.center().x(), body.top() + body.height() * 0.4));
}

void paintWarningMark(QPainter* p, const QRectF& box) {
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0xd9, 0x3b, 0x3b));
    p->drawEllipse(box);
    p->setPen(QPen(Qt::white, 2));
    const qreal x = box.center().x();
    // A bar from 22% to 58% of the height and a dot at 76% form a white exclamation mark on the
    // red disc.
    p->drawLine(QPointF(x, box.top() + box.height() * 0.22), QPointF(x, box.top() + box.height() * 0.58));
    p->drawPoint(QPointF(x, box.top() + box.height() * 0.76));
}

}  // namespace

void MacroRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    paintBackground(p, option);
    const QRect r = option.rect;
    p->setPen(textColour(option));
    p->setFont(option.font);
    // The text area leaves 8 pixels at the left and 26 at the right for the mark. The elide width,
    // r.width() - 34, matches that area, so a long name ends in an ellipsis before reaching the
    // mark.
    p->drawText(r.adjusted(8, 0, -26, 0), Qt::AlignVCenter | Qt::AlignLeft,
                option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, r.width() - 34));
    // The mark is 14 x 14, placed 6 pixels in from the right edge and centred vertically.
    if (index.data(kRowErrorRole).toBool()) paintWarningMark(p, QRectF(r.right() - 20, r.center().y() - 7, 14, 14));
    p->restore();
}

QSize MacroRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Rows are a fixed 24 pixels high; only the width comes from the default size hint.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 24);
}

void ActionRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    paintBackground(p, option);
    const QRect r = option.rect;
    const auto kind = static_cast<MacroRowKind>(index.data(kRowKindRole).toInt());
    const QString text = index.data(Qt::DisplayRole).toString();
    const QColor colour = textColour(option);
    const bool selected = option.state & QStyle::State_Selected;
    // The icon is 12 pixels wide and sits 6 pixels in from the left, with 3 pixels above and below
    // it; the text starts at 24, just after it.
    const QRectF icon(r.left() + 6, r.top() + 3, 12, r.height() - 6);
    int textLeft = r.left() + 24;
    switch (kind) {
        // A selected row draws its arrow in the text colour so it shows on the accent fill.
        // Otherwise press arrows use the accent colour and release arrows the dim colour.
        case MacroRowKind::KeyDown: paintArrow(p, icon, true, selected ? colour : c().accent); break;
        case MacroRowKind::KeyUp:
            paintArrow(p, icon.translated(kReleaseIndent, 0), false, selected ? colour : c().textDim);
            // A release row shifts both its arrow and its text right by 15 pixels.
            textLeft += kReleaseIndent;
            break;
        case MacroRowKind::Mouse: paintMouse(p, icon, colour); break;
        // A delay row draws no icon, and its text starts in the 150-pixel column under the
        // elapsed-time heading.
        case MacroRowKind::Delay: textLeft = r.left() + kDelayColumn; break;
    }
    p->setPen(colour);
    p->setFont(option.font);
    p->drawText(QRect(textLeft, r.top(), r.right() - textLeft, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    p->restore();
}

QSize ActionRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Rows are 19 pixels high. The manager sets uniform item sizes on this list, so that one
    // height serves every row.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 19);
}

QListWidgetItem* makeActionItem(MacroRowKind kind, const QString& text, int action) {
    auto* item = new QListWidgetItem(text);
    item->setData(kRowKindRole, static_cast<int>(kind));
    // The action is the row's action position, or -1 for a row added live while recording.
    item->setData(kRowActionRole, action);
    return item;
}

QPixmap scrollArrowPixmap(bool up, bool hot) {
    // 100 x 18 matches the geometry the manager gives its scroll buttons.
    QPixmap pixmap(100, 18);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c().line, 1));
    p.setBrush(hot ? c().raisedHot : c().raised);
    // The half-pixel offset lands the 1-pixel outline on whole pixels, which keeps it sharp.
    p.drawRoundedRect(QRectF(0.5, 0.5, 99, 17), 4, 4);
    QPainterPath arrow;
    const qreal cx = 50;
    // An up arrow has its base at y 12 and its tip at 5; a down arrow has its base at 6 and its
    // tip at 13. Both are 12 pixels wide and centred on x 50.
    if (up) {
        arrow.moveTo(cx - 6, 12);
        arrow.lineTo(cx + 6, 12);
        arrow.lineTo(cx, 5);
    } else {
        arrow.moveTo(cx - 6, 6);
        arrow.lineTo(cx + 6, 6);
        arrow.lineTo(cx, 13);
    }
    arrow.closeSubpath();
    p.fillPath(arrow, hot ? c().accent : c().text);
    return pixmap;
}

}  // namespace px
