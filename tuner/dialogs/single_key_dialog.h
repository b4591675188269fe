#pragma once
// The single-key dialog: the user presses the key a mouse button is to send.
// The key is read by the hook component's single-key recorder from the
// moment the dialog shows until it closes; the read-only box shows the last
// key reported. Without the hook library the user is told so (before the
// dialog shows) and can only confirm or cancel the key that came in.

#include "core/records/profile_records.h"
#include "tuner/dialogs/key_capture_frame.h"

namespace px {

class TFrmSingleKey : public TKeyRecordingFrame {
    Q_OBJECT

public:
    explicit TFrmSingleKey(QWidget* parent = nullptr);
    ~TFrmSingleKey() override;

    // The record being edited; the box shows its key.
    void setSingleKey(const TSINGLEKEYINFO& info);
    const TSINGLEKEYINFO& singleKey() const { return FSingleKey; }

    // The recorder's event: a key went down or up.
    void KeyTrapRecordKeyboardSingleKey(int Key, std::uint32_t ScanKey, int AState, int AKeyExtended,
                                        const QString& SingleKeyString, bool& ABlocked);

protected:
    void startRecording() override;
    void stopRecording() override;

private:
    TSINGLEKEYINFO FSingleKey;
};

// Edits Info in the dialog; Info holds the dialog's record afterwards,
// whatever the answer. Returns 1 after OK, 2 after CANCEL.
int ShowSingleKeyDialog(TSINGLEKEYINFO& Info);

}  // namespace px
