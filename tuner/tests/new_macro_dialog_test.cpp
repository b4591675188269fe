/*
 * Tests the dialog that names a new macro, run through ShowCreateMacro(name, folder). runDialog
 * queues a zero-delay action that works on the modal dialog once it shows and then cancels it if
 * it is still open, so every case ends. DialogStandIn collects the messages the dialog shows,
 * which the tests check by title and text. The cases cover the 892-byte empty macro file written
 * under the typed name, names refused because they cannot name a file, an empty name or cancel
 * writing nothing, a folder that cannot be created, and the release of the Enter that answered a
 * message.
 */
#include "tuner/dialogs/new_macro_dialog.h"

#include "core/records/macro_records.h"
#include "testing/sandbox.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <functional>

using namespace px;
using namespace px::testing;

namespace {

// Sent straight to the widget, so press and release reach it with no focus needed.
void sendKey(QWidget* to, QEvent::Type type, int key) {
    QKeyEvent event(type, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &event);
}

// Runs the dialog modally for `folder`; `act` works on it once it is shown
// and the dialog ends after it (a dialog still open is cancelled then).
int runDialog(const QString& folder, QString& name, const std::function<void(TFrmCreat&)>& act) {
    // Fires in the dialog's modal loop, after ShowCreateMacro has shown it.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<TFrmCreat*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        act(*dialog);
        // A further zero-delay timer, so done runs after act has returned and the modal loop can
        // end with the cancel result.
        if (dialog->isVisible()) QTimer::singleShot(0, dialog, [dialog] { dialog->done(TFrmCreat::kResultCancel); });
    });
    return ShowCreateMacro(name, folder);
}

void pressOK(TFrmCreat& d) { d.findChild<ImageButton*>(QStringLiteral("BTNOK"))->click(); }
// Press and release both go to the text box, matching a real key; the last test depends on the
// release arriving.
void pressEnter(TFrmCreat& d) {
    sendKey(d.textBox(), QEvent::KeyPress, Qt::Key_Return);
    sendKey(d.textBox(), QEvent::KeyRelease, Qt::Key_Return);
}

// An empty array for a missing file, so the size check fails instead of reading absent data.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class NewMacroDialog : public ::testing::Test {
protected:
    void SetUp() override { ImageDataBase().SetImageBasePath(skinFolder(programDir())); }
    // A fresh temporary profiles folder; Profile1_Macros inside it may not exist yet, as the
    // empty-name cases allow.
    QString folder = makeTempDir(QStringLiteral("profiles")) + QStringLiteral("/Profile1_Macros");
};

}  // namespace

