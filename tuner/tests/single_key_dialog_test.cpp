/*
 * Tests the single-key dialog: what it shows for the key it is given, that keys recorded through
 * KeyTrapRecordKeyboardSingleKey replace the shown one, and that ShowSingleKeyDialog writes the
 * recorded key back into the caller's info. KeyDialogRig runs code on the form once it is shown
 * and collects messages told to the user. The last test covers opening when the hook-library
 * message has been told.
 */
#include "tuner/dialogs/single_key_dialog.h"

#include "core/services/key_code.h"
#include "tuner/widgets/image_button.h"
#include "tuner/tests/key_dialog_rig.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace px;
using px::testing::KeyDialogRig;

namespace {

// Builds a key info holding just the key value and its extended flag.
TSINGLEKEYINFO key(int vk, int extended) {
    TSINGLEKEYINFO info;
    info.view().setNKeyValue1(static_cast<std::uint16_t>(vk));
    info.view().setNKey1Extended(static_cast<std::uint16_t>(extended));
    return info;
}

// Feeds the form a key as if it had been recorded, with the description GetKeyDescription gives;
// the blocked output is ignored.
void record(TFrmSingleKey& form, int vk, int extended) {
    bool blocked = false;
    form.KeyTrapRecordKeyboardSingleKey(vk, 0, 0, extended, GetKeyDescription(vk, extended), blocked);
}

}  // namespace

TEST(TFrmSingleKeyTest, ShowsTheIncomingKeyAndStoresTheLastRecordedOne) {
    KeyDialogRig rig;
    TFrmSingleKey form;
    // A key value of 0 shows no text.
    form.setSingleKey(key(0, 0));
    EXPECT_TRUE(form.shownText().isEmpty());
    form.setSingleKey(key(0x41, 0));
    EXPECT_EQ(form.shownText(), GetKeyDescription(0x41, 0));

    record(form, 0x2E, 1);  // Delete, an extended key
    record(form, 0x70, 0);  // then F1: the last one wins
    EXPECT_EQ(form.shownText(), GetKeyDescription(0x70, 0));
    EXPECT_EQ(form.singleKey(), key(0x70, 0));
}

TEST(TFrmSingleKeyTest, TheRecordComesBackWhateverTheAnswer) {
    KeyDialogRig rig;
    // Answer 1 comes from the OK button and 2 from cancel; the recorded key is written back in
    // both cases.
    for (int answer : {1, 2}) {
        TSINGLEKEYINFO info = key(0x41, 0);
        KeyDialogRig::whenShown<TFrmSingleKey>([answer](TFrmSingleKey& form) {
            record(form, 0x2E, 1);
            (answer == 1 ? form.okButton() : form.cancelButton())->click();
        });
        EXPECT_EQ(ShowSingleKeyDialog(info), answer);
        EXPECT_EQ(info, key(0x2E, 1)) << answer;
    }
}

TEST(TFrmSingleKeyTest, WithoutTheHookLibraryItStillOpensAndKeepsTheKey) {
    KeyDialogRig rig;
    TSINGLEKEYINFO info = key(0x42, 0);
    QString shown;
    QStringList toldBefore;
    KeyDialogRig::whenShown<TFrmSingleKey>([&](TFrmSingleKey& form) {
        shown = form.shownText();
        toldBefore = rig.messages;
        // Keys pressed in the window are not commands to it.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &escape);
        form.okButton()->click();
    });
    EXPECT_EQ(ShowSingleKeyDialog(info), 1);
    // The message was told before the form appeared, and it was the only one.
    EXPECT_EQ(toldBefore, QStringList{QStringLiteral("Error: KeyTrap.dll can not be found!")});
    EXPECT_EQ(shown, GetKeyDescription(0x42, 0));
    // Nothing was recorded, so the key comes back unchanged, and Escape neither closed the dialog
    // nor changed the answer.
    EXPECT_EQ(info, key(0x42, 0));
}
