#pragma once
// The widgets of one open level of a TkoMenuEx:
//   TkoMenuPopup    the borderless popup window of the level; it takes the
//                   mouse and the keys while the menu is open and hands them
//                   to the box of the level under the pointer;
//   TkoMenuBox      the list that fills it: the background, the highlights of
//                   the row under the pointer and of the pressed or selected
//                   row, and the menu's actions (hover opens a sub-level,
//                   release chooses);
//   TkoMenuBoxItem  one row: its text, sub-menu arrow and check mark.
//
// The skin supplies the look; a menu with custom parameters colours it from
// its TMenuParams (see ko_menu_ex.h).

#include "tuner/menu/ko_menu_ex.h"

#include <QRect>
#include <QWidget>

#include <vector>

namespace px {

class TkoMenuBoxItem : public QWidget {
    Q_OBJECT

public:
    explicit TkoMenuBoxItem(QWidget* parent = nullptr);

    QString Text() const { return text_; }
    void setText(const QString& text);
    bool IsSelected() const { return selected_; }
    void setIsSelected(bool value);
    bool IsExtender() const { return extender_; }
    void setIsExtender(bool value);
    quint32 ItemID() const { return itemId_; }
    void setItemID(quint32 id) { itemId_ = id; }

    // The nearest box among the row's parents.
    TkoMenuBox* OwnerBox() const;

    // What the row draws now (for the check-mark rules).
    bool checkMarkShown() const;       // the drawn mark
    bool checkImageShown() const;      // the mark is the menu's picture
    bool checkFrameShown() const;      // the check box frame

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TMenuParams* customParams() const;
    bool wantsCheckMark() const;

    QString text_;
    bool selected_ = false;
    bool extender_ = false;
    quint32 itemId_ = 0;
};

class TkoMenuBox : public QWidget {
    Q_OBJECT

public:
    enum class Highlight { None, Normal, Hover, Pressed };

    explicit TkoMenuBox(QWidget* parent = nullptr);

    void SetMenuItems(TkoMenuItemsEx* AkoMenuItemsEx);
    TkoMenuItemsEx* menuItems() const { return items_; }

    int ItemIndex() const { return itemIndex_; }
    void setItemIndex(int Value);
    bool ShowSelectedState = true;

    int Count() const { return static_cast<int>(rows_.size()); }
    TkoMenuBoxItem* Selected() const { return ItemByIndex(itemIndex_); }
    TkoMenuBoxItem* ItemByIndex(int Idx) const;
    // The first row whose area holds the point (box coordinates), or null.
    TkoMenuBoxItem* ItemByPoint(int X, int Y) const;
    int indexOf(const TkoMenuBoxItem* row) const;

    // Rows, made and freed by the menu.
    TkoMenuBoxItem* addRow();
    void removeLastRow();

    // Lays the rows out from the top of the content area.
    void LayoutRows();
    void UpdateHighlights();
    // The highlight a row shows now.
    Highlight highlightOf(const TkoMenuBoxItem* row) const;
    TkoMenuBoxItem* hoverRow() const { return hover_; }
    TkoMenuBoxItem* pressedRow() const { return pressed_; }

    // The mouse, in box coordinates.
    void pointerPressed(const QPoint& pos, Qt::MouseButton button);
    void pointerMoved(const QPoint& pos);
    void pointerReleased(const QPoint& pos, Qt::MouseButton button);
    void pointerLeft();
    // The keys of the level's window: move the hover row, open, choose.
    bool keyPressed(int key);
    // Scrolls the content by whole rows (wheel); positive is down.
    void scrollRows(int rows);
    int scrollOffset() const { return scroll_; }
    // The level closed: no row is under the pointer or pressed any more.
    void resetPointer();

    // The area the rows are laid out in (the box less its margins).
    QRect contentArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    const TMenuParams* customParams() const;
    void setScroll(int offset);
    void scrollIntoView(const TkoMenuBoxItem* row);
    void openSubLevelOf(TkoMenuBoxItem* row);
    void chooseRow(TkoMenuBoxItem* row);
    void hoverTo(TkoMenuBoxItem* row);
    QRect rowRect(const TkoMenuBoxItem* row) const;

    TkoMenuItemsEx* items_ = nullptr;
    QWidget* viewport_;
    QWidget* content_;
    std::vector<TkoMenuBoxItem*> rows_;
    int itemIndex_ = -1;
    TkoMenuBoxItem* hover_ = nullptr;
    TkoMenuBoxItem* pressed_ = nullptr;
    int scroll_ = 0;
    // The highlight rectangles (box coordinates) of the last update.
    QRect hoverRect_;
    QRect pressedRect_;
    std::vector<QRect> normalRects_;
};

// The popup window of one level.
class TkoMenuPopup : public QWidget {
    Q_OBJECT

public:
    TkoMenuPopup(TkoMenuItemsEx* level, QWidget* parent);

    TkoMenuItemsEx* level() const { return level_; }
    TkoMenuBox* box() const { return box_; }
    // Opens the window (a popup of the application: it takes the mouse and
    // the keys until it closes) for the control it was placed at.
    void open(QWidget* target);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The box that gets a mouse event at a point of the screen: the one that
    // holds the pressed button, else the one of the level under the point.
    TkoMenuBox* routeTo(const QPoint& globalPos) const;
    void enterBox(TkoMenuBox* box);

    TkoMenuItemsEx* level_;
    TkoMenuBox* box_;
    QPointer<QWidget> target_;
    bool open_ = false;
};

}  // namespace px
