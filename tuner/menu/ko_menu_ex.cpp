/*
 * Implements the item tree, the per-level collections that build, size and place each level's
 * popup, and the menu that opens the top level and walks its open levels. ShowMainMenu stores the
 * program-wide selection id and the target's window, then the top collection's ShowPopup runs
 * BuildPopup (rows synced to items, the selected row picked, the size computed), placePopup
 * (positioned on the screen) and the popup's open. Sub-levels go through the same ShowPopup path.
 * gSelectionId is file-global, shared by every menu and reset to 0 by each menu's constructor.
 */
#include "tuner/menu/ko_menu_ex.h"

#include "core/services/ko_language.h"
#include "tuner/menu/ko_menu_box.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace px {

namespace {

// One value for every menu of the program.
std::int64_t gSelectionId = 0;

// Row font of a level without custom parameters: 18 pixels, bold, no antialiasing; each collection
// takes a copy when it is constructed.
QFont levelDefaultFont() {
    QFont f(QStringLiteral("楷体_GB2312"));
    f.setPixelSize(18);
    f.setBold(true);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// Falls back to the primary screen, and then to a 16384-pixel square, so callers always have a
// rectangle to clamp against.
QRect screenRectOf(const QWidget* w) {
    QScreen* screen = w != nullptr ? w->screen() : nullptr;
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect(0, 0, 1 << 14, 1 << 14);
}

}  // namespace

QFont TMenuParams::defaultItemFont() {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    return f;
}

// --- items ------------------------------------------------------------------

TkoMenuItemEx::TkoMenuItemEx(TkoMenuItemsEx* collection, QString name, quint32 id)
    : Name(std::move(name)),
      collection_(collection),
      itemId_(id),
      subItems_(new TkoMenuItemsEx(collection->rootMenu(), this)) {}

// Destroying subItems_ destroys the sub-level, which deletes its popup too.
TkoMenuItemEx::~TkoMenuItemEx() = default;

// An OnClick handler replaces the menu's OnItemsClick, so only one of the two runs; the buffer is
// always null and the size 0.
void TkoMenuItemEx::Choose() {
    if (OnClick) {
        OnClick(this, nullptr, 0);
        return;
    }
    TkoMenuEx* root = rootMenu();
    if (root != nullptr && root->OnItemsClick) root->OnItemsClick(this, Name, itemId_, nullptr, 0);
}

// --- collections --------------------------------------------------------------

TkoMenuItemsEx::TkoMenuItemsEx(TkoMenuEx* root, TkoMenuItemEx* ownerItem)
    : root_(root), ownerItem_(ownerItem), defaultFont_(levelDefaultFont()) {}

// popup_ is a QPointer, so data() is null once the window has already deleted the popup, and
// deleting null does nothing.
TkoMenuItemsEx::~TkoMenuItemsEx() {
    // The popup belongs to the window; it must not outlive the items it shows.
    delete popup_.data();
}

// n is the smallest free "Item<n>" number: with Item1 and Item3 present, n is 2, and under an
// owner with id 8 the id becomes 8 * 100 + 2 = 802.
TkoMenuItemEx* TkoMenuItemsEx::Add() {
    int n = 1;
    const auto taken = [this](const QString& name) {
        return std::any_of(items_.begin(), items_.end(),
                           [&](const auto& item) { return item->Name.compare(name, Qt::CaseInsensitive) == 0; });
    };
    while (taken(QStringLiteral("Item%1").arg(n))) ++n;
    std::uint64_t id = static_cast<std::uint64_t>(n);
    if (ownerItem_ != nullptr) id += static_cast<std::uint64_t>(ownerItem_->ItemID()) * 100u;
    // The product is computed in 64 bits so it cannot wrap: an owner id of 50000000 gives
    // 5000000001, which throws here instead.
    if (id > std::numeric_limits<quint32>::max()) throw std::range_error("menu item id out of range");
    items_.push_back(std::unique_ptr<TkoMenuItemEx>(new TkoMenuItemEx(this, QStringLiteral("Item%1").arg(n), static_cast<quint32>(id))));
    return items_.back().get();
}

// Out-of-range indexes are ignored; erasing destroys the item together with its sub-levels.
void TkoMenuItemsEx::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    items_.erase(items_.begin() + index);
}

void TkoMenuItemsEx::Clear() { items_.clear(); }

