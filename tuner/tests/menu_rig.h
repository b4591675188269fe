#pragma once
// What the tests of the popup menu share: a window with a control to open
// menus at, a menu with a sub-level, and the pointer and keys as the popup
// windows receive them (sent to the popup that has the mouse, with screen
// positions).

#include "tuner/menu/ko_menu_box.h"
#include "tuner/menu/ko_menu_ex.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <memory>
#include <vector>

namespace px::testing {

struct MenuRig {
    std::unique_ptr<QWidget> window{new QWidget};
    QPushButton* target = nullptr;
    TkoMenuEx* menu = nullptr;
    std::vector<quint32> chosen;
    std::vector<TkoMenuItemsEx*> closedLevels;

    // A window at (100, 100) with a 112 x 30 control; a menu of `captions`
    // with custom parameters (rows 30, margins 4) whose second item gets the
    // sub-items `sub`.
    explicit MenuRig(const QStringList& captions = {QStringLiteral("Click"), QStringLiteral("Basic"), QStringLiteral("Disable")},
                     const QStringList& sub = {QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste")}) {
        window->setGeometry(100, 100, 400, 300);
        target = new QPushButton(QStringLiteral("3.Default"), window.get());
        target->setGeometry(10, 10, 112, 30);
        window->show();
        menu = new TkoMenuEx(window.get());
        menu->UseCustomMenuParams = true;
        menu->Parameters.BGMargins = QMargins(4, 4, 4, 4);
        menu->Parameters.ItemFontFill = QBrush(Qt::white);
        for (const QString& c : captions) menu->Items.Add()->Caption = c;
        if (menu->Items.Count() > 1)
            for (const QString& c : sub) menu->Items.Items(1)->SubItems().Add()->Caption = c;
        menu->OnItemsClick = [this](TkoMenuItemEx*, const QString&, quint32 id, void*, int) { chosen.push_back(id); };
        menu->OnMenuClose = [this](TkoMenuItemsEx* level) { closedLevels.push_back(level); };
    }
    ~MenuRig() {
        menu->CloseMenu();
        QCoreApplication::processEvents();
    }

    void show(std::int64_t selected = 0) { menu->ShowMainMenu(selected, target, vgPlacementRightCenter); }

    static TkoMenuBox* box(TkoMenuItemsEx& level) { return level.box(); }
    TkoMenuItemsEx& top() { return menu->Items; }
    TkoMenuItemsEx& sub() { return menu->Items.Items(1)->SubItems(); }

    // The screen point of the middle of row `index` of an open level.
    static QPoint rowPoint(TkoMenuItemsEx& level, int index) {
        TkoMenuBoxItem* row = level.box()->ItemByIndex(index);
        return row->mapToGlobal(row->rect().center());
    }

    // A mouse event as the popup that has the mouse gets it.
    static void mouse(QEvent::Type type, const QPoint& global, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) return;
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons();
        QMouseEvent e(type, QPointF(popup->mapFromGlobal(global)), QPointF(global), button == Qt::NoButton ? Qt::NoButton : button,
                      held, Qt::NoModifier);
        QApplication::sendEvent(popup, &e);
    }
    static void moveTo(const QPoint& global) { mouse(QEvent::MouseMove, global, Qt::NoButton); }
    static void click(const QPoint& global, Qt::MouseButton button = Qt::LeftButton) {
        moveTo(global);
        mouse(QEvent::MouseButtonPress, global, button);
        mouse(QEvent::MouseButtonRelease, global, button);
    }
    static void key(int k) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) return;
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(popup, &e);
    }
};

}  // namespace px::testing
