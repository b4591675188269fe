#include "tuner/widgets/message_dialog.h"

#include "assets/skin/skin_layout.h"
#include "assets/skin/skin_palette.h"
#include "core/services/ko_language.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/widgets/image_view.h"
#include "tuner/widgets/window_placement.h"
#include "ui/frameless/text_lines.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace px {

namespace {

// Every text of the dialog goes through the current language here.
QString shown(const QString& text) { return TranslateText(text); }

// The rules of this form beside those every skinned dialog shares.
QString ownStyle() {
    const skin::Palette& c = skin::palette();
    return QStringLiteral(
               "QLabel#LabelText { font-size: 14px; }"
               "QLabel#LabelText1 { font-size: 12px; color: %1; }")
        .arg(c.textDim.name());
}

// Where the texts and buttons sit while the texts fit the form as it is.
constexpr int kTextLeft = 105;
constexpr int kTextWidth = 320;
constexpr int kTextTop = 100;
constexpr int kTextHeight = 48;
constexpr int kText1Top = 150;
constexpr int kText1Height = 40;
constexpr int kButtonTop = 205;
constexpr int kBackMargin = 5;
// The separator of the background above the buttons, and the rows of bare
// ground kept between it and the last line of text.
constexpr int kSeparatorRow = kBackMargin + skin::message_back::kHeight - skin::message_back::kSeparatorFromBottom;
constexpr int kClearAboveSeparator = 8;
constexpr int kLineGap = 4;  // between the main text and a third line pushed down by it

// A text label whose lines break between words and, where one word is wider
// than the line (a long path), within the word: every character is shown
// (see ui/frameless/text_lines.h for where the lines break).
class WrappedLabel : public QLabel {
public:
    explicit WrappedLabel(QWidget* parent) : QLabel(parent) {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
    }

    // The height its text takes at `width`, in the label's own font.
    int textHeight(int width) {
        ensurePolished();
        return heightForWidth(width);
    }
    int heightForWidth(int width) const override {
        return static_cast<int>(std::ceil(layOut(width, [](const QTextLayout&, qreal) {})));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        layOut(width(), [&p](const QTextLayout& line, qreal y) { line.draw(&p, QPointF(0, y)); });
    }

private:
    // Measured as the lines below are drawn.
    qreal drawnWidth(const QString& piece) const {
        QTextLayout layout(piece, font());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        return line.isValid() ? line.naturalTextWidth() : 0;
    }

    // The breaks are chosen by breakIntoLines; each line is a layout of its
    // own, aligned in the label's width, handed to `use` with its top.
    // Returns the height of all of them.
    template <typename Use>
    qreal layOut(int width, Use use) const {
        // A glyph's ink may reach a pixel past its advance: a line as wide
        // as the label would lose the edges of its first and last letters.
        constexpr qreal kInkSlack = 2;
        const QStringList lines =
            breakIntoLines(text(), width - kInkSlack, [this](const QString& piece) { return drawnWidth(piece); });
        QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::NoWrap);
        qreal y = 0;
        for (QString piece : lines) {
            while (!piece.isEmpty() && piece.back().isSpace()) piece.chop(1);
            QTextLayout layout(piece, font());
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            if (line.isValid()) {
                line.setLeadingIncluded(true);
                line.setLineWidth(width);
            }
            layout.endLayout();
            if (!line.isValid()) continue;
            use(layout, y);
            y += line.height();
        }
        return y;
    }
};

}  // namespace

TFrmMessageDialog::TFrmMessageDialog(QWidget* parent)
    : SkinnedDialog(QStringLiteral("FrmMessageDialog"), QSize(kWidth, kHeight), kBackMargin, parent) {
    setFormStyle(16, ownStyle());
    setEnterAnswersOK(true);

    ImageBack = new ImageView(this);
    // A form grown for a long text keeps its title band and bottom strip.
    ImageBack->setFixedRows(skin::message_back::kStretchTop, skin::message_back::kStretchBottom);
    setBackground(ImageBack);

    LabelTitle = addTitle(QString(), QRect(50, 10, kWidth - 100, 34));

    BTNCLOSE = new ImageButton(this);
    BTNCLOSE->setObjectName(QStringLiteral("BTNCLOSE"));
    BTNCLOSE->setGeometry(370, 10, 26, 26);
    BTNCLOSE->setFocusPolicy(Qt::NoFocus);  // a title-bar button, as on a window frame
    BTNCLOSE->setSymbol(QStringLiteral("\u00D7"));

    IMGWARNING = new ImageView(this);
    IMGWARNING->setObjectName(QStringLiteral("IMGWARNING"));
    IMGWARNING->setGeometry(34, 82, 56, 56);

    LabelText = new WrappedLabel(this);
    LabelText->setObjectName(QStringLiteral("LabelText"));
    LabelText->setGeometry(kTextLeft, kTextTop, kTextWidth, kTextHeight);
    LabelText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    LabelText1 = new WrappedLabel(this);
    LabelText1->setObjectName(QStringLiteral("LabelText1"));
    LabelText1->setGeometry(kTextLeft, kText1Top, kTextWidth, kText1Height);
    LabelText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    BTNOK = new ImageButton(this);
    BTNOK->setObjectName(QStringLiteral("BTNOK"));
    BTNOK->setGeometry(180, kButtonTop, 92, 30);
    BTNOK->setText(shown(QStringLiteral("OK")));

    BTNCANCEL = new ImageButton(this);
    BTNCANCEL->setObjectName(QStringLiteral("BTNCANCEL"));
    BTNCANCEL->setGeometry(286, kButtonTop, 92, 30);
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
    fitTexts();
}

// The texts keep their places while they fit. A main text of more lines
// pushes the third line down; texts that reach the separator make the form
// taller, and the separator and the buttons move down with its bottom.
void TFrmMessageDialog::fitTexts() {
    const int textHeight = static_cast<WrappedLabel*>(LabelText)->textHeight(kTextWidth);
    LabelText->setGeometry(kTextLeft, kTextTop, kTextWidth, std::max(kTextHeight, textHeight));
    const int text1Top = std::max(kText1Top, kTextTop + textHeight + kLineGap);
    const int text1Height = static_cast<WrappedLabel*>(LabelText1)->textHeight(kTextWidth);
    LabelText1->setGeometry(kTextLeft, text1Top, kTextWidth, std::max(kText1Height, text1Height));
    const int textsBottom = text1Height > 0 ? text1Top + text1Height : kTextTop + textHeight;

    int grow = std::max(0, textsBottom + kClearAboveSeparator - kSeparatorRow);
    if (const QScreen* s = screen()) grow = std::min(grow, std::max(0, s->availableGeometry().height() - kHeight));
    setFixedSize(kWidth, kHeight + grow);
    ImageBack->setGeometry(backArea());
    BTNOK->move(BTNOK->x(), kButtonTop + grow);
    BTNCANCEL->move(BTNCANCEL->x(), kButtonTop + grow);
}

int ShowMessageDialog(const QString& Title, const QString& Text, const QString& Text1) {
    if (QCoreApplication::instance() == nullptr || QCoreApplication::closingDown())
        return TFrmMessageDialog::kResultCancel;
    TFrmMessageDialog form;
    form.setTexts(Title, Text, Text1);
    if (const MessageDialogResponder& responder = MessageDialogResponders::current()) return SkinnedDialog::answer(responder(form));
    centreOnMainWindow(&form);
    return form.runModal();
}

}  // namespace px
