#pragma once
// The frame every skinned dialog is built on: a borderless modal window of
// fixed size on the skin's ground. Its background picture lies `backMargin`
// pixels inside its edges; a dialog with such a margin shows it as ground
// with a thin border line around. It carries the style its labels and image
// buttons share, a title label, and answers 1 (OK) or 2 (CANCEL): Escape and
// closing the window any other way (the application ending) give 2.
//
// Where the pictures come from is the program's business: the dialog places
// the picture control it is given (see setBackground).

#include <QDialog>
#include <QString>

class QKeyEvent;
class QLabel;

namespace px {

// Return or the keypad's Enter.
bool isEnterKey(int key);

class SkinnedDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kResultOK = 1;
    static constexpr int kResultCancel = 2;

    SkinnedDialog(const QString& objectName, QSize size, int backMargin, QWidget* parent = nullptr);

    int backMargin() const { return backMargin_; }
    // Where the background picture lies: the form less its margin.
    QRect backArea() const;

    // 1 stays 1, anything else is 2.
    static int answer(int result) { return result == kResultOK ? kResultOK : kResultCancel; }

    // Runs the dialog modally where it was placed; 1 or 2. An application
    // that is ending ends the loop (or never lets it start): 2.
    int runModal();

    void reject() override;

protected:
    // The form's style: the program's own sheet first (may be empty), then
    // the rules every skinned dialog shares (labels on the ground in the
    // text colour, the title bold at `titlePixels`, the image buttons' text),
    // then the dialog's own rules.
    void setFormStyle(int titlePixels, const QString& ownRules, const QString& programSheet = QString());

    // Makes `picture` the form's background ("ImageBack"): a child lying
    // under every other control, on backArea(). A form that changes its
    // height calls it again, or places the picture itself.
    void setBackground(QWidget* picture);

    // The title label ("LabelTitle") with `text` as given, at `area`.
    QLabel* addTitle(const QString& text, const QRect& area, Qt::Alignment alignment = Qt::AlignCenter);

    // Whether Enter (without Ctrl, Shift or Alt) answers OK through
    // accept(). Off by default: in a form with lists and boxes Enter belongs
    // to them.
    void setEnterAnswersOK(bool answers) { enterAnswersOK_ = answers; }

    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int backMargin_;
    bool enterAnswersOK_ = false;
};

}  // namespace px
