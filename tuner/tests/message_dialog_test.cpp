/*
 * Tests the modal message dialog, both through ShowMessageDialog and by building a
 * TFrmMessageDialog directly: the result each way of closing gives, the form's size, the placement
 * of its controls and its skin pictures, how it grows for long texts, where it is centred, and
 * translation of its texts. A test reaches a shown dialog in one of two ways: whenShown queues a
 * zero-delay timer that acts on the active modal widget, or setMessageDialogResponder installs a
 * function that gets the form and returns the answer in its place. The fixture points the image
 * base at the built skin, and its TearDown restores the application's skin folder and clears the
 * responder and the main window.
 */
#include "tuner/widgets/message_dialog.h"

#include "core/services/ko_language.h"
#include "core/services/ko_local_format.h"
#include "testing/sandbox.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/widgets/image_view.h"
#include "tuner/widgets/window_placement.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace px;

namespace {

// Acts on the message dialog once its modal loop runs.
void whenShown(std::function<void(QWidget* dialog)> act) {
    // A zero-delay timer fires only once an event loop runs, which here is the dialog's own modal
    // loop, so act sees the dialog already shown; if the active modal widget is not a
    // TFrmMessageDialog, act is skipped.
    QTimer::singleShot(0, [act] {
        if (auto* dialog = qobject_cast<TFrmMessageDialog*>(QApplication::activeModalWidget())) act(dialog);
    });
}

// The key goes straight to the dialog, not to whichever child has focus.
void press(QWidget* dialog, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &event);
}

// Looks up any descendant with that object name, such as "BTNOK".
QAbstractButton* button(QWidget* dialog, const char* name) {
    return dialog->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

// The text of the descendant label with that object name.
QString label(QWidget& dialog, const char* name) {
    return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

// The dialogs find their pictures in the built skin.
class MessageDialogTest : public ::testing::Test {
protected:
    // skinFolder of the sandbox's program directory, so the pictures of the built skin are found.
    void SetUp() override { ImageDataBase().SetImageBasePath(skinFolder(px::testing::programDir())); }
    // Undoes everything SetUp and the tests change, so that later tests start with the
    // application's own skin folder, no responder (an empty function) and no main window.
    void TearDown() override {
        ImageDataBase().SetImageBasePath(skinFolder(QCoreApplication::applicationDirPath()));
        setMessageDialogResponder({});
        setMainWindow(nullptr);
    }
};

}  // namespace

// Each case queues its action, then ShowMessageDialog blocks in the modal loop until that action
// ends the dialog: OK and Enter give 1, every other way gives 2.
TEST_F(MessageDialogTest, EveryWayOfClosingGivesOneOrTwo) {
    struct Case {
        const char* how;
        std::function<void(QWidget*)> act;
        int expected;
    };
    const Case cases[] = {
        {"OK", [](QWidget* d) { button(d, "BTNOK")->click(); }, 1},
        {"Enter", [](QWidget* d) { press(d, Qt::Key_Return); }, 1},
        {"CANCEL", [](QWidget* d) { button(d, "BTNCANCEL")->click(); }, 2},
        {"close button", [](QWidget* d) { button(d, "BTNCLOSE")->click(); }, 2},
        {"Escape", [](QWidget* d) { press(d, Qt::Key_Escape); }, 2},
        {"window closed", [](QWidget* d) { d->close(); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        whenShown(c.act);
        EXPECT_EQ(ShowMessageDialog(QStringLiteral("Warning"), QStringLiteral("Text"), QString()), c.expected);
    }
}

// Both cases expect 2 from the dialog open when the loop ends and 2 from one opened afterwards,
// without waiting for any input.
TEST_F(MessageDialogTest, TheApplicationEndingCancelsItAndADialogOpenedAfterwardsDoesNotWait) {
    // Once the application has ended its event loop, no event loop of the
    // process runs again, so each case runs in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* how;
        void (*end)();
    };
    // quit and exit(0) both end the application's event loop.
    const Case cases[] = {{"quit", [] { QCoreApplication::quit(); }}, {"exit", [] { QCoreApplication::exit(0); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Runs in the child process that EXPECT_EXIT starts, so ending the event loop there leaves
        // the test process's loop usable.
        const auto scenario = [&c] {
            int whileOpen = -1;
            int afterwards = -1;
            // Fires once QApplication::exec below starts; the first dialog's whenShown then ends
            // the application while that dialog is open.
            QTimer::singleShot(0, [&] {
                whenShown([&c](QWidget*) { c.end(); });
                whileOpen = ShowMessageDialog(QStringLiteral("Reset This Profile"), QStringLiteral("Sure?"), QString());
                // Should this one wait for the user after all, answer OK so
                // that the test fails rather than hangs.
                whenShown([](QWidget* d) { button(d, "BTNOK")->click(); });
                afterwards = ShowMessageDialog(QStringLiteral("Warning"), QStringLiteral("Late"), QString());
            });
            // Returns once quit or exit has ended the loop; the timer's body has run by then.
            QApplication::exec();
            // EXPECT_EXIT matches this stderr line against "results 2 2".
            std::fprintf(stderr, "results %d %d\n", whileOpen, afterwards);
            // Ends the child at once with code 0, without destructors or exit handlers.
            std::_Exit(0);
        };
        EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "results 2 2");
    }
}

// The form is 458 x 246, frameless and modal, with each named control at a fixed top-left point.
TEST_F(MessageDialogTest, FrameSizeAndPlacesOfTheControls) {
    TFrmMessageDialog dialog;
    EXPECT_EQ(dialog.size(), QSize(458, 246));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.isModal());
    struct Place {
        const char* name;
        QPoint topLeft;
    };
    for (const Place& p : {Place{"ImageBack", {5, 5}}, Place{"BTNCLOSE", {370, 10}}, Place{"LabelTitle", {50, 10}},
                           Place{"IMGWARNING", {34, 82}}, Place{"LabelText", {105, 100}},
                           Place{"LabelText1", {105, 150}}, Place{"BTNOK", {180, 205}},
                           Place{"BTNCANCEL", {286, 205}}}) {
        QWidget* w = dialog.findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->pos(), p.topLeft) << p.name;
    }
    // The background is inset by 5 on each side: 458 - 2 * 5 = 448 and 246 - 2 * 5 = 236.
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("ImageBack"))->size(), QSize(448, 236));
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("LabelTitle"))->width(), 458 - 100);
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("LabelText"))->wordWrap());
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("LabelText1"))->wordWrap());
}

