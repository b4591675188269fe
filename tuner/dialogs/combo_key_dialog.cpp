/*
 * A key-recording frame for combination keys: the constructor points the shared KeyTrap's
 * combination event at this dialog, and startRecording and stopRecording switch that recorder on
 * and off. Each reported combination is written into FComboKey and shown. ShowComboKeyDialog seeds
 * FComboKey from the caller's record, runs the frame modally and copies the record back.
 */
#include "tuner/dialogs/combo_key_dialog.h"

#include "core/services/key_code.h"
#include "core/services/key_trap.h"

namespace px {

TFrmCombo::TFrmCombo(QWidget* parent)
    : TKeyRecordingFrame("FrmCombo", QStringLiteral("Edit Combo Key..."), "TextCombo",
                         QStringLiteral("it can be a Win, Ctrl, Shift, Alt + any of the keyboard keys."), parent) {
    // Assigning the handler replaces whatever was set on KeyTrap before this dialog opened.
    KeyTrap->OnRecordKeyboardComboKey = [this](int k1, int e1, int k2, int e2, int modifier, const QString& text) {
        KeyTrapRecordKeyboardComboKey(k1, e1, k2, e2, modifier, text);
    };
}

TFrmCombo::~TFrmCombo() { FormClose(); }

QString TFrmCombo::incomingText(const TCOMBOKEYINFO& info) {
    const auto c = info.view();
    QString text;
    const QString key1 = GetKeyDescription(c.nKeyValue1(), c.nKey1Extended());
    // Modifiers are shown only with a first key; a record with only key 2 shows "+" and key 2.
    if (!key1.isEmpty()) text = ModifierFlagsToText(static_cast<std::uint8_t>(c.nModifier())) + key1;
    const QString key2 = GetKeyDescription(c.nKeyValue2(), c.nKey2Extended());
    if (!key2.isEmpty()) text += QLatin1Char('+') + key2;
    return text;
}

void TFrmCombo::setComboKey(const TCOMBOKEYINFO& info) {
    FComboKey = info;
    setShownText(incomingText(info));
}

void TFrmCombo::KeyTrapRecordKeyboardComboKey(int Key1, int Key1Extended, int Key2, int Key2Extended, int Modifier,
                                              const QString& ComboKeyString) {
    // The box shows the recorder's own string, not incomingText's.
    setShownText(ComboKeyString);
    // The view writes into FComboKey's bytes in place.
    auto c = FComboKey.view();
    c.setNKeyValue1(static_cast<std::uint16_t>(Key1));
    c.setNKey1Extended(static_cast<std::uint16_t>(Key1Extended));
    c.setNKeyValue2(static_cast<std::uint16_t>(Key2));
    c.setNKey2Extended(static_cast<std::uint16_t>(Key2Extended));
    c.setNModifier(static_cast<std::uint16_t>(Modifier));
}

void TFrmCombo::startRecording() { KeyTrap->RecordKeyboardComboKey(); }

void TFrmCombo::stopRecording() { KeyTrap->StopRecordKeyboardComboKey(); }

int ShowComboKeyDialog(TCOMBOKEYINFO& Info) {
    TFrmCombo FrmCombo;
    FrmCombo.setComboKey(Info);
    const int result = FrmCombo.runModal();
    // Info takes the recorded keys even after cancel; only the result tells whether they were
    // confirmed.
    Info = FrmCombo.comboKey();
    return result;
}

}  // namespace px
