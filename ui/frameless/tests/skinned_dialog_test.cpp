// The skinned dialog's frame as a user meets it: which keys answer it, what
// its margin looks like, where its background lies and how it is styled.
#include "ui/frameless/skinned_dialog.h"

#include "assets/skin/skin_palette.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <functional>

namespace px {
namespace {

// A key pressed and let go, as the keyboard sends it to the form.
void typeKey(QWidget* form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(form, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(form, &release);
}

class Form : public SkinnedDialog {
public:
    explicit Form(int margin = 5) : SkinnedDialog(QStringLiteral("Form"), QSize(200, 120), margin) {}
    using SkinnedDialog::addTitle;
    using SkinnedDialog::setBackground;
    using SkinnedDialog::setEnterAnswersOK;
    using SkinnedDialog::setFormStyle;
};

TEST(SkinnedDialog, IsABorderlessModalWindowOfItsSize) {
    Form form;
    EXPECT_EQ(form.objectName(), QStringLiteral("Form"));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.isModal());
    EXPECT_EQ(form.minimumSize(), QSize(200, 120));
    EXPECT_EQ(form.maximumSize(), QSize(200, 120));
    EXPECT_EQ(form.backArea(), QRect(5, 5, 190, 110));
}

// Enter answers OK only in a form that asks for it, and only on its own;
// Escape cancels every form.
TEST(SkinnedDialog, EnterAnswersOKWhereTheFormAsksForItAndEscapeCancels) {
    struct Case {
        bool answers;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int result;  // 0: still open
    };
    for (const Case c : {Case{true, Qt::Key_Return, Qt::NoModifier, SkinnedDialog::kResultOK},
                         Case{true, Qt::Key_Enter, Qt::KeypadModifier, SkinnedDialog::kResultOK},
                         Case{true, Qt::Key_Return, Qt::ControlModifier, 0},
                         Case{true, Qt::Key_Return, Qt::ShiftModifier, 0},
                         Case{true, Qt::Key_Escape, Qt::NoModifier, SkinnedDialog::kResultCancel},
                         Case{false, Qt::Key_Return, Qt::NoModifier, 0},
                         Case{false, Qt::Key_Enter, Qt::KeypadModifier, 0},
                         Case{false, Qt::Key_Escape, Qt::NoModifier, SkinnedDialog::kResultCancel}}) {
        SCOPED_TRACE(::testing::Message() << "answers " << c.answers << " key " << c.key << " modifiers " << c.modifiers);
        Form form;
        form.setEnterAnswersOK(c.answers);
        form.show();
        typeKey(&form, c.key, c.modifiers);
        EXPECT_EQ(form.isVisible(), c.result == 0);
        if (c.result != 0) {
            EXPECT_EQ(form.result(), c.result);
        }
    }
}

// The modal loop gives 1 or 2, whichever way the form was left.
TEST(SkinnedDialog, RunModalGivesOneOrTwo) {
    struct Case {
        const char* how;
        std::function<void(Form&)> leave;
        int result;
    };
    for (const Case& c : {Case{"Enter", [](Form& f) { typeKey(&f, Qt::Key_Return); }, SkinnedDialog::kResultOK},
                          Case{"Escape", [](Form& f) { typeKey(&f, Qt::Key_Escape); }, SkinnedDialog::kResultCancel},
                          Case{"closed", [](Form& f) { f.close(); }, SkinnedDialog::kResultCancel},
                          Case{"another result", [](Form& f) { f.done(7); }, SkinnedDialog::kResultCancel}}) {
        SCOPED_TRACE(c.how);
        Form form;
        form.setEnterAnswersOK(true);
        QTimer::singleShot(0, &form, [&] { c.leave(form); });
        EXPECT_EQ(form.runModal(), c.result);
    }
}

// A form with a margin shows the skin's ground inside a one-pixel frame of
// the skin's line; one without shows its ground up to the edge.
TEST(SkinnedDialog, TheMarginIsGroundWithAFrameLine) {
    const skin::Palette& c = skin::palette();
    Form framed(5);
    const QImage withMargin = framed.grab().toImage();
    for (const QPoint edge : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 119), QPoint(199, 119), QPoint(100, 0), QPoint(0, 60)})
        EXPECT_EQ(withMargin.pixelColor(edge), c.line) << edge.x() << "," << edge.y();
    for (const QPoint inside : {QPoint(1, 1), QPoint(4, 4), QPoint(100, 60), QPoint(198, 118)})
        EXPECT_EQ(withMargin.pixelColor(inside), c.deep) << inside.x() << "," << inside.y();

    Form plain(0);
    const QImage withoutMargin = plain.grab().toImage();
    for (const QPoint p : {QPoint(0, 0), QPoint(199, 119), QPoint(100, 60)}) EXPECT_EQ(withoutMargin.pixelColor(p), c.deep);
}

// The background picture fills the form inside its margin, under every
// control, also one made before it.
TEST(SkinnedDialog, TheBackgroundLiesInsideTheMarginUnderTheControls) {
    Form form(5);
    auto* title = form.addTitle(QStringLiteral("Title"), QRect(20, 10, 160, 30));
    auto* picture = new QWidget(&form);
    picture->setAutoFillBackground(true);
    QPalette red = picture->palette();
    red.setColor(QPalette::Window, Qt::red);
    picture->setPalette(red);
    form.setBackground(picture);

    EXPECT_EQ(picture->objectName(), QStringLiteral("ImageBack"));
    EXPECT_EQ(picture->geometry(), QRect(5, 5, 190, 110));
    EXPECT_EQ(form.childAt(QPoint(100, 25)), title);
    EXPECT_EQ(form.childAt(QPoint(100, 80)), picture);
    const QImage shown = form.grab().toImage();
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(194, 114), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(4, 60), skin::palette().deep);
}

TEST(SkinnedDialog, TheTitleIsBoldAtItsSizeAndTheFormsOwnRulesComeLast) {
    Form form;
    QLabel* title = form.addTitle(QStringLiteral("Title"), QRect(20, 10, 160, 30), Qt::AlignLeft | Qt::AlignVCenter);
    auto* note = new QLabel(QStringLiteral("note"), &form);
    note->setObjectName(QStringLiteral("Note"));
    form.setFormStyle(21, QStringLiteral("QLabel#Note { font-size: 11px; }"),
                      QStringLiteral("QLabel#LabelTitle { font-size: 40px; } QLabel#Note { font-size: 30px; }"));
    title->ensurePolished();
    note->ensurePolished();
    EXPECT_EQ(title->objectName(), QStringLiteral("LabelTitle"));
    EXPECT_EQ(title->text(), QStringLiteral("Title"));
    EXPECT_EQ(title->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    // The shared rules come after the program's sheet, the form's own last.
    EXPECT_EQ(title->font().pixelSize(), 21);
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(note->font().pixelSize(), 11);
    EXPECT_EQ(note->palette().color(QPalette::WindowText), skin::palette().text);
}

}  // namespace
}  // namespace px
