/*
 * Draws and drives one level of a popup menu. TkoMenuBox lays its TkoMenuBoxItem rows on a content
 * widget inside a viewport, scrolls by moving that content, and keeps hover, pressed and normal
 * rectangles that its paint fills. Rows do no mouse handling. TkoMenuPopup receives every mouse
 * event, asks the root menu which open level lies under the pointer, and passes the event to that
 * level's box. While a button is held, the root's captureBox_ keeps all moves and releases on the
 * box pressed in. The root's pointerBox_ tells a box when the pointer has left it.
 */
#include "tuner/menu/ko_menu_box.h"

#include "assets/skin/skin_palette.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>

namespace px {

namespace {

// The skin's own parts of the menu: what a fill of Qt::NoBrush leaves.
struct MenuSkin {
    QColor ground;
    QColor border;
    QColor alternate;
    QColor hover;
    QColor pressed;
    QColor check;
    QColor text;
};

// Built once, on first use, from the skin palette. The pressed colour is the accent at alpha 70,
// so the row under it shows through.
const MenuSkin& menuSkin() {
    static const MenuSkin skin = [] {
        const skin::Palette& c = skin::palette();
        QColor pressed = c.accent;
        pressed.setAlpha(70);
        return MenuSkin{c.panel, c.line, c.lineSoft, c.raisedHot, pressed, c.accent, c.text};
    }();
    return skin;
}

// The parts of a row, left to right: the check mark, the text, the arrow.
constexpr int kCheckWidth = 24;
constexpr int kExtenderWidth = 18;

// Reads a brush field of the custom parameters through a member pointer. With no parameters, or a
// field of Qt::NoBrush, the skin colour is used instead.
QBrush fillOr(const TMenuParams* params, QBrush TMenuParams::*field, const QColor& skin) {
    if (params != nullptr && (params->*field).style() != Qt::NoBrush) return params->*field;
    return QBrush(skin);
}

// Starts at the parent and walks up, so a row reaches its box through the content and viewport
// widgets.
TkoMenuBox* boxOf(const QWidget* w) {
    for (QWidget* p = w != nullptr ? w->parentWidget() : nullptr; p != nullptr; p = p->parentWidget())
        if (auto* box = qobject_cast<TkoMenuBox*>(p)) return box;
    return nullptr;
}

}  // namespace

// --- a row ------------------------------------------------------------------

TkoMenuBoxItem::TkoMenuBoxItem(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);  // the box finds rows by position
    // Placed outside the box's content with a small size until LayoutRows gives it its position
    // and width.
    setGeometry(5000, 5000, 19, 19);
}

TkoMenuBox* TkoMenuBoxItem::OwnerBox() const { return boxOf(this); }

// Custom parameters exist only when the root menu sets UseCustomMenuParams; null means paint with
// the skin.
const TMenuParams* TkoMenuBoxItem::customParams() const {
    TkoMenuBox* box = OwnerBox();
    const TkoMenuEx* root = box != nullptr && box->menuItems() != nullptr ? box->menuItems()->rootMenu() : nullptr;
    return root != nullptr && root->UseCustomMenuParams ? &root->Parameters : nullptr;
}

void TkoMenuBoxItem::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    update();
}

// Keeps the box's index in step with the row. Selecting makes this row the box's index, and
// deselecting the indexed row clears it. setItemIndex calls back here, and the early return on an
// unchanged value ends that exchange.
void TkoMenuBoxItem::setIsSelected(bool value) {
    if (selected_ == value) return;
    selected_ = value;
    update();
    TkoMenuBox* box = OwnerBox();
    if (box == nullptr) return;
    const int index = box->indexOf(this);
    if (value)
        box->setItemIndex(index);
    else if (box->ItemIndex() == index)
        box->setItemIndex(-1);
    else
        box->UpdateHighlights();
}

void TkoMenuBoxItem::setIsExtender(bool value) {
    if (extender_ == value) return;
    extender_ = value;
    update();
}

bool TkoMenuBoxItem::wantsCheckMark() const {
    if (!selected_) return false;
    const TMenuParams* params = customParams();
    return params == nullptr || params->MenuShowSelectedCheckMark;
}

