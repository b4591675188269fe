#pragma once
// The fire dialog: how often a fire button repeats its click and the pause
// between repeats (in units of 10 ms), each an integer from 1 to 255.

#include "core/records/profile_records.h"
#include "tuner/dialogs/key_capture_frame.h"

namespace px {

class TClampedNumberBox;

class TFrmFire : public TKeyCaptureFrame {
    Q_OBJECT

public:
    static constexpr int kDefaultFire = 2;
    static constexpr int kDefaultDelay = 60;  // 600 ms

    explicit TFrmFire(QWidget* parent = nullptr);

    void setFireKeyInfo(const TFIREKEYINFO& info);
    const TFIREKEYINFO& fireKeyInfo() const { return FFireKeyInfo; }

    TClampedNumberBox* fireBox() const { return NumBoxFire; }
    TClampedNumberBox* delayBox() const { return NumboxDelay; }

protected:
    void showEvent(QShowEvent* event) override;
    void okClicked() override;

private:
    void FormShow();
    void BTNOKClick();

    TClampedNumberBox* NumBoxFire;
    TClampedNumberBox* NumboxDelay;
    TFIREKEYINFO FFireKeyInfo;
};

// Edits Info in the dialog; returns 1 after OK (Info then holds the boxes'
// values), 2 after CANCEL (Info as it came in).
int ShowFireKeyDialog(TFIREKEYINFO& Info);

}  // namespace px
