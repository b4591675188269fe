#pragma once
// The common frame of the single-key, combination and fire dialogs: a
// borderless 446 x 230 modal window in the skin with its background picture,
// a title, and OK (result 1) and CANCEL (result 2) at the bottom. Closing the
// window any other way (the application ending) counts as CANCEL.

#include "ui/frameless/skinned_dialog.h"

#include <QString>

class QLabel;
class QLineEdit;

namespace px {

class ImageButton;
class ImageView;
class TKeyTrap;

class TKeyCaptureFrame : public SkinnedDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 446;
    static constexpr int kHeight = 230;

    // `title` and `note` are English; they are shown translated.
    TKeyCaptureFrame(const char* objectName, const QString& title, QWidget* parent = nullptr);

    ImageButton* okButton() const { return BtnOK; }
    ImageButton* cancelButton() const { return BtnCancel; }

    // OK's work, then closes with 1: the OK button and Enter.
    void accept() override;

    // Runs the dialog modally, centred on the main window; 1 or 2.
    int runModal();

protected:
    // A line of the dialog in the note style, at `area`.
    QLabel* addNote(const QString& text, const QRect& area);
    // Called when OK is clicked, before the dialog closes with 1.
    virtual void okClicked() {}

private:
    ImageView* ImageBack;
    QLabel* LabelTitle;
    ImageButton* BtnOK;
    ImageButton* BtnCancel;
};

// The frame of the two key dialogs: a read-only box of the recorded keys,
// a note below it, and a hook component that records from the dialog's show
// to its close. Keys pressed in the dialog are what it records, never
// commands to it; OK and CANCEL take the pointer only. Creating the frame
// without the hook library tells the user (before the dialog shows).
class TKeyRecordingFrame : public TKeyCaptureFrame {
    Q_OBJECT

public:
    TKeyRecordingFrame(const char* objectName, const QString& title, const char* boxName, const QString& note,
                       QWidget* parent = nullptr);
    ~TKeyRecordingFrame() override;

    TKeyTrap& keyTrap() { return *KeyTrap; }
    QString shownText() const;

protected:
    // Starts and stops this dialog's recorder.
    virtual void startRecording() = 0;
    virtual void stopRecording() = 0;
    void setShownText(const QString& text);
    // Stops the recorder once; the subclass's destructor calls it, while
    // its recorder can still be reached.
    void FormClose();

    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

    TKeyTrap* KeyTrap;

private:
    void FormShow();

    QLineEdit* TextBox;
    bool recording_ = false;
};

// Routes the hook component's "library missing" message to the message
// dialog (once per process is enough; repeating it is harmless).
void routeKeyTrapMessages();

}  // namespace px
