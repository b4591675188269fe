#include "tuner/dialogs/single_key_dialog.h"

#include "core/key_code.h"
#include "core/key_trap.h"
#include "tuner/image_button.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace px {

TFrmSingleKey::TFrmSingleKey(QWidget* parent)
    : TKeyCaptureFrame("FrmSingleKey", QStringLiteral("Edit Single Key..."), parent) {
    routeKeyTrapMessages();
    KeyTrap = new TKeyTrap(this);
    KeyTrap->OnRecordKeyboardSingleKey = [this](int key, std::uint32_t scan, int state, int extended, const QString& text,
                                                bool& blocked) { KeyTrapRecordKeyboardSingleKey(key, scan, state, extended, text, blocked); };

    TextSingle = new QLineEdit(this);
    TextSingle->setObjectName(QStringLiteral("TextSingle"));
    TextSingle->setGeometry(73, 72, 300, 34);
    TextSingle->setReadOnly(true);
    TextSingle->setAlignment(Qt::AlignCenter);
    TextSingle->setFocusPolicy(Qt::NoFocus);
    addNote(QStringLiteral("it can be any key on the keyboard"), QRect(40, 118, 366, 40));
    // Clicked with the pointer only: Space or Enter are keys to record.
    okButton()->setFocusPolicy(Qt::NoFocus);
    cancelButton()->setFocusPolicy(Qt::NoFocus);
}

TFrmSingleKey::~TFrmSingleKey() { FormClose(); }

void TFrmSingleKey::setSingleKey(const TSINGLEKEYINFO& info) {
    FSingleKey = info;
    TextSingle->setText(GetKeyDescription(info.view().nKeyValue1(), info.view().nKey1Extended()));
}

QString TFrmSingleKey::shownText() const { return TextSingle->text(); }

void TFrmSingleKey::KeyTrapRecordKeyboardSingleKey(int Key, std::uint32_t, int, int AKeyExtended, const QString& SingleKeyString,
                                                   bool&) {
    TextSingle->setText(SingleKeyString);
    FSingleKey.view().setNKeyValue1(static_cast<std::uint16_t>(Key));
    FSingleKey.view().setNKey1Extended(static_cast<std::uint16_t>(AKeyExtended));
}

void TFrmSingleKey::showEvent(QShowEvent* event) {
    TKeyCaptureFrame::showEvent(event);
    FormShow();
}

void TFrmSingleKey::FormShow() {
    if (recording_) return;
    recording_ = true;
    KeyTrap->RecordKeyboardSingleKey();
}

void TFrmSingleKey::FormClose() {
    if (!recording_) return;
    recording_ = false;
    KeyTrap->StopRecordKeyboardSingleKey();
}

void TFrmSingleKey::done(int result) {
    FormClose();
    TKeyCaptureFrame::done(result);
}

void TFrmSingleKey::keyPressEvent(QKeyEvent* event) { event->accept(); }

int ShowSingleKeyDialog(TSINGLEKEYINFO& Info) {
    TFrmSingleKey FrmSingleKey;
    FrmSingleKey.setSingleKey(Info);
    const int result = FrmSingleKey.runModal();
    Info = FrmSingleKey.singleKey();
    return result;
}

}  // namespace px
