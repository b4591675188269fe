#pragma once
// Nothing nests inside a device sequence. Apply, the switches, "Restore
// light" and the preview let the event loop run while they wait for the
// mouse, so that the window keeps painting; a click handled there would open
// a question, a menu or another sequence in the middle of the running one
// and hold the mouse's write session open until it is answered.
//
// While a sequence runs, this filter on the application swallows the user's
// input aimed at the window or at any window that belongs to it (its
// dialogs, menus and popups): mouse presses, releases and double-clicks,
// the wheel, keys, shortcuts, context menus and the window manager's close
// requests. Paint, expose, move and resize and every other event pass. The
// pointer shows the wait cursor for as long as the sequence runs. A window
// that opens while the sequence runs was opened by the sequence itself (its
// failure message): it takes input as usual.
//
// Every handler of the window and of the components attached to it is
// covered without doing anything; code that opens something on its own
// (from a timer or a message) asks TPX740CfgMain::deviceSequenceRunning()
// first.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QEvent;

namespace px {

class TDeviceSequenceGuard : public QObject {
    Q_OBJECT

public:
    // Guards `window` and what belongs to it while `running` answers true.
    TDeviceSequenceGuard(QWidget& window, std::function<bool()> running, QObject* parent = nullptr);
    ~TDeviceSequenceGuard() override;

    // Told by the sequences when one starts and ends: the wait cursor.
    void sequenceStarted();
    void sequenceEnded();

    // True for the events this guard holds off while a sequence runs.
    static bool isUserInput(const QEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether `widget` is the window or belongs to it, and not to a window
    // the running sequence opened itself.
    bool isGuarded(const QWidget* widget) const;

    QWidget& window_;
    std::function<bool()> running_;
    std::vector<QPointer<QWidget>> openedBySequence_;
    bool cursorSet_ = false;
};

}  // namespace px
