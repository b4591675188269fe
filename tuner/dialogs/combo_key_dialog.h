#pragma once
// The combination dialog: the user presses a combination (Win, Ctrl, Shift,
// Alt with up to two keys) a mouse button is to send. The hook component's
// combination recorder holds the keyboard from the dialog's show to its
// close, so the keys reach nothing else; the read-only box shows the last
// combination reported. Without the hook library the user is told so and can
// only confirm or cancel the combination that came in.

#include "core/records/profile_records.h"
#include "tuner/dialogs/key_capture_frame.h"

namespace px {

class TFrmCombo : public TKeyRecordingFrame {
    Q_OBJECT

public:
    explicit TFrmCombo(QWidget* parent = nullptr);
    ~TFrmCombo() override;

    // The record being edited; the box shows its combination.
    void setComboKey(const TCOMBOKEYINFO& info);
    const TCOMBOKEYINFO& comboKey() const { return FComboKey; }

    // The text of a stored combination: modifiers and key 1, then "+" key 2.
    static QString incomingText(const TCOMBOKEYINFO& info);

    // The recorder's event: the combination so far.
    void KeyTrapRecordKeyboardComboKey(int Key1, int Key1Extended, int Key2, int Key2Extended, int Modifier,
                                       const QString& ComboKeyString);

protected:
    void startRecording() override;
    void stopRecording() override;

private:
    TCOMBOKEYINFO FComboKey;
};

// Edits Info in the dialog; Info holds the dialog's record afterwards,
// whatever the answer. Returns 1 after OK, 2 after CANCEL.
int ShowComboKeyDialog(TCOMBOKEYINFO& Info);

}  // namespace px
