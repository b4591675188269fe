#pragma once
// TkoMenuEx: Tuner's own popup menu, a tree of items shown level by level on
// borderless popup windows painted in the skin.
//
// Building a menu:
//     auto* menu = new TkoMenuEx(form);            // owned by the form
//     menu->UseCustomMenuParams = true;            // look from Parameters
//     menu->Parameters.ItemFont = ...;
//     TkoMenuItemEx* basic = menu->Items.Add();    // Name "Item1", ItemID 1
//     basic->Caption = "Basic";                    // translated at each show
//     basic->SubItems.Add()->Caption = "Cut";      // ItemID 101
//     menu->OnItemsClick = [](TkoMenuItemEx* item, const QString& name, quint32 id, void*, int) { ... };
//     menu->ShowMainMenu(selectedId, button, vgPlacementRightCenter);
//
// Item ids: top-level item n has id n; the n-th item under id p has id
// p * 100 + n (so 8 -> 801..., 11 -> 1101...). n is the smallest number whose
// name "Item<n>" is free in that collection (compared without case), so a
// cleared collection numbers from 1 again and a removed item's number is
// reused. An id beyond 32 unsigned bits throws std::range_error from Add().
//
// Behaviour: moving the pointer onto a row with sub-items opens the next
// level beside that row (on the left when there is no room on the right);
// releasing a button over a row without sub-items closes every level, and
// when the left button was pressed on that same row the item is chosen: its
// OnClick, else the menu's OnItemsClick, runs after every level has closed.
// A press outside every level closes them all; Escape (or Left) closes the
// level that has the keyboard; Up/Down move, Right/Enter/Space open or choose.
//
// The selection id is shared by every menu of the program. ShowMainMenu with
// an id stores it, and the row of any level whose ItemID equals it shows the
// pressed highlight and, with MenuShowSelectedCheckMark, the check mark. A
// menu shown without an id (or with a negative one) marks no row.
//
// Main thread only. Events run synchronously inside the mouse or key handling.

#include "ui/language/self_translating.h"