TkoMenuItemEx* TkoMenuItemsEx::Items(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

TkoMenuPopup* TkoMenuItemsEx::popup() const { return popup_.data(); }

bool TkoMenuItemsEx::isOpen() const { return popup_ != nullptr && popup_->isVisible(); }

TkoMenuBox* TkoMenuItemsEx::box() const { return popup_ != nullptr ? popup_->box() : nullptr; }

void TkoMenuItemsEx::ShowPopup(QWidget* Target, TvgPlacement Placement) {
    if (Target == nullptr || root_ == nullptr) return;
    // A second show of an open level toggles it: this level and every level below it close.
    if (isOpen()) {
        CloseAllPopups();
        return;
    }
    BuildPopup();
    if (popup_ == nullptr) return;
    placePopup(Target, Placement);
    popup_->open(Target);
}

void TkoMenuItemsEx::BuildPopup() {
    QWidget* parent = root_->popupParent();
    if (parent == nullptr) return;
    const bool custom = root_->UseCustomMenuParams;
    const TMenuParams& params = root_->Parameters;
    const int H = root_->rowHeight();

    if (popup_ == nullptr) {
        popup_ = new TkoMenuPopup(this, parent);
        // A new popup starts 100 wide, the width it keeps when no caption is longer than one unit.
        popup_->resize(100, 0);
    } else if (popup_->parentWidget() != parent) {
        // The popup moves to the current window while keeping its flags, so it remains a popup
        // window.
        popup_->setParent(parent, popup_->windowFlags());
    }
    TkoMenuBox* box = popup_->box();

    // The rows follow the items: missing rows are added, surplus ones freed;
    // existing rows keep their height.
    while (box->Count() > Count()) box->removeLastRow();
    while (box->Count() < Count()) {
        // box->Count() is the index of the row about to be added; a fractional ItemHeight is
        // truncated, so 25.7 gives 25.
        const TkoMenuItemEx* item = items_[static_cast<std::size_t>(box->Count())].get();
        TkoMenuBoxItem* row = box->addRow();
        row->resize(row->width(), item->ItemHeight != 0 ? static_cast<int>(item->ItemHeight) : H);
    }
    for (int i = 0; i < Count(); ++i) {
        const TkoMenuItemEx* item = items_[static_cast<std::size_t>(i)].get();
        TkoMenuBoxItem* row = box->ItemByIndex(i);
        row->setText(TranslateText(item->Caption));
        row->setItemID(item->ItemID());
        row->setIsExtender(item->hasSubItems());
        row->setIsSelected(false);
        row->setCursor(custom ? params.ItemCursor : QCursor());
        row->setVisible(true);
    }

    // The row of the shared selection id; a negative id matches none.
    int match = -1;
    int h = 0;
    for (int i = 0; i < box->Count(); ++i) {
        const TkoMenuBoxItem* row = box->ItemByIndex(i);
        h += row->height();
        // Only the first row whose id matches is taken: with id 802 stored, the row with ItemID
        // 802 becomes the item index.
        if (match < 0 && gSelectionId >= 0 && static_cast<std::int64_t>(row->ItemID()) == gSelectionId) match = i;
    }
    // Clearing to -1 first means the new index is always applied from a cleared state, whatever
    // the previous index was.
    box->setItemIndex(-1);
    box->setItemIndex(match);

    if (custom) h += params.BGMargins.top() + params.BGMargins.bottom();
    const QRect screen = screenRectOf(parent);
    // Example: three 40-pixel rows plus margins of 5 and 5 give 130, capped at the screen height.
    // CustomHeight and CustomWidth are read even when custom parameters are off.
    const int height = params.CustomHeight != 0 ? params.CustomHeight : std::min(h, screen.height());

    // The width follows the longest caption (UTF-16 units; the first of
    // equally long ones), measured in the rows' font.
    int width = popup_->width();
    // Seeding with one space means only a caption of two or more units changes the width: "Paste"
    // beats "Cut", giving its advance + 100, plus the side margins with custom parameters.
    QString longest = QStringLiteral(" ");
    for (int i = 0; i < box->Count(); ++i) {
        const QString text = box->ItemByIndex(i)->Text();
        if (text.size() > longest.size()) longest = text;
    }
    if (longest.size() > 1) {
        const QFont font = custom ? params.ItemFont : defaultFont_;
        width = QFontMetrics(font).horizontalAdvance(longest) + 100;
        if (custom) width += params.BGMargins.left() + params.BGMargins.right();
    }
    // An open level keeps its width so it does not change size under the pointer; CustomWidth
    // applies only while the popup is hidden.
    if (!popup_->isVisible()) {
        if (params.CustomWidth != 0) width = params.CustomWidth;
        popup_->resize(width, height);
    } else {
        popup_->resize(popup_->width(), height);
    }
    box->LayoutRows();
}

void TkoMenuItemsEx::placePopup(QWidget* target, TvgPlacement placement) {
    const QSize size = popup_->size();
    const QPoint origin = target->mapToGlobal(QPoint(0, 0));
    QPoint at;
    switch (placement) {
        case vgPlacementRightCenter:
            // Example: a 30-pixel target and a 120-pixel popup put the popup's top 45 pixels above
            // the target's top.
            at = QPoint(origin.x() + target->width(), origin.y() + (target->height() - size.height()) / 2);
            break;
        case vgPlacementRight:
            at = QPoint(origin.x() + target->width(), origin.y());
            break;
        case vgPlacementMouse: {
            // At the pointer, inside the window it is over: a level that would
            // reach past the window's right or bottom edge opens to the left
            // of or above the pointer, and stays within the window where the
            // window is large enough to hold it.
            at = QCursor::pos();
            const QRect window = target->window()->frameGeometry();
            // Example: with the window's right edge at 799 and the pointer at x 750, a 100-wide
            // popup would end at 850, so it opens at 650.
            if (at.x() + size.width() > window.right() + 1) at.setX(at.x() - size.width());
            if (at.y() + size.height() > window.bottom() + 1) at.setY(at.y() - size.height());
            if (size.width() <= window.width()) at.setX(std::clamp(at.x(), window.left(), window.right() + 1 - size.width()));
            if (size.height() <= window.height()) at.setY(std::clamp(at.y(), window.top(), window.bottom() + 1 - size.height()));
            break;
        }
    }
    const QRect screen = screenRectOf(target);
    // No room on the right: the level opens on the left of the window that
    // holds its target (a sub-level on the left of its parent level).
    if (placement != vgPlacementMouse && origin.x() + target->width() + size.width() >= screen.right() + 1) {
        const QWidget* window = target->window();
        at.setX(window->frameGeometry().left() - size.width());
    }
    // Kept on the screen, the top-left corner winning when it is too small.
    at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
    at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height())));
    popup_->move(at);
}

