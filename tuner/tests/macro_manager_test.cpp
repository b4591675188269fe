/*
 * Tests the macro manager window by driving it through ShowMacroManager with a responder in the
 * user's place, then checking what the window shows and what reaches the caller's list and the
 * macro folder. Each test builds a TMACROKEYINFOLIST with listOf and macroOf. show() installs a
 * callback that receives the live TFrmMacro, clicks its controls by object name or chooses
 * tools-menu items, and returns the window's result. Keys reach the window through the FakeKeyTrap
 * member with explicit timestamps, so recorded delays are exact numbers. DialogStandIn and
 * NewMacroStandIn answer message boxes and the new-macro dialog and record what they were shown.
 */
#include "tuner/dialogs/macro_manager.h"

#include "testing/sandbox.h"
#include "tuner/dialogs/new_macro_dialog.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/image_data_base.h"
#include "tuner/macro/macro_class.h"
#include "tuner/menu/ko_menu_box.h"
#include "tuner/menu/ko_menu_ex.h"
#include "tuner/tests/fake_key_trap.h"
#include "tuner/tests/macro_test_records.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QFocusEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSpinBox>

#include <functional>

using namespace px;
using namespace px::testing;

namespace {

// Key the recording tests hold down around another key; only its identity matters, since it is
// compared with the recorded actions.
constexpr std::uint32_t kCtrl = 0xA2;

// Looks up a descendant by object name; findChild searches recursively and only returns objects of
// type W. A missing control or one of another type records a failure naming the control and
// returns nullptr. ImageButton is the default because most controls the tests click are of that
// type.
template <class W = ImageButton>
W* child(QWidget& form, const char* name) {
    W* w = form.findChild<W*>(QString::fromLatin1(name));
    if (w == nullptr) ADD_FAILURE() << "no control " << name;
    return w;
}

// The list of macro names; its current row is the selected macro.
QListWidget* macroList(QWidget& f) { return child<QListWidget>(f, "ListBoxMacroList"); }
// The rows of the selected macro's actions.
QListWidget* actionList(QWidget& f) { return child<QListWidget>(f, "ListBoxMacroKey"); }

// Collects the display texts in row order so a whole list can be compared at once; key down and
// key up of A both read " A".
QStringList rowTexts(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Sends one KeyPress per character and no releases. The key code is the character's own code,
// which for digits matches Qt::Key_0 to Qt::Key_9.
void typeInto(QWidget* to, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, ch.unicode(), Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(to, &press);
    }
}

// Press, then release, of Return, so a handler on either event sees a complete keystroke.
void sendEnter(QWidget* to) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &event);
    }
}

// The new-macro dialog answers with this name and OK, writing its file.
class NewMacroStandIn {
public:
    // Each time the create dialog opens, the responder counts the opening, writes the current name
    // into the dialog's text box and presses its OK. Because it reads this->name when called, a
    // test can change the name between clicks. The lambda captures this, so the object must
    // outlive every opening of the dialog.
    explicit NewMacroStandIn(QString name) : name(std::move(name)) {
        previous_ = setCreateMacroResponder([this](TFrmCreat& d) {
            ++opened;
            d.textBox()->setText(this->name);
            d.BTNOKClick();
            return TFrmCreat::kResultOK;
        });
    }
    ~NewMacroStandIn() { setCreateMacroResponder(std::move(previous_)); }
    QString name;
    // Number of times the dialog was opened; a refused New must leave it unchanged.
    int opened = 0;

private:
    CreateMacroResponder previous_;
};

// Fixture shared by every test: an image path, a fake key trap and a fresh macro folder per test.
class MacroManager : public ::testing::Test {
protected:
    // Done before any window is built, so the image buttons created by ShowMacroManager use the
    // skin folder of the program directory.
    void SetUp() override { ImageDataBase().SetImageBasePath(skinFolder(programDir())); }
    // Responders capture references to a test's locals, so leaving one installed could let a later
    // ShowMacroManager call reach dead objects.
    void TearDown() override { setMacroManagerResponder({}); }

    // Runs ShowMacroManager with `act` in the user's place; `act` returns the
    // window's result.
    int show(TMACROKEYINFOLIST& list, int& index, const std::function<int(TFrmMacro&)>& act) {
        // The responder stays installed until TearDown or the next show().
        setMacroManagerResponder(act);
        // Always uses the fixture's folder; tests that need another folder call ShowMacroManager
        // directly.
        return ShowMacroManager(list, index, folder);
    }

    FakeKeyTrap keys;  // before any window: the windows' hooks load the stand-in
    // Only the temporary parent is created here. Profile1_Macros does not exist until something
    // writes into it, which lets the leave-without-OK tests check that nothing was written.
    QString folder = makeTempDir(QStringLiteral("profiles")) + QStringLiteral("/Profile1_Macros");
};

}  // namespace