#include <QBrush>
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QMargins>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace px {

class TkoMenuEx;
class TkoMenuItemEx;
class TkoMenuItemsEx;
class TkoMenuBox;
class TkoMenuBoxItem;
class TkoMenuPopup;

// Where a level opens relative to its target.
enum TvgPlacement {
    vgPlacementRight,        // right of the target, tops aligned (sub-levels)
    vgPlacementRightCenter,  // right of the target, centred on it vertically
    vgPlacementMouse,        // at the pointer
};

// An item of any level was chosen and has no OnClick of its own.
// ABufferPointer is always null, ASize always 0.
using TkoMenuItemsExEvent =
    std::function<void(TkoMenuItemEx* Sender, const QString& AMenuItemName, quint32 AMenuItemID, void* ABufferPointer, int ASize)>;
// This item was chosen.
using TkoMenuItemExEvent = std::function<void(TkoMenuItemEx* Sender, void* ABufferPointer, int ASize)>;
// The popup of one level has closed; Sender is that level's collection.
using TkoMenuCloseEvent = std::function<void(TkoMenuItemsEx* Sender)>;

// The look of every level of a menu with UseCustomMenuParams. A brush with
// Qt::NoBrush leaves the skin's own fill for BGFill and the three row
// highlights; the check, arrow and text fills always replace the skin's.
struct TMenuParams {
    QBrush BGFill{QColor(0, 0, 0)};
    QPixmap BGImage;                  // drawn over the background when larger than 1 pixel
    QMargins BGMargins{0, 0, 0, 0};   // inner margins, added to the popup size
    QMargins MenuTextPadding{3, 1, 3, 1};
    QString BGResource;               // non-empty: the box draws its alternate ground
    QBrush ItemNormalFill{QColor(0, 0, 0)};
    QBrush ItemOverFill{QColor(0, 0, 0)};
    QBrush ItemDownFill{QColor(0, 0, 0)};
    QBrush ItemCheckFill{QColor(0, 0, 0)};
    QBrush ItemExtenderFill{QColor(0, 0, 0)};
    QBrush ItemFontFill{QColor(0, 0, 0)};
    QFont ItemFont = defaultItemFont();
    int ItemHeight = 30;              // below 20 counts as 20
    bool ItemShowCheck = true;        // the row's check box frame is drawn
    QCursor ItemCursor;
    QPixmap ItemCheckImage;           // used for the check mark when larger than 1 pixel
    bool MenuShowSelectedCheckMark = true;
    int CustomWidth = 0;              // not 0: the popup width
    int CustomHeight = 0;             // not 0: the popup height

    static QFont defaultItemFont();
    // True for a picture that counts (width x height above 1).
    static bool usable(const QPixmap& image) { return static_cast<qint64>(image.width()) * image.height() > 1; }
};

// One level of a menu: the top level (owned by the menu) or the sub-items of
// an item. Owns its items; its popup, box and rows are made at its first show
// and kept for later shows.
class TkoMenuItemsEx {
public:
    TkoMenuItemsEx(const TkoMenuItemsEx&) = delete;
    TkoMenuItemsEx& operator=(const TkoMenuItemsEx&) = delete;
    ~TkoMenuItemsEx();

    // Appends an item with the next free name and its id (see the file
    // comment); throws std::range_error when the id would not fit 32 bits.
    TkoMenuItemEx* Add();
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    TkoMenuItemEx* Items(int index) const;
    bool isEmpty() const { return items_.empty(); }

    TkoMenuEx* rootMenu() const { return root_; }
    // The item these are the sub-items of; null for the top level.
    TkoMenuItemEx* ownerItem() const { return ownerItem_; }

    // Opens this level at Target (see TvgPlacement); closes it instead when
    // it is open already.
    void ShowPopup(QWidget* Target, TvgPlacement Placement);
    // Closes the open levels below this one, then this one.
    void CloseAllPopups();
    bool isOpen() const;

    // Made at the first show; null before.
    TkoMenuPopup* popup() const;
    TkoMenuBox* box() const;

    // The font and fill of rows when the menu has no custom parameters.
    QFont defaultFont() const { return defaultFont_; }
    QBrush defaultFontFill() const { return defaultFontFill_; }

private:
    friend class TkoMenuEx;
    friend class TkoMenuItemEx;
    friend class TkoMenuPopup;
    TkoMenuItemsEx(TkoMenuEx* root, TkoMenuItemEx* ownerItem);

    void BuildPopup();
    void placePopup(QWidget* target, TvgPlacement placement);
    void PopupClosed();

    TkoMenuEx* root_;
    TkoMenuItemEx* ownerItem_;
    std::vector<std::unique_ptr<TkoMenuItemEx>> items_;
    QFont defaultFont_;
    QBrush defaultFontFill_{QColor(0, 0, 0)};
    QPointer<TkoMenuPopup> popup_;
};

class TkoMenuItemEx {
public:
    TkoMenuItemEx(const TkoMenuItemEx&) = delete;
    TkoMenuItemEx& operator=(const TkoMenuItemEx&) = delete;
    ~TkoMenuItemEx();

    QString Name;                 // "Item<n>", given when added
    QString Caption;              // English; shown through the current language
    double ItemHeight = 0;        // 0: the level's row height
    TkoMenuItemExEvent OnClick;   // called in place of the menu's OnItemsClick

    quint32 ItemID() const { return itemId_; }
    TkoMenuItemsEx& SubItems() { return *subItems_; }
    const TkoMenuItemsEx& SubItems() const { return *subItems_; }
    bool hasSubItems() const { return !subItems_->isEmpty(); }
    TkoMenuItemsEx& collection() const { return *collection_; }
    TkoMenuEx* rootMenu() const { return collection_->rootMenu(); }

    // Reports the item as chosen (OnClick, else the menu's OnItemsClick).
    void Choose();

private:
    friend class TkoMenuItemsEx;
    TkoMenuItemEx(TkoMenuItemsEx* collection, QString name, quint32 id);

    TkoMenuItemsEx* collection_;
    quint32 itemId_;
    std::unique_ptr<TkoMenuItemsEx> subItems_;
};

// The menu translates its own rows (SelfTranslating): the walk of its
// window's texts leaves it alone.
class TkoMenuEx : public QObject, public SelfTranslating {
    Q_OBJECT

public:
    // Resets the shared selection id to 0.
    explicit TkoMenuEx(QObject* owner = nullptr);
    ~TkoMenuEx() override;

    TkoMenuItemsEx Items;
    TMenuParams Parameters;
    bool UseCustomMenuParams = false;
    TkoMenuItemsExEvent OnItemsClick;
    TkoMenuCloseEvent OnMenuClose;

    // Stores SelectedMenuID as the shared selection id, then opens the top
    // level at PlacementTarget.
    void ShowMainMenu(std::int64_t SelectedMenuID, QWidget* PlacementTarget, TvgPlacement Placement);
    // Opens the top level with no row marked.
    void ShowMainMenu(QWidget* PlacementTarget, TvgPlacement Placement);
    // Closes every open level.
    void CloseMenu() { Items.CloseAllPopups(); }
    bool isOpen() const { return Items.isOpen(); }

    // Rows show their item's caption in the language current when the level
    // opens; a language change while levels are open shows theirs in the new
    // language at once.
    void retranslate() override;

    // The window the levels' popups belong to (that of the last target).
    QWidget* popupParent() const;

    static std::int64_t selectionId();

    // The row height of every level: ItemHeight (at least 20) with custom
    // parameters, 40 without.
    int rowHeight() const;
    // The open level that contains a point of the screen, the deepest first;
    // null when the point lies outside every open level.
    TkoMenuItemsEx* openLevelAt(const QPoint& globalPos) const;

private:
    friend class TkoMenuItemsEx;
    friend class TkoMenuPopup;
    void showAt(QWidget* target, TvgPlacement placement);
    void collectOpenLevels(TkoMenuItemsEx& level, std::vector<TkoMenuItemsEx*>& out) const;

    QPointer<QWidget> popupParent_;
    // The box that holds the pressed button, and the box last under the
    // pointer (it is told when the pointer leaves it).
    QPointer<TkoMenuBox> captureBox_;
    QPointer<TkoMenuBox> pointerBox_;
};

}  // namespace px
