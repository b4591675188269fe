#include "tuner/dialogs/combo_key_dialog.h"

#include "core/key_code.h"
#include "core/key_trap.h"
#include "tuner/image_button.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace px {

TFrmCombo::TFrmCombo(QWidget* parent) : TKeyCaptureFrame("FrmCombo", QStringLiteral("Edit Combo Key..."), parent) {
    routeKeyTrapMessages();
    KeyTrap = new TKeyTrap(this);
    KeyTrap->OnRecordKeyboardComboKey = [this](int k1, int e1, int k2, int e2, int modifier, const QString& text) {
        KeyTrapRecordKeyboardComboKey(k1, e1, k2, e2, modifier, text);
    };

    TextCombo = new QLineEdit(this);
    TextCombo->setObjectName(QStringLiteral("TextCombo"));
    TextCombo->setGeometry(73, 72, 300, 34);
    TextCombo->setReadOnly(true);
    TextCombo->setAlignment(Qt::AlignCenter);
    TextCombo->setFocusPolicy(Qt::NoFocus);
    addNote(QStringLiteral("it can be a Win, Ctrl, Shift, Alt + any of the keyboard keys."), QRect(40, 118, 366, 44));
    okButton()->setFocusPolicy(Qt::NoFocus);
    cancelButton()->setFocusPolicy(Qt::NoFocus);
}

TFrmCombo::~TFrmCombo() { FormClose(); }

QString TFrmCombo::incomingText(const TCOMBOKEYINFO& info) {
    const auto c = info.view();
    QString text;
    const QString key1 = GetKeyDescription(c.nKeyValue1(), c.nKey1Extended());
    if (!key1.isEmpty()) text = ModifierFlagsToText(static_cast<std::uint8_t>(c.nModifier())) + key1;
    const QString key2 = GetKeyDescription(c.nKeyValue2(), c.nKey2Extended());
    if (!key2.isEmpty()) text += QLatin1Char('+') + key2;
    return text;
}

void TFrmCombo::setComboKey(const TCOMBOKEYINFO& info) {
    FComboKey = info;
    TextCombo->setText(incomingText(info));
}

QString TFrmCombo::shownText() const { return TextCombo->text(); }

void TFrmCombo::KeyTrapRecordKeyboardComboKey(int Key1, int Key1Extended, int Key2, int Key2Extended, int Modifier,
                                              const QString& ComboKeyString) {
    TextCombo->setText(ComboKeyString);
    auto c = FComboKey.view();
    c.setNKeyValue1(static_cast<std::uint16_t>(Key1));
    c.setNKey1Extended(static_cast<std::uint16_t>(Key1Extended));
    c.setNKeyValue2(static_cast<std::uint16_t>(Key2));
    c.setNKey2Extended(static_cast<std::uint16_t>(Key2Extended));
    c.setNModifier(static_cast<std::uint16_t>(Modifier));
}

void TFrmCombo::showEvent(QShowEvent* event) {
    TKeyCaptureFrame::showEvent(event);
    FormShow();
}

void TFrmCombo::FormShow() {
    if (recording_) return;
    recording_ = true;
    KeyTrap->RecordKeyboardComboKey();
}

void TFrmCombo::FormClose() {
    if (!recording_) return;
    recording_ = false;
    KeyTrap->StopRecordKeyboardComboKey();
}

void TFrmCombo::done(int result) {
    FormClose();
    TKeyCaptureFrame::done(result);
}

void TFrmCombo::keyPressEvent(QKeyEvent* event) { event->accept(); }

int ShowComboKeyDialog(TCOMBOKEYINFO& Info) {
    TFrmCombo FrmCombo;
    FrmCombo.setComboKey(Info);
    const int result = FrmCombo.runModal();
    Info = FrmCombo.comboKey();
    return result;
}

}  // namespace px