// A selected row shows the custom check image when one is usable, and otherwise a drawn tick.
// Without custom parameters, a selected row always gets the tick.
bool TkoMenuBoxItem::checkImageShown() const {
    const TMenuParams* params = customParams();
    return wantsCheckMark() && params != nullptr && TMenuParams::usable(params->ItemCheckImage);
}

bool TkoMenuBoxItem::checkMarkShown() const { return wantsCheckMark() && !checkImageShown(); }

bool TkoMenuBoxItem::checkFrameShown() const {
    const TMenuParams* params = customParams();
    return params == nullptr || params->ItemShowCheck;
}

void TkoMenuBoxItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TMenuParams* params = customParams();
    const MenuSkin& skin = menuSkin();
    const QRect check(0, 0, kCheckWidth, height());
    // A 14 by 12 area centred in the check column. The frame widens it by 1 pixel on each side and
    // by 2 above and below.
    const QRectF mark(check.center().x() - 7.0, check.center().y() - 6.0, 14.0, 12.0);

    if (checkFrameShown()) {
        p.setPen(QPen(skin.border, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(mark.adjusted(-1, -2, 1, 2), 2, 2);
    }
    if (checkImageShown()) {
        const QPixmap& image = params->ItemCheckImage;
        p.drawPixmap(QPointF(check.center().x() - image.width() / 2.0, check.center().y() - image.height() / 2.0), image);
    } else if (checkMarkShown()) {
        QPainterPath tick;
        tick.moveTo(mark.left() + 1, mark.center().y());
        tick.lineTo(mark.left() + 5.5, mark.bottom() - 1);
        tick.lineTo(mark.right() - 1, mark.top() + 1);
        // A custom ItemCheckFill of Qt::NoBrush leaves the tick undrawn.
        const QBrush fill = params != nullptr ? params->ItemCheckFill : QBrush(skin.check);
        if (fill.style() != Qt::NoBrush) {
            p.setPen(QPen(fill, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(tick);
        }
    }

    const QMargins pad = params != nullptr ? params->MenuTextPadding : QMargins(3, 1, 3, 1);
    // The text lies between the check and arrow columns, less the padding. A row 200 wide with the
    // default padding gives a text area at x 27, 152 wide.
    const QRect textRect = QRect(kCheckWidth, 0, width() - kCheckWidth - kExtenderWidth, height()).marginsRemoved(pad);
    TkoMenuBox* box = OwnerBox();
    // The font and the text fill are taken from the custom parameters, then from the menu items'
    // defaults, then from the widget or the skin.
    QFont f = params != nullptr ? params->ItemFont
                                : (box != nullptr && box->menuItems() != nullptr ? box->menuItems()->defaultFont() : font());
    const QBrush textFill = params != nullptr ? params->ItemFontFill
                                              : (box != nullptr && box->menuItems() != nullptr ? box->menuItems()->defaultFontFill()
                                                                                              : QBrush(skin.text));
    p.setFont(f);
    p.setPen(QPen(textFill, 1.0));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);

    if (extender_) {
        const QBrush fill = params != nullptr ? params->ItemExtenderFill : textFill;
        const qreal cx = width() - kExtenderWidth / 2.0;
        const qreal cy = height() / 2.0;
        QPainterPath arrow;
        arrow.moveTo(cx - 3, cy - 5);
        arrow.lineTo(cx + 3, cy);
        arrow.lineTo(cx - 3, cy + 5);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPath(arrow);
    }
}

// --- the box ------------------------------------------------------------------

TkoMenuBox::TkoMenuBox(QWidget* parent) : QWidget(parent), viewport_(new QWidget(this)), content_(new QWidget(viewport_)) {
    resize(100, 100);
    setFocusPolicy(Qt::NoFocus);
    // Neither inner widget takes the mouse, so events reach the popup. Rows are children of the
    // content, and moving the content by -scroll_ scrolls them.
    viewport_->setAttribute(Qt::WA_TransparentForMouseEvents);
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Not owned; each use checks for null.
void TkoMenuBox::SetMenuItems(TkoMenuItemsEx* AkoMenuItemsEx) { items_ = AkoMenuItemsEx; }

const TMenuParams* TkoMenuBox::customParams() const {
    const TkoMenuEx* root = items_ != nullptr ? items_->rootMenu() : nullptr;
    return root != nullptr && root->UseCustomMenuParams ? &root->Parameters : nullptr;
}

QRect TkoMenuBox::contentArea() const {
    const TMenuParams* params = customParams();
    return params != nullptr ? rect().marginsRemoved(params->BGMargins) : rect();
}

TkoMenuBoxItem* TkoMenuBox::ItemByIndex(int Idx) const {
    if (Idx < 0 || Idx >= Count()) return nullptr;
    return rows_[static_cast<std::size_t>(Idx)];
}

int TkoMenuBox::indexOf(const TkoMenuBoxItem* row) const {
    const auto it = std::find(rows_.begin(), rows_.end(), row);
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

// Maps through the scrolled content, so the rectangle is in box coordinates and moves with
// scrolling.
QRect TkoMenuBox::rowRect(const TkoMenuBoxItem* row) const { return QRect(row->mapTo(this, QPoint(0, 0)), row->size()); }

TkoMenuBoxItem* TkoMenuBox::ItemByPoint(int X, int Y) const {
    const QPoint point(X, Y);
    // A point in the background margins matches no row, even where a scrolled row reaches into
    // them.
    if (!contentArea().contains(point)) return nullptr;
    for (TkoMenuBoxItem* row : rows_)
        if (!row->isHidden() && rowRect(row).contains(point)) return row;
    return nullptr;
}

TkoMenuBoxItem* TkoMenuBox::addRow() {
    // The content widget owns the row; removeLastRow deletes it.
    auto* row = new TkoMenuBoxItem(content_);
    rows_.push_back(row);
    row->show();
    LayoutRows();
    return row;
}

void TkoMenuBox::removeLastRow() {
    if (rows_.empty()) return;
    TkoMenuBoxItem* row = rows_.back();
    // Cleared first so that neither pointer refers to the deleted row.
    if (hover_ == row) hover_ = nullptr;
    if (pressed_ == row) pressed_ = nullptr;
    if (itemIndex_ == Count() - 1) {
        // Deselecting goes through setItemIndex(-1) while the row is still in rows_, so indexOf
        // can still find it.
        row->setIsSelected(false);
        itemIndex_ = -1;
    }
    rows_.pop_back();
    delete row;
    LayoutRows();
}

void TkoMenuBox::setItemIndex(int Value) {
    if (Value == itemIndex_) return;
    TkoMenuBoxItem* old = ItemByIndex(itemIndex_);
    // The index changes before the old row is deselected. The old row's callback then sees a
    // different ItemIndex and only refreshes highlights, so it does not clear the new index.
    itemIndex_ = Value;
    if (old != nullptr) old->setIsSelected(false);
    if (TkoMenuBoxItem* row = ItemByIndex(Value)) {
        scrollIntoView(row);
        // The callback to setItemIndex returns at once because the index already matches. For an
        // extender, the deselect on the next line sets the index to -1.
        row->setIsSelected(true);
        // A row with sub-items is never the selected row.
        if (row->IsExtender()) row->setIsSelected(false);
    }
    UpdateHighlights();
}

void TkoMenuBox::LayoutRows() {
    const QRect area = contentArea();
    viewport_->setGeometry(area);
    int y = 0;
    for (TkoMenuBoxItem* row : rows_) {
        row->setGeometry(0, y, area.width(), row->height());
        y += row->height();
    }
    // The content is at least the viewport's height.
    content_->setGeometry(0, 0, area.width(), std::max(y, area.height()));
    // Clamps the offset again, as a resize or a removed row can lower the largest allowed offset.
    setScroll(scroll_);
    UpdateHighlights();
}

void TkoMenuBox::setScroll(int offset) {
    int total = 0;
    for (const TkoMenuBoxItem* row : rows_) total += row->height();
    const int most = std::max(0, total - viewport_->height());
    // Rows totalling 300 pixels in a viewport 200 high allow offsets 0 .. 100; a list shorter than
    // the viewport allows only 0.
    scroll_ = std::clamp(offset, 0, most);
    content_->move(0, -scroll_);
}

void TkoMenuBox::scrollIntoView(const TkoMenuBoxItem* row) {
    const int top = row->y();
    const int bottom = top + row->height();
    // The bottom is checked first and the top second, so a row taller than the viewport ends with
    // its top shown.
    if (bottom > scroll_ + viewport_->height()) setScroll(bottom - viewport_->height());
    if (top < scroll_) setScroll(top);
}

void TkoMenuBox::scrollRows(int rows) {
    if (rows_.empty()) return;
    // One step is the first row's height, whatever the heights of the other rows.
    setScroll(scroll_ + rows * rows_.front()->height());
    UpdateHighlights();
}

void TkoMenuBox::UpdateHighlights() {
    hoverRect_ = QRect();
    pressedRect_ = QRect();
    normalRects_.clear();
    const QRect area = contentArea();
    for (TkoMenuBoxItem* row : rows_) {
        if (row->isHidden()) continue;
        const QRect r = rowRect(row);
        if (!r.intersects(area)) continue;
        // A row that is both hovered and pressed draws as pressed. Only one pressed rectangle is
        // kept, so the last pressed or selected row in order wins.
        if (row == hover_ && row != pressed_)
            hoverRect_ = r;
        else if (row == pressed_ || (row->IsSelected() && ShowSelectedState))
            pressedRect_ = r;
        else
            normalRects_.push_back(r);
    }
    update();
}

TkoMenuBox::Highlight TkoMenuBox::highlightOf(const TkoMenuBoxItem* row) const {
    if (row == nullptr || indexOf(row) < 0) return Highlight::None;
    const QRect r = rowRect(row);
    // Compares rectangles, not rows, so the answer is what the last UpdateHighlights computed for
    // the row's current place.
    if (!hoverRect_.isNull() && r == hoverRect_) return Highlight::Hover;
    if (!pressedRect_.isNull() && r == pressedRect_) return Highlight::Pressed;
    if (std::find(normalRects_.begin(), normalRects_.end(), r) != normalRects_.end()) return Highlight::Normal;
    return Highlight::None;
}

void TkoMenuBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TMenuParams* params = customParams();
    const MenuSkin& skin = menuSkin();
    p.fillRect(rect(), fillOr(params, &TMenuParams::BGFill, skin.ground));
    if (params != nullptr && TMenuParams::usable(params->BGImage)) p.drawPixmap(rect(), params->BGImage);
    p.setClipRect(contentArea());
    if (params != nullptr && !params->BGResource.isEmpty()) {
        // Every second row gets the alternate colour, and only when a custom background resource
        // is named.
        for (std::size_t i = 1; i < rows_.size(); i += 2) p.fillRect(rowRect(rows_[i]), skin.alternate);
    }
    const QBrush normal = fillOr(params, &TMenuParams::ItemNormalFill, Qt::transparent);
    for (const QRect& r : normalRects_) p.fillRect(r, normal);
    if (!hoverRect_.isNull()) p.fillRect(hoverRect_, fillOr(params, &TMenuParams::ItemOverFill, skin.hover));
    if (!pressedRect_.isNull()) p.fillRect(pressedRect_, fillOr(params, &TMenuParams::ItemDownFill, skin.pressed));
    p.setClipping(false);
    p.setPen(QPen(skin.border, 1.0));
    p.setBrush(Qt::NoBrush);
    // Drawn after clipping is turned off, so the border also covers the margins.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TkoMenuBox::resizeEvent(QResizeEvent*) { LayoutRows(); }

void TkoMenuBox::wheelEvent(QWheelEvent* event) {
    // One row per wheel event, whatever its size; a zero vertical delta scrolls down.
    scrollRows(event->angleDelta().y() > 0 ? -1 : 1);
    event->accept();
}

void TkoMenuBox::resetPointer() {
    hover_ = nullptr;
    pressed_ = nullptr;
    UpdateHighlights();
}

void TkoMenuBox::pointerPressed(const QPoint& pos, Qt::MouseButton button) {
    if (button != Qt::LeftButton) return;
    TkoMenuBoxItem* row = ItemByPoint(pos.x(), pos.y());
    if (row == nullptr) return;
    pressed_ = row;
    UpdateHighlights();
    setItemIndex(indexOf(row));
}

void TkoMenuBox::hoverTo(TkoMenuBoxItem* row) {
    hover_ = row;
    UpdateHighlights();
    if (items_ == nullptr) return;
    for (int i = 0; i < items_->Count(); ++i) {
        TkoMenuItemEx* item = items_->Items(i);
        // Moving to any row closes the sub-levels of every item on this level; pointerMoved opens
        // them again only for an extender.
        if (item->hasSubItems()) item->SubItems().CloseAllPopups();
    }
}

void TkoMenuBox::openSubLevelOf(TkoMenuBoxItem* row) {
    TkoMenuItemEx* item = items_ != nullptr ? items_->Items(indexOf(row)) : nullptr;
    if (item != nullptr && item->hasSubItems()) item->SubItems().ShowPopup(row, vgPlacementRight);
}

void TkoMenuBox::pointerMoved(const QPoint& pos) {
    TkoMenuBoxItem* row = ItemByPoint(pos.x(), pos.y());
    if (row == nullptr || row == hover_) return;
    hoverTo(row);
    if (row->IsExtender()) openSubLevelOf(row);
}

void TkoMenuBox::pointerLeft() {
    if (hover_ == nullptr) return;
    hover_ = nullptr;
    UpdateHighlights();
}

void TkoMenuBox::chooseRow(TkoMenuBoxItem* row) {
    // The guard notices a box deleted while events are processed.
    QPointer<TkoMenuBox> self(this);
    TkoMenuItemsEx* level = items_;
    // What the release started is drawn and delivered before the levels go.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (self == nullptr || level == nullptr) return;
    TkoMenuEx* root = level->rootMenu();
    // Every level closes through the root before Choose is called.
    if (root != nullptr) root->Items.CloseAllPopups();
    if (row == nullptr) return;
    TkoMenuItemEx* item = level->Items(indexOf(row));
    if (item != nullptr) item->Choose();
}

void TkoMenuBox::pointerReleased(const QPoint& pos, Qt::MouseButton) {
    TkoMenuBoxItem* wasPressed = pressed_;
    if (wasPressed != nullptr) {
        pressed_ = nullptr;
        hover_ = nullptr;
        UpdateHighlights();
    }
    TkoMenuBoxItem* row = ItemByPoint(pos.x(), pos.y());
    if (row == nullptr || items_ == nullptr || row->IsExtender()) return;
    // A release over a row other than the pressed one still closes the menu but chooses nothing. A
    // release over an extender closes nothing.
    chooseRow(row == wasPressed ? row : nullptr);
}

bool TkoMenuBox::keyPressed(int key) {
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (rows_.empty()) return true;
            int index = indexOf(hover_);
            // With no hovered row, Down starts at the first row and Up at the last. With 4 rows,
            // -1 plus 1 gives 0, and (0 + 3) % 4 gives 3. From row 3, Down wraps to 0.
            if (index < 0) index = key == Qt::Key_Down ? -1 : 0;
            index = (index + (key == Qt::Key_Down ? 1 : Count() - 1)) % Count();
            hoverTo(ItemByIndex(index));
            scrollIntoView(hover_);
            UpdateHighlights();
            return true;
        }
        case Qt::Key_Right:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: {
            if (hover_ == nullptr) return true;
            if (hover_->IsExtender()) {
                TkoMenuItemEx* item = items_ != nullptr ? items_->Items(indexOf(hover_)) : nullptr;
                openSubLevelOf(hover_);
                // Down on the opened level hovers its first row, so keyboard movement carries on
                // there. Right on a plain row does nothing.
                if (item != nullptr && item->SubItems().box() != nullptr) item->SubItems().box()->keyPressed(Qt::Key_Down);
            } else if (key != Qt::Key_Right) {
                TkoMenuBoxItem* row = hover_;
                hover_ = nullptr;
                chooseRow(row);
            }
            return true;
        }
        default:
            return false;
    }
}

// --- the popup window ----------------------------------------------------------

TkoMenuPopup::TkoMenuPopup(TkoMenuItemsEx* level, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), level_(level), box_(new TkoMenuBox(this)) {
    setObjectName(QStringLiteral("koMenuPopup"));
    setMouseTracking(true);
    box_->SetMenuItems(level);
    box_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The box fills the popup and takes no mouse input, so this window's handlers receive every
    // event and route it.
    box_->setGeometry(rect());
}

void TkoMenuPopup::open(QWidget* target) {
    target_ = target;
    open_ = true;
    // Cleared at each open. A press on the opening control sets it, so that press is not replayed
    // to the control once the popup closes.
    setAttribute(Qt::WA_NoMouseReplay, false);
    show();
}

void TkoMenuPopup::resizeEvent(QResizeEvent*) { box_->setGeometry(rect()); }

TkoMenuBox* TkoMenuPopup::routeTo(const QPoint& globalPos) const {
    TkoMenuEx* root = level_->rootMenu();
    // While a button is held, the box pressed in gets every move and release, even outside its
    // level.
    if (root->captureBox_ != nullptr) return root->captureBox_;
    TkoMenuItemsEx* under = root->openLevelAt(globalPos);
    return under != nullptr ? under->box() : nullptr;
}

void TkoMenuPopup::enterBox(TkoMenuBox* box) {
    TkoMenuEx* root = level_->rootMenu();
    if (root->pointerBox_ == box) return;
    // The box the pointer left loses its hover highlight.
    if (root->pointerBox_ != nullptr) root->pointerBox_->pointerLeft();
    root->pointerBox_ = box;
}

void TkoMenuPopup::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const QPoint global = event->globalPosition().toPoint();
    TkoMenuEx* root = level_->rootMenu();
    TkoMenuItemsEx* under = root->openLevelAt(global);
    if (under == nullptr) {
        // Outside every level: all of them close. A press on the control the
        // menu opened at only closes it (it does not open the menu again).
        TkoMenuPopup* top = root->Items.popup();
        if (top != nullptr && top->target_ != nullptr &&
            top->target_->rect().contains(top->target_->mapFromGlobal(global)))
            top->setAttribute(Qt::WA_NoMouseReplay, true);
        root->CloseMenu();
        return;
    }
    // Captures before the press is delivered, so later moves and the release go to this box.
    root->captureBox_ = under->box();
    enterBox(under->box());
    under->box()->pointerPressed(under->box()->mapFromGlobal(global), event->button());
}

void TkoMenuPopup::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPoint global = event->globalPosition().toPoint();
    TkoMenuBox* box = routeTo(global);
    TkoMenuEx* root = level_->rootMenu();
    // The pointer box follows the pointer only without a capture, so while a button is held no
    // other box is told the pointer left.
    if (root->captureBox_ == nullptr) enterBox(box);
    if (box != nullptr) box->pointerMoved(box->mapFromGlobal(global));
}

