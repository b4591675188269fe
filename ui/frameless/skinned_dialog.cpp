/*
 * Implements the frameless modal base dialog with a fixed size, a background inset by the margin
 * and a shared style sheet. Results are folded to 1 or 2, and reject() sends every cancel path to
 * 2. keyPressEvent can turn a bare Enter into accept() before QDialog's own key handling runs.
 */
#include "ui/frameless/skinned_dialog.h"

#include "assets/skin/skin_palette.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace px {

bool isEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

SkinnedDialog::SkinnedDialog(const QString& objectName, QSize size, int backMargin, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), backMargin_(backMargin) {
    setObjectName(objectName);
    setFixedSize(size);
    setModal(true);
}

// For example, a 200 x 120 form with margin 5 gives QRect(5, 5, 190, 110).
QRect SkinnedDialog::backArea() const { return rect().adjusted(backMargin_, backMargin_, -backMargin_, -backMargin_); }

void SkinnedDialog::setFormStyle(int titlePixels, const QString& ownRules, const QString& programSheet) {
    const skin::Palette& c = skin::palette();
    // Among equal selectors the later rule wins, so the shared rules override the program sheet
    // and ownRules override both.
    setStyleSheet(programSheet +
                  QStringLiteral("QLabel { background: transparent; color: %1; }"
                                 "QLabel#LabelTitle { font-size: %2px; font-weight: bold; }"
                                 "px--ImageButton { font-size: 13px; font-weight: bold; }")
                      .arg(c.text.name())
                      .arg(titlePixels) +
                  ownRules);
}

void SkinnedDialog::setBackground(QWidget* picture) {
    picture->setParent(this);
    picture->setObjectName(QStringLiteral("ImageBack"));
    picture->setGeometry(backArea());
    picture->lower();
}

QLabel* SkinnedDialog::addTitle(const QString& text, const QRect& area, Qt::Alignment alignment) {
    auto* title = new QLabel(text, this);
    title->setObjectName(QStringLiteral("LabelTitle"));
    title->setGeometry(area);
    title->setAlignment(alignment);
    return title;
}

int SkinnedDialog::runModal() {
    if (QCoreApplication::instance() == nullptr || QCoreApplication::closingDown()) return kResultCancel;
    // answer() folds any other done() code, such as 7, into 2.
    return answer(exec());
}

// Escape, closing the window and the application ending all come here.
void SkinnedDialog::reject() { done(kResultCancel); }

void SkinnedDialog::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is stripped so that keypad Enter counts as unmodified. Ctrl, Shift or
    // Alt still pass the key on to QDialog.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enterAnswersOK_ && modifiers == Qt::NoModifier && isEnterKey(event->key())) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SkinnedDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), skin::palette().deep);
    // The margin around the background picture, with the frame's line.
    if (backMargin_ > 0) {
        p.setPen(skin::palette().line);
        // A one-pixel pen outlines one pixel beyond the rectangle, so shrinking it by one keeps
        // the line on the outermost pixels.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace px
