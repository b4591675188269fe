/*
 * Edits a single-key record by recording a key: the constructor routes the key trap's single-key
 * event to KeyTrapRecordKeyboardSingleKey, which stores the key code and extended flag in
 * FSingleKey and shows the key's text. The base frame calls startRecording and stopRecording to
 * switch the recorder on and off.
 */
#include "tuner/dialogs/single_key_dialog.h"

#include "core/services/key_code.h"
#include "core/services/key_trap.h"

namespace px {

TFrmSingleKey::TFrmSingleKey(QWidget* parent)
    : TKeyRecordingFrame("FrmSingleKey", QStringLiteral("Edit Single Key..."), "TextSingle",
                         QStringLiteral("it can be any key on the keyboard"), parent) {
    // Of the event's arguments only the key, the extended flag and the text are used; the scan
    // code, state and blocked flag are ignored.
    KeyTrap->OnRecordKeyboardSingleKey = [this](int key, std::uint32_t scan, int state, int extended, const QString& text,
                                                bool& blocked) { KeyTrapRecordKeyboardSingleKey(key, scan, state, extended, text, blocked); };
}

TFrmSingleKey::~TFrmSingleKey() { FormClose(); }

void TFrmSingleKey::setSingleKey(const TSINGLEKEYINFO& info) {
    FSingleKey = info;
    setShownText(GetKeyDescription(info.view().nKeyValue1(), info.view().nKey1Extended()));
}

void TFrmSingleKey::KeyTrapRecordKeyboardSingleKey(int Key, std::uint32_t, int, int AKeyExtended, const QString& SingleKeyString,
                                                   bool&) {
    setShownText(SingleKeyString);
    // Both values are narrowed to 16 bits for the record.
    FSingleKey.view().setNKeyValue1(static_cast<std::uint16_t>(Key));
    FSingleKey.view().setNKey1Extended(static_cast<std::uint16_t>(AKeyExtended));
}

void TFrmSingleKey::startRecording() { KeyTrap->RecordKeyboardSingleKey(); }

void TFrmSingleKey::stopRecording() { KeyTrap->StopRecordKeyboardSingleKey(); }

int ShowSingleKeyDialog(TSINGLEKEYINFO& Info) {
    TFrmSingleKey FrmSingleKey;
    FrmSingleKey.setSingleKey(Info);
    const int result = FrmSingleKey.runModal();
    // Copied back even after CANCEL.
    Info = FrmSingleKey.singleKey();
    return result;
}

}  // namespace px