// With macros, the window opens on row 0 and writes 0 back into index even though it is left with
// result 2; with none, index 4 comes back as -1.
TEST_F(MacroManager, OpensOnTheFirstMacroOrWithTheListsDisabledWhenThereIsNone) {
    TMACROKEYINFOLIST three = listOf({macroOf("a", {keyDown('A'), keyUp('A')}), macroOf("b"), macroOf("c")});
    int index = -1;
    show(three, index, [](TFrmMacro& f) {
        EXPECT_TRUE(macroList(f)->isEnabled());
        EXPECT_EQ(rowTexts(macroList(f)), QStringList({"a", "b", "c"}));
        EXPECT_EQ(macroList(f)->currentRow(), 0);
        // The first macro's two actions, key down A and key up A, give two rows with the same
        // text.
        EXPECT_EQ(rowTexts(actionList(f)), QStringList({" A", " A"}));
        EXPECT_TRUE(child(f, "BSBTNDELETEMACRO")->isEnabled());
        // 2 is the result these tests use to leave without OK; ShowMacroManager passes it back to
        // the caller.
        return 2;
    });
    EXPECT_EQ(index, 0);

    TMACROKEYINFOLIST none;
    index = 4;
    show(none, index, [](TFrmMacro& f) {
        EXPECT_FALSE(macroList(f)->isEnabled());
        EXPECT_EQ(actionList(f)->count(), 0);
        EXPECT_FALSE(child(f, "BSBTNDELETEMACRO")->isEnabled());
        // With no macro to record into, the start button does not stay checked and no recording
        // begins.
        child(f, "BtnMacroStart")->click();  // springs back
        EXPECT_FALSE(child(f, "BtnMacroStart")->isChecked());
        EXPECT_FALSE(f.recording());
        return 2;
    });
    EXPECT_EQ(index, -1);
}

// New appends and selects, a repeated name only selects the existing row, and a twenty-first macro
// is refused with a message.
TEST_F(MacroManager, NewCreatesSelectsAnExistingNameAndStopsAtTwenty) {
    TMACROKEYINFOLIST list = listOf({macroOf("a"), macroOf("b")});
    int index = 0;
    NewMacroStandIn dialog(QStringLiteral("Fire"));
    DialogStandIn messages;
    const int result = show(list, index, [&](TFrmMacro& f) {
        child(f, "BSBTNNEWMACRO")->click();
        // The new name is appended at the end and becomes the selected row.
        EXPECT_EQ(rowTexts(macroList(f)), QStringList({"a", "b", "Fire"}));
        EXPECT_EQ(macroList(f)->currentRow(), 2);
        // The same name again only selects it.
        dialog.name = QStringLiteral("a");
        child(f, "BSBTNNEWMACRO")->click();
        EXPECT_EQ(macroList(f)->count(), 3);
        EXPECT_EQ(macroList(f)->currentRow(), 0);
        // Up to twenty.
        for (int i = 3; i < 20; ++i) {
            dialog.name = QString::number(i);
            child(f, "BSBTNNEWMACRO")->click();
        }
        EXPECT_EQ(macroList(f)->count(), 20);
        const int opened = dialog.opened;
        // With 20 macros, New only shows the limit message.
        child(f, "BSBTNNEWMACRO")->click();
        EXPECT_EQ(dialog.opened, opened);  // the dialog does not open
        EXPECT_EQ(macroList(f)->count(), 20);
        child(f, "BTNOK")->click();
        return f.result();
    });
    EXPECT_EQ(result, 1);
    // Exactly one message: the limit. Neither the new names nor the repeated "a" asked anything.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "You can create macros shall not exceed 20 .");
    EXPECT_EQ(list.view().nMacroInfoCount(), 20);
    EXPECT_EQ(list.view().macroInfos(2).szMacroName(), "Fire");
    // The stored index follows the macro's position in the list.
    EXPECT_EQ(list.view().macroInfos(2).nMacroIndex(), 2);
    // The file comes from the create dialog's own OK, as NewMacroStandIn's comment says, inside
    // the fixture folder.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Fire.macro")));
}

// Delete asks first: Cancel keeps the macro, OK removes it, and neither removes the file already
// on disk.
TEST_F(MacroManager, DeleteAsksFirstAndLeavesTheFile) {
    TMACROKEYINFOLIST list = listOf({macroOf("a"), macroOf("b"), macroOf("c")});
    int index = 1;
    // The first question is answered with Cancel.
    DialogStandIn messages(TFrmMessageDialog::kResultCancel);
    // Writes every macro's file first, so the test can check that deleting b leaves b.macro in
    // place.
    ASSERT_TRUE(TkoMacroClass::SaveMacroKeyInfoListToMacroFiles(list.view(), folder).ok());
    const int result = show(list, index, [&](TFrmMacro& f) {
        EXPECT_EQ(macroList(f)->currentRow(), 1);
        child(f, "BSBTNDELETEMACRO")->click();
        EXPECT_EQ(macroList(f)->count(), 3);
        // The second Delete is answered with OK.
        messages.answer = TFrmMessageDialog::kResultOK;
        child(f, "BSBTNDELETEMACRO")->click();
        EXPECT_EQ(rowTexts(macroList(f)), QStringList({"a", "c"}));
        // The selection stays on row 1, which is now "c".
        EXPECT_EQ(macroList(f)->currentRow(), 1);
        child(f, "BTNOK")->click();
        return f.result();
    });
    EXPECT_EQ(result, 1);
    // One question per click, the cancelled one included.
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].title, "Delete");
    EXPECT_EQ(messages.shown[0].text, "Are your sure you want to delete this macro?");
    EXPECT_EQ(list.view().nMacroInfoCount(), 2);
    EXPECT_EQ(list.view().macroInfos(1).szMacroName(), "c");
    // c moves from index 2 to 1 when b goes.
    EXPECT_EQ(list.view().macroInfos(1).nMacroIndex(), 1);
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/b.macro")));
}