TEST_F(NewMacroDialog, OKWritesTheEmptyMacroUnderItsName) {
    struct Case {
        const char* what;
        QString typed;
        std::function<void(TFrmCreat&)> confirm;
        QString path;
        QString kept;
    };
    // A trailing separator on the folder writes the same file; a 60-character name is kept as its
    // first 50.
    const Case cases[] = {
        {"OK", QStringLiteral("Fire"), pressOK, folder, QStringLiteral("Fire")},
        {"Enter, folder with its separator", QStringLiteral("Run"), pressEnter, folder + u'/', QStringLiteral("Run")},
        {"a name of 60 characters", QString(60, u'k'), pressOK, folder, QString(50, u'k')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogStandIn messages;
        QString name;
        const int result = runDialog(c.path, name, [&](TFrmCreat& d) {
            d.textBox()->setText(c.typed);
            c.confirm(d);
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(name, c.kept);
        EXPECT_TRUE(messages.shown.empty());
        const QByteArray bytes = fileBytes(folder + u'/' + c.kept + QStringLiteral(".macro"));
        // An empty macro record is 892 bytes, named with the kept name, version 259 and no
        // entries.
        ASSERT_EQ(bytes.size(), 892);
        const TMACROKEYINFO m = TMACROKEYINFO::fromBytes(std::span<const std::uint8_t, 892>(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), 892));
        EXPECT_EQ(m.view().szMacroName(), c.kept);
        EXPECT_EQ(m.view().version(), 259u);
        EXPECT_EQ(m.view().macroListCount(), 0);
    }
}

TEST_F(NewMacroDialog, NamesThatCannotNameAFileAreRefusedAndTheDialogStaysOpen) {
    // Names with path separators and the two dot names.
    for (const QString& bad : {QStringLiteral("a/b"), QStringLiteral("..\\up"), QStringLiteral(".."), QStringLiteral(".")}) {
        SCOPED_TRACE(bad.toStdString());
        DialogStandIn messages;
        QString name;
        bool openAfterOK = false, openAfterEnter = false;
        const int result = runDialog(folder, name, [&](TFrmCreat& d) {
            d.textBox()->setText(bad);
            pressOK(d);
            openAfterOK = d.isVisible();
            pressEnter(d);
            openAfterEnter = d.isVisible();
        });
        EXPECT_TRUE(openAfterOK);
        EXPECT_TRUE(openAfterEnter);
        EXPECT_EQ(result, 2);
        EXPECT_TRUE(name.isEmpty());
        // One message for OK and one for Enter, since the dialog stays open after each.
        ASSERT_EQ(messages.shown.size(), 2u);
        EXPECT_EQ(messages.shown[0].text, "This name cannot be used for a macro.");
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(folder + QStringLiteral("/..")).entryList({QStringLiteral("*.macro")}, QDir::Files).isEmpty());
    }
}

TEST_F(NewMacroDialog, AnEmptyNameOrCancelWritesNothing) {
    struct Case {
        const char* what;
        QString typed;
        std::function<void(TFrmCreat&)> act;
        int result;
    };
    // An empty name returns 1 on OK or Enter yet gives back no name and writes no file; CANCEL and
    // Escape return 2.
    const Case cases[] = {
        {"empty, OK", QString(), pressOK, 1},
        {"empty, Enter", QString(), pressEnter, 1},
        {"CANCEL", QStringLiteral("Fire"), [](TFrmCreat& d) { d.findChild<ImageButton*>(QStringLiteral("BTNCANCEL"))->click(); }, 2},
        {"Escape", QStringLiteral("Fire"), [](TFrmCreat& d) { sendKey(&d, QEvent::KeyPress, Qt::Key_Escape); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString name = QStringLiteral("stale");
        const int result = runDialog(folder, name, [&](TFrmCreat& d) {
            d.textBox()->setText(c.typed);
            c.act(d);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(name.isEmpty());
        EXPECT_FALSE(QDir(folder).exists() && !QDir(folder).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(NewMacroDialog, AFolderThatCannotBeMadeIsToldAndNoNameComesBack) {
    // Two levels below the folder, with the middle folder absent, so creating Profile1_Macros
    // fails.
    const QString noParent = folder + QStringLiteral("/missing/Profile1_Macros");
    struct Case {
        const char* what;
        std::function<void(TFrmCreat&)> confirm;
        bool staysOpen;
    };
    // OK closes all the same; Enter leaves the dialog open for another try.
    for (const Case& c : {Case{"OK", pressOK, false}, Case{"Enter", pressEnter, true}}) {
        SCOPED_TRACE(c.what);
        DialogStandIn messages;
        QString name;
        bool open = false;
        const int result = runDialog(noParent, name, [&](TFrmCreat& d) {
            d.textBox()->setText(QStringLiteral("Fire"));
            c.confirm(d);
            open = d.isVisible();
        });
        EXPECT_EQ(open, c.staysOpen);
        EXPECT_EQ(result, c.staysOpen ? 2 : 1);
        EXPECT_TRUE(name.isEmpty());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].title, "Error");
        EXPECT_EQ(messages.shown[0].text, "The macro file could not be written!");
        EXPECT_FALSE(messages.shown[0].text1.isEmpty());  // the system's reason
        // The dialog does not create the missing parent either.
        EXPECT_FALSE(QDir(noParent).exists());
    }
}

TEST_F(NewMacroDialog, TheEnterThatAnswersAMessageDoesNotRunOKAgain) {
    DialogStandIn messages;
    QString name;
    runDialog(folder, name, [&](TFrmCreat& d) {
        d.textBox()->setText(QStringLiteral("a/b"));
        pressEnter(d);
        // The message was answered with a press of Enter; its release reaches
        // the text box.
        sendKey(d.textBox(), QEvent::KeyRelease, Qt::Key_Return);
    });
    // Only the message for the first Enter is shown.
    EXPECT_EQ(messages.shown.size(), 1u);
}
