#pragma once
// Moves a frameless window by its title band, as a title bar would: pressing
// the left button on the band (on the window itself or on a child that lets
// the press through, such as a label) hands the move to the window manager,
// which then follows the pointer as it does for its own title bars. Where no
// window manager can (none runs, or it does not offer it, or the platform
// has none), the window follows the pointer itself until the button is let
// go. The other buttons do not move the window.

#include <QObject>
#include <QPoint>

class QMouseEvent;
class QWidget;

namespace px {

class TitleBarDrag : public QObject {
    Q_OBJECT

public:
    // Watches the top-level `window`, whose top `bandHeight` rows are its
    // title band; the drag belongs to the window and goes with it.
    TitleBarDrag(QWidget* window, int bandHeight);

    // True while the window follows the pointer itself.
    bool following() const { return following_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool pressed(QMouseEvent* event);

    QWidget* window_;
    int bandHeight_;
    bool following_ = false;
    // Where the pointer holds the window, from the window's top left corner.
    QPoint grip_;
};

}  // namespace px