TEST_F(MacroManager, ARecordingBecomesTheMacrosActions) {
    struct Case {
        const char* what;
        std::function<void(TFrmMacro&)> options;
        std::vector<TMACROKEY> actions;
        std::uint16_t loops;
    };
    // Key times used below: Ctrl down at 1000, a repeat at 1020, A down at 1040, A up at 13040,
    // Ctrl up at 13043. Recorded delays are measured from Ctrl's first press, so the repeat adds
    // nothing: 40, then 12000, then 3 raised to the minimum of 10. The custom option sets every
    // delay to 50 and the no-delay option records none.
    const Case cases[] = {
        {"recorded delays", [](TFrmMacro&) {}, {keyDown(kCtrl), delayOf(40), keyDown('A'), delayOf(12000), keyUp('A'), delayOf(10), keyUp(kCtrl)}, 0},
        {"the default delay and three loops",
         [](TFrmMacro& f) {
             child(f, "BtnCustomDelay")->click();
             child<QSpinBox>(f, "NumBoxDelay")->setValue(50);
             child(f, "BtnMacroLoop")->click();
             child<QSpinBox>(f, "BoxMacroLoop")->setValue(3);
         },
         {keyDown(kCtrl), delayOf(50), keyDown('A'), delayOf(50), keyUp('A'), delayOf(50), keyUp(kCtrl)}, 3},
        {"no delays",
         [](TFrmMacro& f) { child(f, "BtnAutoDelay")->click(); },
         {keyDown(kCtrl), keyDown('A'), keyUp('A'), keyUp(kCtrl)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The macro starts with a lone Z down; no expected list contains it, so a recording
        // replaces the existing actions.
        TMACROKEYINFO recorded = macroOf("m", {keyDown('Z')});
        recorded.view().setNAutoAddDelay(1);  // the macro records its delays
        TMACROKEYINFOLIST list = listOf({recorded});
        int index = 0;
        show(list, index, [&](TFrmMacro& f) {
            EXPECT_TRUE(child(f, "BtnAutoDelay")->isChecked());
            c.options(f);
            // Recording begins in place of the selected macro's actions, with the hook installed.
            child(f, "BtnMacroStart")->click();
            EXPECT_TRUE(f.recording());
            EXPECT_TRUE(keys.keyboardHooked());
            // Only Stop can be used while recording.
            for (ImageButton* b : f.findChildren<ImageButton*>())
                EXPECT_EQ(b->isEnabled(), b->objectName() == "BtnMacroStop") << b->objectName().toStdString();
            EXPECT_FALSE(macroList(f)->isEnabled());
            EXPECT_FALSE(actionList(f)->isEnabled());
            // key() returns 1 when a hook received the key; without the hook library it returns
            // -1.
            EXPECT_EQ(keys.key(kCtrl, false, 1000), 1);
            keys.key(kCtrl, false, 1020);  // the held key repeats
            keys.key('A', false, 1040);
            keys.key('A', true, 13040);   // 12 s: recorded, though no live delay row shows it
            keys.key(kCtrl, true, 13043);  // 3 ms: stored as 10
            // The live rows differ from the stored actions (the repeat shows, the 12 s delay does
            // not), so the label reads 4 without delays and 6 with them.
            EXPECT_EQ(child<QLabel>(f, "lableTotalActions")->text(), c.actions.size() == 4 ? "4" : "6");
            child(f, "BtnMacroStop")->click();
            EXPECT_FALSE(f.recording());
            // Stop removes the hook as well as ending the recording.
            EXPECT_FALSE(keys.keyboardHooked());
            EXPECT_TRUE(child(f, "BtnMacroStart")->isEnabled());
            EXPECT_FALSE(child(f, "BtnMacroStop")->isEnabled());
            child(f, "BTNOK")->click();
            return f.result();
        });
        const auto m = list.view().macroInfos(0);
        EXPECT_EQ(actionsOf(m), c.actions);
        EXPECT_EQ(m.nLoopCount(), c.loops);
        // The auto-delay flag follows the chosen option: 0 only in the no-delay case, which stores
        // 4 actions.
        EXPECT_EQ(m.nAutoAddDelay(), c.actions.size() == 4 ? 0 : 1);
        // Every key pressed is also released, so the macro carries no error mark.
        EXPECT_EQ(m.haveErrors(), 0);
    }
}

// Unchecking the loop button sets the macro's loop count to 0 in the editor before OK, and
// disables the count box.
TEST_F(MacroManager, ReleasingTheLoopButtonStoresNoLoopAtOnce) {
    TMACROKEYINFO looped = macroOf("m", {keyDown('A'), keyUp('A')});
    looped.view().setNLoopCount(3);
    TMACROKEYINFOLIST list = listOf({looped});
    int index = 0;
    show(list, index, [&](TFrmMacro& f) {
        EXPECT_TRUE(child(f, "BtnMacroLoop")->isChecked());
        EXPECT_EQ(child<QSpinBox>(f, "BoxMacroLoop")->value(), 3);
        child(f, "BtnMacroLoop")->click();
        // Read from the editor's own copy of the macro, not from the caller's list.
        EXPECT_EQ(f.macroClass().macroAt(0)->view().nLoopCount(), 0);
        EXPECT_FALSE(child<QSpinBox>(f, "BoxMacroLoop")->isEnabled());
        child(f, "BTNOK")->click();
        return f.result();
    });
    EXPECT_EQ(list.view().macroInfos(0).nLoopCount(), 0);
}

// Inserting after a row keeps the rest of the macro and its loop count of 4; only the recorded
// keys are added.
TEST_F(MacroManager, InsertingARecordingAfterAnActionKeepsTheMacrosOptions) {
    TMACROKEYINFO base = macroOf("m", {keyDown('1'), keyUp('1'), keyDown('2'), keyUp('2'), keyDown('3')});
    base.view().setNLoopCount(4);
    TMACROKEYINFOLIST list = listOf({base});
    int index = 0;
    show(list, index, [&](TFrmMacro& f) {
        EXPECT_FALSE(child(f, "BtnAutoDelay")->isChecked());  // the macro records no delays
        // Row 2 is key down '2'. The recorded X down and X up land after it, before '2' up.
        actionList(f)->setCurrentRow(2);
        f.koMenuMacroListItemsClick(TFrmMacro::kInsertActions);
        EXPECT_TRUE(f.recording());
        keys.key('X', false, 100);
        keys.key('X', true, 200);
        EXPECT_EQ(actionList(f)->item(3)->text(), " X");  // live rows follow the selected row
        child(f, "BtnMacroStop")->click();
        child(f, "BTNOK")->click();
        return f.result();
    });
    const auto m = list.view().macroInfos(0);
    EXPECT_EQ(actionsOf(m), (std::vector<TMACROKEY>{keyDown('1'), keyUp('1'), keyDown('2'), keyDown('X'), keyUp('X'), keyUp('2'), keyDown('3')}));
    EXPECT_EQ(m.nLoopCount(), 4);
    // One key left down gives both the error flag and an error count of 1.
    EXPECT_EQ(m.haveErrors(), 1);  // '3' is left down
    EXPECT_EQ(m.errorCount(), 1);
}

// Trace from A down, A up, B down, B up. Cutting row 1 removes A up and the macro row gets its
// error mark; pasting clears it. Moving row 3 (B up) up gives A down, A up, B up, B down with row
// 2 selected. Copying and pasting it puts a second B up next to the first. Deleting row 3 from the
// menu removes one of that pair. B up then comes before B down, so the macro keeps an error.
TEST_F(MacroManager, TheToolsItemsEditTheSelectedActionAndTheErrorMark) {
    TMACROKEYINFOLIST list = listOf({macroOf("m", {keyDown('A'), keyUp('A'), keyDown('B'), keyUp('B')}), macroOf("n")});
    int index = 0;
    show(list, index, [&](TFrmMacro& f) {
        actionList(f)->setCurrentRow(1);
        f.koMenuMacroListItemsClick(TFrmMacro::kCutAction);  // A up goes: A is left down
        // The macro row stores its error mark under Qt::UserRole + 2.
        EXPECT_TRUE(macroList(f)->item(0)->data(Qt::UserRole + 2).toBool());
        f.koMenuMacroListItemsClick(TFrmMacro::kPasteAction);  // back before B up's neighbour
        EXPECT_FALSE(macroList(f)->item(0)->data(Qt::UserRole + 2).toBool());
        actionList(f)->setCurrentRow(3);
        f.koMenuMacroListItemsClick(TFrmMacro::kMoveActionUp);
        EXPECT_EQ(actionList(f)->currentRow(), 2);
        f.koMenuMacroListItemsClick(TFrmMacro::kCopyAction);
        f.koMenuMacroListItemsClick(TFrmMacro::kPasteAction);
        // The menu opens where the right button is released over a selected
        // row; its second item deletes.
        QWidget* rows = actionList(f)->viewport();
        // The release is sent at the centre of row 3 in the list's viewport; releasing the right
        // button is what opens the menu.
        const QPoint at = actionList(f)->visualItemRect(actionList(f)->item(3)).center();
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(rows->mapToGlobal(at)), Qt::RightButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(rows, &release);
        TkoMenuEx& menu = f.actionToolsMenu();
        EXPECT_TRUE(menu.isOpen());
        EXPECT_EQ(menu.Items.Count(), 7);
        // The menu is closed first; choosing an item afterwards still runs its action.
        menu.CloseMenu();
        // Guards the item lookup so a wrong item count fails the test instead of indexing past the
        // end.
        if (menu.Items.Count() == 7) {
            EXPECT_EQ(menu.Items.Items(1)->Caption, "Delete Action");
            menu.Items.Items(1)->Choose();
        }
        child(f, "BTNOK")->click();
        return f.result();
    });
    EXPECT_EQ(actionsOf(list.view().macroInfos(0)), (std::vector<TMACROKEY>{keyDown('A'), keyUp('A'), keyUp('B'), keyDown('B')}));
    EXPECT_EQ(list.view().macroInfos(0).haveErrors(), 1);
}

TEST_F(MacroManager, ADelayIsEditedInPlaceWithinItsRange) {
    struct Case {
        QString typed;
        bool enter;
        std::uint16_t stored;
    };
    // 70000 is stored as 65535 and 5 as 10; 250 is stored as typed. Leaving the box without Enter
    // keeps the old 120.
    for (const Case& c : {Case{"70000", true, 65535}, Case{"5", true, 10}, Case{"250", true, 250}, Case{"250", false, 120}}) {
        SCOPED_TRACE(c.typed.toStdString());
        TMACROKEYINFO m = macroOf("m", {keyDown('A'), delayOf(120), keyUp('A')});
        m.view().setNAutoAddDelay(1);
        TMACROKEYINFOLIST list = listOf({m});
        int index = 0;
        show(list, index, [&](TFrmMacro& f) {
            auto* edit = child<QSpinBox>(f, "TextEditDelay");
            actionList(f)->setCurrentRow(0);
            // Row 0 is key down A, so a double click there does not open the editor.
            f.ListBoxMacroKeyDblClick();  // not a delay row
            EXPECT_TRUE(edit->isHidden());
            actionList(f)->setCurrentRow(1);
            f.ListBoxMacroKeyDblClick();
            EXPECT_FALSE(edit->isHidden());
            EXPECT_EQ(edit->value(), 120);
            // Cleared so the typed digits replace 120 instead of adding to it.
            edit->clear();
            typeInto(edit, c.typed);
            if (c.enter) sendEnter(edit);
            else {
                QFocusEvent out(QEvent::FocusOut);  // leaving the box stores nothing
                QCoreApplication::sendEvent(edit, &out);
            }
            EXPECT_TRUE(edit->isHidden());
            // The macro has only one delay, so the total delay equals the stored value.
            EXPECT_EQ(child<QLabel>(f, "LabelAllDelayTime")->text(), QString::number(c.stored));
            child(f, "BTNOK")->click();
            return f.result();
        });
        EXPECT_EQ(list.view().macroInfos(0).macroList(1).delay(), c.stored);
    }
}

// Every way of leaving without OK returns 2 and leaves the caller's list and disk untouched.
// CANCEL and Escape ask first; the close button does not.
TEST_F(MacroManager, LeavingWithoutOKKeepsTheCallersList) {
    struct Case {
        const char* how;
        int answer;  // to the question, when one is asked
        std::function<void(TFrmMacro&)> leave;
        int questions;
        bool closed;
    };
    const Case cases[] = {
        {"CANCEL, confirmed", TFrmMessageDialog::kResultOK, [](TFrmMacro& f) { child(f, "BTNCANCEL")->click(); }, 1, true},
        {"CANCEL, not confirmed", TFrmMessageDialog::kResultCancel, [](TFrmMacro& f) { child(f, "BTNCANCEL")->click(); }, 1, false},
        {"the close button", TFrmMessageDialog::kResultOK, [](TFrmMacro& f) { child(f, "BtnClose")->click(); }, 0, true},
        {"Escape", TFrmMessageDialog::kResultOK, [](TFrmMacro& f) { f.reject(); }, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TMACROKEYINFOLIST list = listOf({macroOf("a"), macroOf("b")});
        // Copy taken before the window opens, compared with the list afterwards.
        const TMACROKEYINFOLIST before = list;
        int index = 0;
        DialogStandIn messages(c.answer);
        const int result = show(list, index, [&](TFrmMacro& f) {
            // Deletes a macro in the editor and refills the list, so there is an edit that leaving
            // could lose.
            f.macroClass().DeleteMacro(0);
            f.FillMacroList();
            c.leave(f);
            // A non-zero result means the window closed; a refused question leaves it at 0.
            EXPECT_EQ(f.result() != 0, c.closed);
            EXPECT_EQ(macroList(f)->count(), 1);  // the edits are still there when it stays open
            // When the window stays open, 2 is returned so show() can end.
            return f.result() == 0 ? 2 : f.result();
        });
        EXPECT_EQ(result, 2);
        EXPECT_EQ(list, before);
        EXPECT_EQ(static_cast<int>(messages.shown.size()), c.questions);
        if (c.questions) {
            EXPECT_EQ(messages.shown[0].text, "Do you want to leave macro manager without saving?");
        }
        // Nothing created the macro folder, since nothing was written.
        EXPECT_FALSE(QDir(folder).exists());
    }
}

// OK writes one file per macro and passes the selected row back through index. A second run, with
// a folder that cannot be made, keeps the caller's list and shows why.
TEST_F(MacroManager, OKWritesEveryMacroFileAndAFailureKeepsTheCallersList) {
    TMACROKEYINFOLIST list = listOf({macroOf("a", {keyDown('A')}), macroOf("b")});
    int index = 0;
    EXPECT_EQ(show(list, index, [](TFrmMacro& f) {
                  macroList(f)->setCurrentRow(1);
                  child(f, "BTNOK")->click();
                  return f.result();
              }),
              1);
    EXPECT_EQ(index, 1);
    QStringList files = QDir(folder).entryList(QDir::Files);
    EXPECT_EQ(files, QStringList({"a.macro", "b.macro"}));

    // A folder whose parent is missing cannot be made.
    DialogStandIn messages;
    TMACROKEYINFOLIST before = list;
    index = 0;
    // Installed directly because show() always uses the fixture folder.
    setMacroManagerResponder([](TFrmMacro& f) {
        // Adds macro c through the editor, so a successful OK would have changed the list.
        f.macroClass().CreateNewMacro(QStringLiteral("c"));
        f.FillMacroList();
        child(f, "BTNOK")->click();
        return f.result();
    });
    const int result = ShowMacroManager(list, index, folder + QStringLiteral("/gone/deeper"));
    EXPECT_EQ(result, 2);
    EXPECT_EQ(list, before);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "The macro file could not be written!");
    // The second text of the message is filled in alongside the main text.
    EXPECT_FALSE(messages.shown[0].text1.isEmpty());
}

// Minutes of recording are not lost to a full disk: OK that cannot write a
// file tells why and keeps the window open with every edit; once there is
// room, OK writes them all and closes, and CANCEL still leaves without them.
TEST_F(MacroManager, AFailedWriteOnOKKeepsTheWindowOpenWithItsEdits) {
    // Each run makes its own folder, so the first run's files do not affect the second.
    for (const bool thenOk : {true, false}) {
        SCOPED_TRACE(thenOk ? "room made, OK again" : "CANCEL");
        // Only the temporary parent exists; "gone" is never created, so the first OK cannot write.
        const QString parent = makeTempDir(QStringLiteral("full")) + QStringLiteral("/gone");
        const QString macros = parent + QStringLiteral("/Profile1_Macros");
        TMACROKEYINFO recorded = macroOf("b");
        // Makes the recording keep its delay: Q down at 100 and Q up at 180 store an 80 between
        // them.
        recorded.view().setNAutoAddDelay(1);  // the macro records its delays
        TMACROKEYINFOLIST list = listOf({macroOf("a", {keyDown('A'), keyUp('A')}), recorded});
        const TMACROKEYINFOLIST before = list;
        int index = 0;
        DialogStandIn messages;
        setMacroManagerResponder([&](TFrmMacro& f) {
            macroList(f)->setCurrentRow(1);
            child(f, "BtnMacroStart")->click();
            keys.key('Q', false, 100);
            keys.key('Q', true, 180);
            child(f, "BtnMacroStop")->click();
            child(f, "BTNOK")->click();  // cannot write

            // A result of 0 means the failed OK left the window open; the recording and the
            // selection survive.
            EXPECT_EQ(f.result(), 0);
            EXPECT_FALSE(f.recording());
            EXPECT_EQ(macroList(f)->currentRow(), 1);
            EXPECT_EQ(rowTexts(actionList(f)), QStringList({" Q", "80", " Q"}));
            EXPECT_EQ(messages.shown.size(), 1u);
            if (thenOk) {
                // Creating the missing parent is enough for the second OK to write both files.
                EXPECT_TRUE(QDir().mkpath(parent));
                child(f, "BTNOK")->click();
            } else {
                child(f, "BTNCANCEL")->click();
            }
            return f.result();
        });
        const int result = ShowMacroManager(list, index, macros);

        ASSERT_GE(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, "The macro file could not be written!");
        EXPECT_FALSE(messages.shown[0].text1.isEmpty());  // the system's reason
        if (thenOk) {
            EXPECT_EQ(result, 1);
            // The second OK succeeded without showing another message.
            EXPECT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(index, 1);
            EXPECT_EQ(actionsOf(list.view().macroInfos(1)), (std::vector<TMACROKEY>{keyDown('Q'), delayOf(80), keyUp('Q')}));
            EXPECT_EQ(actionsOf(list.view().macroInfos(0)), (std::vector<TMACROKEY>{keyDown('A'), keyUp('A')}));
            EXPECT_EQ(QDir(macros).entryList(QDir::Files), QStringList({"a.macro", "b.macro"}));
        } else {
            EXPECT_EQ(result, 2);
            EXPECT_EQ(list, before);
        }
    }
}

// "Total Actions" stands beside the action list and says how many rows it
// shows, at every moment the rows change.
TEST_F(MacroManager, TotalActionsIsAlwaysTheNumberOfActionRowsShown) {
    // Auto-delay is on, so each of its six actions, delays included, has a row.
    TMACROKEYINFO withDelays = macroOf("delays", {keyDown('A'), delayOf(30), keyUp('A'), delayOf(40), keyDown('B'), keyUp('B')});
    withDelays.view().setNAutoAddDelay(1);
    // Its delays get no rows: four rows for six actions.
    const TMACROKEYINFO hidden = macroOf("hidden", {keyDown('C'), delayOf(30), keyUp('C'), delayOf(40), keyDown('D'), keyUp('D')});
    TMACROKEYINFOLIST list = listOf({withDelays, hidden, macroOf("empty")});
    int index = 0;
    // A row for every action of the macro (it records its delays); after a
    // recording the number depends on the hook's delays.
    constexpr int kEveryAction = -1;
    struct Moment {
        const char* what;
        std::function<void(TFrmMacro&)> act;
        int rows;
    };
    // Builds a step that selects a row and then chooses a tools item by its id.
    const auto tools = [](int row, int item) {
        return [row, item](TFrmMacro& f) {
            actionList(f)->setCurrentRow(row);
            f.koMenuMacroListItemsClick(item);
        };
    };
    // Keeps rising across moments, so later recordings start after earlier ones. In the first
    // recording K goes down at 1050, repeats at 1080 and goes up at 1140; L, M and N each go down
    // 50 later and up 60 after that, ending at 1470.
    std::uint32_t time = 1000;
    // Eight keys, the first one held so that it repeats: the live view shows
    // the repeat, the stored recording does not.
    const auto record = [&](TFrmMacro& f) {
        keys.key('K', false, time += 50);
        keys.key('K', false, time += 30);
        for (const std::uint32_t vk : {'K', 'L', 'M', 'N'}) {
            if (vk != 'K') keys.key(vk, false, time += 50);
            keys.key(vk, true, time += 60);
        }
        child(f, "BtnMacroStop")->click();
    };
    // Fixed counts, traced on macro 0: 6 rows; deleting row 2 gives 5; cutting row 0 gives 4;
    // pasting gives 5; copying leaves 5; two pastes give 6 and then 7.
    const std::vector<Moment> moments = {
        {"opened", [](TFrmMacro&) {}, 6},
        {"another macro selected", [](TFrmMacro& f) { macroList(f)->setCurrentRow(1); }, 4},
        {"an empty macro selected", [](TFrmMacro& f) { macroList(f)->setCurrentRow(2); }, 0},
        {"the first again", [](TFrmMacro& f) { macroList(f)->setCurrentRow(0); }, 6},
        {"an action deleted", tools(2, TFrmMacro::kDeleteAction), 5},
        {"an action cut", tools(0, TFrmMacro::kCutAction), 4},
        {"the cut action pasted", tools(1, TFrmMacro::kPasteAction), 5},
        {"an action copied", tools(1, TFrmMacro::kCopyAction), 5},
        {"the copy pasted", tools(1, TFrmMacro::kPasteAction), 6},
        {"the copy pasted again", tools(3, TFrmMacro::kPasteAction), 7},
        {"a recording in its place, stopped",
         [&](TFrmMacro& f) {
             child(f, "BtnMacroStart")->click();
             record(f);
         },
         kEveryAction},
        {"a recording inserted after a row",
         [&](TFrmMacro& f) {
             // The inserted recording follows row 4, with P pressed and released 50 apart.
             tools(4, TFrmMacro::kInsertActions)(f);
             keys.key('P', false, time += 50);
             keys.key('P', true, time += 50);
             child(f, "BtnMacroStop")->click();
         },
         kEveryAction},
        {"clicked on the selected macro", [](TFrmMacro& f) { emit macroList(f)->itemClicked(macroList(f)->item(0)); },
         kEveryAction},
    };
    show(list, index, [&](TFrmMacro& f) {
        for (const Moment& m : moments) {
            SCOPED_TRACE(m.what);
            m.act(f);
            if (m.rows == kEveryAction) {
                const TkoActionsClass* editor = f.macroClass().CurrentMacroAction();
                // With no editor the expected value is -1, which no row count can equal.
                EXPECT_EQ(actionList(f)->count(), editor != nullptr ? editor->MacroListCount() : -1);
                // Eight key events were recorded, so with delays the rows must be more than 8.
                EXPECT_GT(actionList(f)->count(), 8);
            } else {
                EXPECT_EQ(actionList(f)->count(), m.rows);
            }
            // Checked after every moment, so a change that leaves the label stale fails at that
            // step.
            EXPECT_EQ(child<QLabel>(f, "lableTotalActions")->text(), QString::number(actionList(f)->count()));
        }
        return 2;
    });

    // The manager opened on nothing at all.
    TMACROKEYINFOLIST none;
    index = -1;
    show(none, index, [](TFrmMacro& f) {
        EXPECT_EQ(child<QLabel>(f, "lableTotalActions")->text(), "0");
        return 2;
    });
}

// The action tools menu opens at the pointer but inside the manager: on a
// row near the window's right edge it opens to the left of the pointer.
TEST_F(MacroManager, TheActionToolsMenuOpensInsideTheWindow) {
    TMACROKEYINFOLIST list = listOf({macroOf("m", {keyDown('A'), keyUp('A'), keyDown('B'), keyUp('B')})});
    int index = 0;
    show(list, index, [&](TFrmMacro& f) {
        // Far more room on the screen to the right of the window than the
        // menu needs (the test screen is hardly wider than the window).
        f.move(-300, 30);
        f.show();
        QCoreApplication::processEvents();
        const QRect window = f.frameGeometry();
        QWidget* rows = actionList(f)->viewport();
        // Releases near the left edge, in the middle and near the right edge of the row.
        for (const int x : {8, rows->width() / 2, rows->width() - 4}) {
            SCOPED_TRACE(x);
            actionList(f)->setCurrentRow(3);
            const QPoint at(x, actionList(f)->visualItemRect(actionList(f)->item(3)).center().y());
            // The cursor is moved as well, since the menu opens at the pointer.
            QCursor::setPos(rows->mapToGlobal(at));
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(rows->mapToGlobal(at)), Qt::RightButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(rows, &release);
            TkoMenuEx& menu = f.actionToolsMenu();
            EXPECT_TRUE(menu.isOpen());
            // Without an open menu there is no geometry to check.
            if (!menu.isOpen()) continue;
            const QRect popup = menu.Items.popup()->frameGeometry();
            EXPECT_TRUE(window.contains(popup)) << popup.x() << "," << popup.y() << " " << popup.width() << "x" << popup.height();
            // At the pointer's height: a low row is not concerned.
            EXPECT_EQ(popup.top(), QCursor::pos().y());
            menu.CloseMenu();
        }
        f.hide();
        return 2;
    });
}

TEST_F(MacroManager, ADamagedListOpensAsTheLoadValidationLeftIt) {
    TMACROKEYINFOLIST list;
    // Every slot gets a name m0, m1 and so on, and the count is set to 30.
    for (std::size_t i = 0; i < kMacroListSlots; ++i) setMacroName(list.view().macroInfos(i), QStringLiteral("m%1").arg(i));
    list.view().setNMacroInfoCount(30);
    const auto damaged = list.view().macroInfos(0);
    for (std::size_t i = 780; i < 880; i += 2) list.raw[i] = 'n';  // a full name, no terminator
    damaged.setMacroListCount(500);
    damaged.macroList(0).assign(action(200, 1, 'A').bytes());  // a type no row shows
    damaged.macroList(1).assign(keyDown('B').bytes());
    // The list must fail validation before it is shown.
    EXPECT_FALSE(validate(list).clean());
    int index = 7;
    show(list, index, [](TFrmMacro& f) {
        // The window shows 21 rows for the claimed 30, and index 7 is kept as the selection.
        EXPECT_EQ(macroList(f)->count(), 21);
        EXPECT_EQ(macroList(f)->currentRow(), 7);
        macroList(f)->setCurrentRow(0);
        EXPECT_EQ(macroList(f)->item(0)->text(), QString(50, u'n'));
        // The editor holds 128 actions although the macro claims 500.
        EXPECT_EQ(f.macroClass().CurrentMacroAction()->MacroListCount(), 128);
        // The type-200 action has no row, so the first row is B down.
        EXPECT_EQ(actionList(f)->item(0)->text(), " B");
        actionList(f)->setCurrentRow(0);
        f.koMenuMacroListItemsClick(TFrmMacro::kDeleteAction);  // the row's own action goes
        return 2;
    });
}

// Each arrow click scrolls the list by one row's height: two downs give twice that, one up brings
// it back to one row.
TEST_F(MacroManager, TheArrowsScrollTheMacroListByARow) {
    std::vector<TMACROKEYINFO> many;
    for (int i = 0; i < 20; ++i) many.push_back(macroOf(QString::number(i)));
    TMACROKEYINFOLIST list = listOf(many);
    int index = 0;
    show(list, index, [](TFrmMacro& f) {
        f.show();
        QCoreApplication::processEvents();
        QScrollBar* bar = macroList(f)->verticalScrollBar();
        const int row = macroList(f)->sizeHintForRow(0);
        // The list must overflow so that there is room to scroll.
        EXPECT_GT(bar->maximum(), row);
        child(f, "IMGMACROLISTSCROLLDOWN")->click();
        child(f, "IMGMACROLISTSCROLLDOWN")->click();
        EXPECT_EQ(bar->value(), 2 * row);
        child(f, "IMGMACROLISTSCROLLUP")->click();
        EXPECT_EQ(bar->value(), row);
        f.hide();
        return 2;
    });
}

TEST_F(MacroManager, WithoutTheHookLibraryARecordingReplacesTheActionsByNone) {
    // Points the key trap at an empty folder, so no hook library can be loaded.
    TKeyTrap::setLibraryFolder(makeTempDir(QStringLiteral("no-library")));
    DialogStandIn messages;
    TMACROKEYINFOLIST list = listOf({macroOf("m", {keyDown('A'), keyUp('A')})});
    int index = 0;
    show(list, index, [&](TFrmMacro& f) {
        child(f, "BtnMacroStart")->click();
        EXPECT_TRUE(f.recording());
        // No hook is installed, so the key reaches nothing.
        EXPECT_EQ(keys.key('B', false, 10), -1);  // nothing listens
        child(f, "BtnMacroStop")->click();
        // The recording still replaced the two actions, with none.
        EXPECT_EQ(actionList(f)->count(), 0);
        child(f, "BTNOK")->click();
        return f.result();
    });
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "KeyTrap.dll can not be found!");
    // OK stores the emptied macro, and exactly one message reports the missing library.
    EXPECT_EQ(list.view().macroInfos(0).macroListCount(), 0);
}