// Depth first: every sub-level is closed before its parent level.
void TkoMenuItemsEx::CloseAllPopups() {
    for (const auto& item : items_)
        if (item->hasSubItems()) item->SubItems().CloseAllPopups();
    if (isOpen()) popup_->close();
}

void TkoMenuItemsEx::PopupClosed() {
    // Nothing is reported when there is no root or no handler.
    if (root_ != nullptr && root_->OnMenuClose) root_->OnMenuClose(this);
}

// --- the menu -------------------------------------------------------------------

TkoMenuEx::TkoMenuEx(QObject* owner) : QObject(owner), Items(this, nullptr) { gSelectionId = 0; }

TkoMenuEx::~TkoMenuEx() {
    // The levels close before the items go, without reporting to a menu that
    // is half gone.
    OnMenuClose = nullptr;
    Items.CloseAllPopups();
}

QWidget* TkoMenuEx::popupParent() const { return popupParent_.data(); }

std::int64_t TkoMenuEx::selectionId() { return gSelectionId; }

// Example: a custom ItemHeight of 12 gives 20 pixels.
int TkoMenuEx::rowHeight() const { return UseCustomMenuParams ? std::max(Parameters.ItemHeight, 20) : 40; }

void TkoMenuEx::ShowMainMenu(std::int64_t SelectedMenuID, QWidget* PlacementTarget, TvgPlacement Placement) {
    // Stored before the show, so BuildPopup of this level and of later sub-levels compares rows
    // against this id.
    gSelectionId = SelectedMenuID;
    showAt(PlacementTarget, Placement);
}

void TkoMenuEx::ShowMainMenu(QWidget* PlacementTarget, TvgPlacement Placement) {
    // A menu shown without an id marks no row, whatever another menu passed.
    gSelectionId = -1;
    showAt(PlacementTarget, Placement);
}

void TkoMenuEx::showAt(QWidget* target, TvgPlacement placement) {
    if (target == nullptr) return;
    // The popup window follows the target's window at each show; BuildPopup moves existing popups
    // to it.
    popupParent_ = target->window();
    Items.ShowPopup(target, placement);
}

void TkoMenuEx::collectOpenLevels(TkoMenuItemsEx& level, std::vector<TkoMenuItemsEx*>& out) const {
    // A closed level stops the walk, so its sub-levels are never listed; parents come before their
    // children.
    if (!level.isOpen()) return;
    out.push_back(&level);
    for (int i = 0; i < level.Count(); ++i) {
        TkoMenuItemEx* item = level.Items(i);
        if (item->hasSubItems()) collectOpenLevels(item->SubItems(), out);
    }
}

void TkoMenuEx::retranslate() {
    std::vector<TkoMenuItemsEx*> open;
    collectOpenLevels(Items, open);
    for (TkoMenuItemsEx* level : open) {
        TkoMenuBox* box = level->box();
        // Only rows that exist for both item and box are updated; closed levels get their
        // translation at their next BuildPopup.
        for (int i = 0; i < level->Count() && i < box->Count(); ++i)
            box->ItemByIndex(i)->setText(TranslateText(level->Items(i)->Caption));
    }
}

TkoMenuItemsEx* TkoMenuEx::openLevelAt(const QPoint& globalPos) const {
    std::vector<TkoMenuItemsEx*> open;
    // The walk only reads the levels; the cast matches the helper's non-const parameter.
    collectOpenLevels(const_cast<TkoMenuItemsEx&>(Items), open);
    // Walking from the end checks deeper levels first, so where popups overlap, the sub-level
    // wins.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if ((*it)->popup()->frameGeometry().contains(globalPos)) return *it;
    return nullptr;
}

}  // namespace px