// The background picture matches the background control's size, and each button has its normal,
// hot and down images.
TEST_F(MessageDialogTest, ThePicturesComeFromTheDialogFolderOfTheSkin) {
    TFrmMessageDialog dialog;
    EXPECT_EQ(dialog.findChild<ImageView*>(QStringLiteral("ImageBack"))->image().size(), QSize(448, 236));
    EXPECT_FALSE(dialog.findChild<ImageView*>(QStringLiteral("IMGWARNING"))->image().isNull());
    for (const char* name : {"BTNOK", "BTNCANCEL", "BTNCLOSE"}) {
        auto* b = dialog.findChild<ImageButton*>(QString::fromLatin1(name));
        EXPECT_FALSE(b->normalImage().isNull() || b->hotImage().isNull() || b->downImage().isNull()) << name;
    }
    // Looked up by file name; the stored path shows it came from the dialog folder of the 0409
    // skin images.
    const TkoImageData* back = ImageDataBase().FindImage(QStringLiteral("messagedialog.png"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->ImagePath.endsWith(QStringLiteral("/Images/0409/dialog/messagedialog.png")));
}

// The responder sees the form as ShowMessageDialog filled it, then sets a third line and compares
// LabelText1's geometry before and after.
TEST_F(MessageDialogTest, AnEmptyThirdLineStaysBlankAndTheLayoutDoesNotMove) {
    // Starts non-empty so the test fails if the responder never runs.
    QString third = QStringLiteral("unset");
    QRect withText;
    QRect withoutText;
    setMessageDialogResponder([&](TFrmMessageDialog& d) {
        third = label(d, "LabelText1");
        withoutText = d.findChild<QLabel*>(QStringLiteral("LabelText1"))->geometry();
        d.setTexts(QStringLiteral("T"), QStringLiteral("X"), QStringLiteral("A third line"));
        withText = d.findChild<QLabel*>(QStringLiteral("LabelText1"))->geometry();
        return 1;
    });
    EXPECT_EQ(ShowMessageDialog(QStringLiteral("Warning"), QStringLiteral("Text"), QString()), 1);
    EXPECT_TRUE(third.isEmpty());
    EXPECT_EQ(withText, withoutText);
}

// Texts longer than the form make it taller: the labels hold every line,
// the last one stays clear of the separator (191 pixels down in a form of
// 246), and OK and CANCEL move down with the bottom strip.
TEST_F(MessageDialogTest, LongTextsMakeItTallerAndEveryLineStaysInItsLabel) {
    // A long path without spaces; doubled, it cannot be wrapped at a space within the label's
    // width.
    const QString path = QStringLiteral("/home/someone/.local/share/px740/emulator/machine/devices/HID_VID_1209_PID_0001/descriptor");
    struct Case {
        const char* what;
        QString text;
        QString text1;
        bool grows;
    };
    const Case cases[] = {
        {"short", QStringLiteral("Text"), QStringLiteral("A third line"), false},
        {"three lines of detail", QStringLiteral("The macro file could not be written!"),
         QStringLiteral("Cannot create a file in \"/home/someone/Documents/Gaming Mouse Profiles/Profile1_Macros/\": Operation not permitted"),
         true},
        {"a path without spaces", QStringLiteral("Text"), path + path, true},
        {"a long text without detail", QString(QStringLiteral("word ")).repeated(60), QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFrmMessageDialog d;
        d.setTexts(QStringLiteral("Error"), c.text, c.text1);
        auto* text = d.findChild<QLabel*>(QStringLiteral("LabelText"));
        auto* text1 = d.findChild<QLabel*>(QStringLiteral("LabelText1"));
        // The extra height over the 246 of the plain form; the buttons and the background must
        // move and grow by exactly this much.
        const int grown = d.height() - 246;
        EXPECT_EQ(d.width(), 458);
        EXPECT_EQ(grown > 0, c.grows) << d.height();
        EXPECT_EQ(text->pos(), QPoint(105, 100));
        EXPECT_GE(text1->y(), 150);
        // The lines as the labels lay them out.
        const int textEnd = text->y() + text->heightForWidth(text->width());
        const int text1End = text1->y() + text1->heightForWidth(text1->width());
        EXPECT_LE(textEnd, text1->y()) << "the main text runs into the third line";
        // The separator sits at 191 + grown, and the last line of text, the main text when there
        // is no third line, must end at least 8 pixels above it.
        EXPECT_LE(c.text1.isEmpty() ? textEnd : text1End, 191 + grown - 8) << "rows of ground above the separator";
        EXPECT_EQ(button(&d, "BTNOK")->pos(), QPoint(180, 205 + grown));
        EXPECT_EQ(button(&d, "BTNCANCEL")->pos(), QPoint(286, 205 + grown));
        EXPECT_EQ(d.findChild<QWidget*>(QStringLiteral("ImageBack"))->geometry(), QRect(5, 5, 448, 236 + grown));
        // The labels are tall enough for the text they hold, at least as
        // tall as its lines packed most tightly.
        for (QLabel* label : {text, text1}) {
            if (label->text().isEmpty()) continue;
            // The label's real height must hold its text as word wrapping lays it out.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->objectName().toStdString();
            const QFontMetrics metrics(label->font());
            // TextWrapAnywhere breaks inside words, giving the packing a path without spaces gets;
            // the height of 100000 is only a bound that no text here reaches.
            const QRect packed = metrics.boundingRect(QRect(0, 0, label->width(), 100000),
                                                      Qt::AlignHCenter | Qt::TextWrapAnywhere, label->text());
            EXPECT_GE(label->height(), packed.height()) << label->objectName().toStdString();
        }
    }
}

// The responder returns 0, 2, 3 and -1 in turn, and ShowMessageDialog reports 2 for each.
TEST_F(MessageDialogTest, ACallerTestingOnlyForOneSeesCancelAndCloseAlike) {
    // Whatever else the dialog reports, it is 2.
    for (int answered : {0, 2, 3, -1}) {
        setMessageDialogResponder([answered](TFrmMessageDialog&) { return answered; });
        EXPECT_EQ(ShowMessageDialog(QStringLiteral("a"), QStringLiteral("b"), QString()), 2) << answered;
    }
}

// Without a main window the dialog's centre is the centre of the primary screen's available area;
// after setMainWindow it is the centre of that window's frame.
TEST_F(MessageDialogTest, ItIsCentredOnTheMainWindowOrOnTheScreenBeforeThereIsOne) {
    QPoint centre;
    whenShown([&](QWidget* d) {
        centre = d->geometry().center();
        d->close();
    });
    ShowMessageDialog(QStringLiteral("No Device Found!"), QStringLiteral("Please connect your mouse device!"), QString());
    EXPECT_EQ(centre, QGuiApplication::primaryScreen()->availableGeometry().center());

    // A window at (120, 80), 850 x 655, placed so that its centre differs from the screen's.
    QWidget main;
    main.setGeometry(120, 80, 850, 655);
    main.show();
    setMainWindow(&main);
    whenShown([&](QWidget* d) {
        centre = d->geometry().center();
        d->close();
    });
    ShowMessageDialog(QStringLiteral("Warning"), QStringLiteral("Text"), QString());
    EXPECT_EQ(centre, main.frameGeometry().center());
}

namespace {

// A language file with a Simplified Chinese table, selected for the test.
class TranslatedMessageDialogTest : public MessageDialogTest {
protected:
    // Writes a ko.local file in a fresh temporary folder whose 0409 table is empty and whose 0804
    // table maps English source texts to Chinese as "source=translation" lines, then loads it and
    // selects 0804.
    void SetUp() override {
        MessageDialogTest::SetUp();
        kolocal::Contents contents;
        contents.languages.append({QStringLiteral("0409"), QString()});
        contents.languages.append(
            {QStringLiteral("0804"),
             kolocal::joinLines({QStringLiteral("CANCEL=取 消"), QStringLiteral("OK=确定"),
                                 QStringLiteral("Please connect your mouse device!=请连接您的鼠标！"),
                                 QStringLiteral("Warning=警告")})});
        QByteArray bytes;
        ASSERT_TRUE(kolocal::encode(contents, bytes));
        const QString folder = px::testing::makeTempDir(QStringLiteral("lang"));
        QFile file(folder + QStringLiteral("/ko.local"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        language_ = std::make_unique<TkoLanguage>(nullptr, folder);
        language_->SetLang(QStringLiteral("0804"));
    }
    // The language object goes first, then resetCurrentTable so no translation table is left
    // current for later tests, then the base TearDown.
    void TearDown() override {
        language_.reset();
        TkoLanguage::resetCurrentTable();
        MessageDialogTest::TearDown();
    }

    std::unique_ptr<TkoLanguage> language_;
};

}  // namespace

// Title, main text and both button captions are translated; a text without a line in the table is
// shown as given.
TEST_F(TranslatedMessageDialogTest, TextsAreShownInTheCurrentLanguage) {
    QStringList shown;
    setMessageDialogResponder([&](TFrmMessageDialog& d) {
        shown = {label(d, "LabelTitle"), label(d, "LabelText"), label(d, "LabelText1"), button(&d, "BTNOK")->text(),
                 button(&d, "BTNCANCEL")->text()};
        return 2;
    });
    // English source texts, one without a line in the table.
    EXPECT_EQ(ShowMessageDialog(QStringLiteral("Warning"), QStringLiteral("Please connect your mouse device!"),
                                QStringLiteral("Not in the table")),
              2);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("警告"), QStringLiteral("请连接您的鼠标！"),
                                  QStringLiteral("Not in the table"), QStringLiteral("确定"), QStringLiteral("取 消")}));

    // A caller that translated already gets its text shown as it is.
    ShowMessageDialog(QStringLiteral("警告"), QStringLiteral("请连接您的鼠标！"), QString());
    // Texts already in Chinese match no source text in the table and are shown unchanged; the
    // responder from above still answers 2.
    EXPECT_EQ(shown.mid(0, 3), (QStringList{QStringLiteral("警告"), QStringLiteral("请连接您的鼠标！"), QString()}));
}
