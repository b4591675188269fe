/*
 * Checks the combination-key dialog two ways: `incomingText` turns a stored record into modifier
 * text followed by one or two key descriptions, and `ShowComboKeyDialog` opens `TFrmCombo` while a
 * rig callback records a new combination and presses a button. The call returns 1 for OK and 2 for
 * Cancel. The record passed by reference is then compared with the expected one.
 */
#include "tuner/dialogs/combo_key_dialog.h"

#include "core/services/key_code.h"
#include "tuner/widgets/image_button.h"
#include "tuner/tests/key_dialog_rig.h"

#include <gtest/gtest.h>

using namespace px;
using px::testing::KeyDialogRig;

namespace {

// Builds a record through its view setters, narrowing each int to 16 bits. The extended-key flag
// keeps its default, so tests that need it set it themselves.
TCOMBOKEYINFO combo(int k1, int k2, int modifier) {
    TCOMBOKEYINFO info;
    info.view().setNKeyValue1(static_cast<std::uint16_t>(k1));
    info.view().setNKeyValue2(static_cast<std::uint16_t>(k2));
    info.view().setNModifier(static_cast<std::uint16_t>(modifier));
    return info;
}

}  // namespace

TEST(TFrmComboTest, ShowsTheIncomingCombination) {
    EXPECT_EQ(TFrmCombo::incomingText(combo(0x43, 0, 2)), ModifierFlagsToText(2) + GetKeyDescription(0x43, 0));
    // A second key is joined after a '+', and the modifier flags 1|4 are rendered as the text for
    // 5.
    EXPECT_EQ(TFrmCombo::incomingText(combo(0x43, 0x46, 1 | 4)),
              ModifierFlagsToText(5) + GetKeyDescription(0x43, 0) + QLatin1Char('+') + GetKeyDescription(0x46, 0));
    // A first key of 0 yields empty text even though a modifier is set.
    EXPECT_TRUE(TFrmCombo::incomingText(combo(0, 0, 2)).isEmpty());
}

TEST(TFrmComboTest, ARecordedCombinationReplacesTheIncomingOne) {
    KeyDialogRig rig;
    TCOMBOKEYINFO info = combo(0x43, 0, 2);  // Ctrl+C
    QString before;
    QString after;
    // `whenShown` only registers the callback; it runs once `ShowComboKeyDialog` below shows the
    // form, so it must be set up first.
    KeyDialogRig::whenShown<TFrmCombo>([&](TFrmCombo& form) {
        before = form.shownText();
        form.KeyTrapRecordKeyboardComboKey(0x46, 0, 0, 0, 2 | 4, QStringLiteral("Ctrl+Shift+F"));
        after = form.shownText();
        form.cancelButton()->click();
    });
    EXPECT_EQ(ShowComboKeyDialog(info), 2);
    EXPECT_EQ(before, ModifierFlagsToText(2) + GetKeyDescription(0x43, 0));
    EXPECT_EQ(after, QStringLiteral("Ctrl+Shift+F"));
    // Cancel still hands the recorded combination back; the caller ignores it.
    EXPECT_EQ(info, combo(0x46, 0, 6));

    KeyDialogRig::whenShown<TFrmCombo>([](TFrmCombo& form) {
        // The second argument, 1, is stored as the first key's extended flag, so `expected` sets
        // it separately. The label text is passed along, but the record keeps only the two keys
        // and modifier 8.
        form.KeyTrapRecordKeyboardComboKey(0x2E, 1, 0x41, 0, 8, QStringLiteral("WIN+Delete+A"));
        form.okButton()->click();
    });
    EXPECT_EQ(ShowComboKeyDialog(info), 1);
    TCOMBOKEYINFO expected = combo(0x2E, 0x41, 8);
    expected.view().setNKey1Extended(1);
    EXPECT_EQ(info, expected);
}
