/*
 * Tests the fire-key dialog. `ShowFireKeyDialog` opens `TFrmFire` over a record's loop count and
 * delay, and a rig callback reads or types into the two clamped number boxes and then answers.
 * Each test checks the return value (1 for OK, 2 for Cancel or Escape) and what the record holds
 * afterwards. The worked cases show the defaults, the clamping and which answers keep the old
 * record.
 */
#include "tuner/dialogs/fire_key_dialog.h"

#include "tuner/dialogs/clamped_number_box.h"
#include "tuner/widgets/image_button.h"
#include "tuner/tests/key_dialog_rig.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

using namespace px;
using px::testing::KeyDialogRig;

namespace {

// Builds a record from a loop count and a delay, narrowing each to 16 bits.
TFIREKEYINFO fire(int count, int delay) {
    TFIREKEYINFO info;
    info.view().setNLoopCount(static_cast<std::uint16_t>(count));
    info.view().setDelyValue(static_cast<std::uint16_t>(delay));
    return info;
}

// Sends only key presses carrying text, with no key code and no release, so the box sees each
// character as typed input.
void type(QWidget* box, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(box, &press);
    }
}

// The -1 defaults reveal a callback that never ran.
struct Shown {
    int fire = -1;
    int delay = -1;
};

}  // namespace

TEST(TFrmFireTest, OpensWithTheButtonsSettingOrTheDefaults) {
    KeyDialogRig rig;
    struct Case {
        TFIREKEYINFO in;
        int fire, delay;
    };
    // A count of 0 shows the defaults 2 and 60 whatever the delay, which is why (0, 80) also shows
    // 60. (5, 12) is shown as is. A count of 300 is clamped to 255, and a delay of 0 is then shown
    // as 1.
    for (const Case& c : {Case{fire(0, 0), 2, 60}, Case{fire(0, 80), 2, 60}, Case{fire(5, 12), 5, 12}, Case{fire(300, 0), 255, 1}}) {
        TFIREKEYINFO info = c.in;
        Shown shown;
        KeyDialogRig::whenShown<TFrmFire>([&](TFrmFire& form) {
            shown = {form.fireBox()->value(), form.delayBox()->value()};
            form.okButton()->click();
        });
        EXPECT_EQ(ShowFireKeyDialog(info), 1);
        EXPECT_EQ(shown.fire, c.fire);
        EXPECT_EQ(shown.delay, c.delay);
        // OK with the boxes unchanged stores what was shown.
        EXPECT_EQ(info, fire(c.fire, c.delay));
    }
}

TEST(TFrmFireTest, TypedValuesAreClampedAndCancelKeepsTheRecord) {
    KeyDialogRig rig;
    TFIREKEYINFO info = fire(5, 12);
    KeyDialogRig::whenShown<TFrmFire>([](TFrmFire& form) {
        form.delayBox()->selectAll();
        // "300" typed into the delay is clamped to 255, and "0" in the fire box becomes 1, which
        // gives the stored (1, 255).
        type(form.delayBox(), QStringLiteral("300"));
        form.fireBox()->selectAll();
        type(form.fireBox(), QStringLiteral("0"));
        type(form.fireBox(), QStringLiteral("x"));  // not a digit: refused
        form.okButton()->click();
    });
    EXPECT_EQ(ShowFireKeyDialog(info), 1);
    EXPECT_EQ(info, fire(1, 255));

    KeyDialogRig::whenShown<TFrmFire>([](TFrmFire& form) {
        form.delayBox()->selectAll();
        type(form.delayBox(), QStringLiteral("7"));
        // Cancel discards the typed 7 and leaves (1, 255) in place.
        form.cancelButton()->click();
    });
    EXPECT_EQ(ShowFireKeyDialog(info), 2);
    EXPECT_EQ(info, fire(1, 255));
}

// Enter in a number box answers OK with what was typed; Escape leaves the
// record as it was.
TEST(TFrmFireTest, EnterStoresTheTypedValuesAndEscapeKeepsTheRecord) {
    KeyDialogRig rig;
    // Sends a press and a release with the given code and modifiers, as a real key would arrive.
    const auto key = [](QWidget* to, int code, Qt::KeyboardModifiers modifiers) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QCoreApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers);
        QCoreApplication::sendEvent(to, &release);
    };
    struct Case {
        int code;
        Qt::KeyboardModifiers modifiers;
        int result;
        TFIREKEYINFO stored;
    };
    // Return, and keypad Enter with its modifier, answer 1 and store the typed 9 and 7. Escape
    // answers 2 and keeps (5, 12).
    for (const Case& c : {Case{Qt::Key_Return, Qt::NoModifier, 1, fire(9, 7)}, Case{Qt::Key_Enter, Qt::KeypadModifier, 1, fire(9, 7)},
                          Case{Qt::Key_Escape, Qt::NoModifier, 2, fire(5, 12)}}) {
        SCOPED_TRACE(c.code);
        TFIREKEYINFO info = fire(5, 12);
        KeyDialogRig::whenShown<TFrmFire>([&](TFrmFire& form) {
            form.fireBox()->selectAll();
            type(form.fireBox(), QStringLiteral("9"));
            form.delayBox()->selectAll();
            type(form.delayBox(), QStringLiteral("7"));
            key(form.delayBox(), c.code, c.modifiers);
            // Closing with 0 makes `ShowFireKeyDialog` return 0, so a key that did not answer
            // fails the case instead of leaving the modal loop waiting.
            if (form.isVisible()) form.done(0);  // the key did not answer: the case fails
        });
        EXPECT_EQ(ShowFireKeyDialog(info), c.result);
        EXPECT_EQ(info, c.stored);
    }
}
