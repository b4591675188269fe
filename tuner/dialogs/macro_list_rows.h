#pragma once
// How the macro manager draws its two lists: a macro row (its name, and a
// warning mark at the right edge when the macro's keys do not pair up) and
// an action row (a press arrow, a release arrow indented by 15 pixels, a
// delay in the "Elapsed time (ms)" column 150 pixels from the left, or a
// mouse picture), plus the small arrow pictures that scroll the macro list.

#include "tuner/macro/macro_recording.h"

#include <QPixmap>
#include <QStyledItemDelegate>

class QListWidgetItem;

namespace px {

// Item data the rows carry.
inline constexpr int kRowKindRole = Qt::UserRole + 1;    // MacroRowKind of an action row
inline constexpr int kRowErrorRole = Qt::UserRole + 2;   // a macro row: its keys do not pair up
inline constexpr int kRowActionRole = Qt::UserRole + 3;  // an action row: its action's position, -1 live

class MacroRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ActionRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kDelayColumn = 150;
    static constexpr int kReleaseIndent = 15;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// An action row of the list.
QListWidgetItem* makeActionItem(MacroRowKind kind, const QString& text, int action);

// The scroll pictures of the macro list: up or down, normal or hot.
QPixmap scrollArrowPixmap(bool up, bool hot);

}  // namespace px
