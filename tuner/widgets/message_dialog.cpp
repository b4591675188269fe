#include "tuner/widgets/message_dialog.h"

#include "assets/skin/skin_palette.h"
#include "core/services/ko_language.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/widgets/image_view.h"
#include "tuner/widgets/window_placement.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace px {

namespace {

MessageDialogResponder& responderSlot() {
    static MessageDialogResponder responder;
    return responder;
}

// Every text of the dialog goes through the current language here.
QString shown(const QString& text) { return TranslateText(text); }

int normalised(int result) {
    return result == TFrmMessageDialog::kResultOK ? TFrmMessageDialog::kResultOK : TFrmMessageDialog::kResultCancel;
}

QString formStyle() {
    const skin::Palette& c = skin::palette();
    return QStringLiteral(
               "QLabel { background: transparent; color: %1; }"
               "QLabel#LabelTitle { font-size: 16px; font-weight: bold; }"
               "QLabel#LabelText { font-size: 14px; }"
               "QLabel#LabelText1 { font-size: 12px; color: %2; }"
               "px--ImageButton { font-size: 13px; font-weight: bold; }")
        .arg(c.text.name(), c.textDim.name());
}

}  // namespace

TFrmMessageDialog::TFrmMessageDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FrmMessageDialog"));
    setFixedSize(kWidth, kHeight);
    setModal(true);
    setStyleSheet(formStyle());

    ImageBack = new ImageView(this);
    ImageBack->setObjectName(QStringLiteral("ImageBack"));
    ImageBack->setGeometry(5, 5, kWidth - 10, kHeight - 10);

    LabelTitle = new QLabel(this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setGeometry(50, 10, kWidth - 100, 34);
    LabelTitle->setAlignment(Qt::AlignCenter);

    BTNCLOSE = new ImageButton(this);
    BTNCLOSE->setObjectName(QStringLiteral("BTNCLOSE"));
    BTNCLOSE->setGeometry(370, 10, 26, 26);
    BTNCLOSE->setFocusPolicy(Qt::NoFocus);  // a title-bar button, as on a window frame
    BTNCLOSE->setSymbol(QStringLiteral("\u00D7"));

    IMGWARNING = new ImageView(this);
    IMGWARNING->setObjectName(QStringLiteral("IMGWARNING"));
    IMGWARNING->setGeometry(34, 82, 56, 56);

    LabelText = new QLabel(this);
    LabelText->setObjectName(QStringLiteral("LabelText"));
    LabelText->setGeometry(105, 100, 320, 48);
    LabelText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    LabelText->setWordWrap(true);

    LabelText1 = new QLabel(this);
    LabelText1->setObjectName(QStringLiteral("LabelText1"));
    LabelText1->setGeometry(105, 150, 320, 40);
    LabelText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    LabelText1->setWordWrap(true);

    BTNOK = new ImageButton(this);
    BTNOK->setObjectName(QStringLiteral("BTNOK"));
    BTNOK->setGeometry(180, 205, 92, 30);
    BTNOK->setText(shown(QStringLiteral("OK")));

    BTNCANCEL = new ImageButton(this);
    BTNCANCEL->setObjectName(QStringLiteral("BTNCANCEL"));
    BTNCANCEL->setGeometry(286, 205, 92, 30);
    BTNCANCEL->setText(shown(QStringLiteral("CANCEL")));

    BTNOK->setFocus();  // Space or Enter answers OK, Escape cancels

    connect(BTNOK, &QAbstractButton::clicked, this, [this] { done(kResultOK); });
    connect(BTNCANCEL, &QAbstractButton::clicked, this, [this] { done(kResultCancel); });
    connect(BTNCLOSE, &QAbstractButton::clicked, this, [this] { done(kResultCancel); });

    // Placeholders until the caller's texts arrive.
    setTexts(QStringLiteral("Title"), QStringLiteral("Text"), QString());
    FormCreate();
}

void TFrmMessageDialog::FormCreate() {
    TImageDataBase& cache = ImageDataBase();
    const QString dialog = QStringLiteral("dialog");
    ImageBack->assignImage(cache, dialog, QStringLiteral("messagedialog.png"));
    BTNCLOSE->assignImages(cache, dialog, QStringLiteral("close-1.png"), QStringLiteral("close-2.png"),
                           QStringLiteral("close-3.png"));
    IMGWARNING->assignImage(cache, dialog, QStringLiteral("warning-icon.png"));
    BTNOK->assignImages(cache, dialog, QStringLiteral("DLG-OK-1.png"), QStringLiteral("DLG-OK-2.png"),
                        QStringLiteral("DLG-OK-3.png"));
    BTNCANCEL->assignImages(cache, dialog, QStringLiteral("DLG-OK-1.png"), QStringLiteral("DLG-OK-2.png"),
                            QStringLiteral("DLG-OK-3.png"));
}

void TFrmMessageDialog::setTexts(const QString& Title, const QString& Text, const QString& Text1) {
    LabelTitle->setText(shown(Title));
    LabelText->setText(shown(Text));
    LabelText1->setText(shown(Text1));
}

void TFrmMessageDialog::accept() { done(kResultOK); }

// Escape, closing the window and the application ending all come here.
void TFrmMessageDialog::reject() { done(kResultCancel); }

void TFrmMessageDialog::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void TFrmMessageDialog::paintEvent(QPaintEvent*) {
    // The 5-pixel margin around the background picture.
    QPainter p(this);
    p.fillRect(rect(), skin::palette().deep);
    p.setPen(skin::palette().line);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

int ShowMessageDialog(const QString& Title, const QString& Text, const QString& Text1) {
    if (QCoreApplication::instance() == nullptr || QCoreApplication::closingDown())
        return TFrmMessageDialog::kResultCancel;
    TFrmMessageDialog form;
    form.setTexts(Title, Text, Text1);
    if (const MessageDialogResponder& responder = responderSlot()) return normalised(responder(form));
    centreOnMainWindow(&form);
    // An application that is ending ends the modal loop (or never lets it
    // start); the dialog then reports a cancel.
    return normalised(form.exec());
}

MessageDialogResponder setMessageDialogResponder(MessageDialogResponder responder) {
    MessageDialogResponder previous = std::move(responderSlot());
    responderSlot() = std::move(responder);
    return previous;
}

}  // namespace px