void TkoMenuPopup::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const QPoint global = event->globalPosition().toPoint();
    TkoMenuBox* box = routeTo(global);
    // The capture ends before the release is delivered, since the release can close every level.
    level_->rootMenu()->captureBox_ = nullptr;
    if (box != nullptr) box->pointerReleased(box->mapFromGlobal(global), event->button());
}

void TkoMenuPopup::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (TkoMenuBox* box = routeTo(event->globalPosition().toPoint())) box->scrollRows(event->angleDelta().y() > 0 ? -1 : 1);
}

void TkoMenuPopup::keyPressEvent(QKeyEvent* event) {
    event->accept();
    const int key = event->key();
    // Left closes only a sub-level, one with an owner item; the top level stays open.
    if (key == Qt::Key_Escape || (key == Qt::Key_Left && level_->ownerItem() != nullptr)) {
        close();
        return;
    }
    box_->keyPressed(key);
}

void TkoMenuPopup::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // open_ ensures that PopupClosed runs once per open, even when the popup is hidden more than
    // once.
    if (!open_) return;
    open_ = false;
    TkoMenuEx* root = level_->rootMenu();
    if (root->captureBox_ == box_) root->captureBox_ = nullptr;
    if (root->pointerBox_ == box_) root->pointerBox_ = nullptr;
    box_->resetPointer();
    level_->PopupClosed();
}

}  // namespace px
