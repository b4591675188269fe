#pragma once
// The common frame of the single-key, combination and fire dialogs: a
// borderless 446 x 230 modal window in the skin with its background picture,
// a title, and OK (result 1) and CANCEL (result 2) at the bottom. Closing the
// window any other way (the application ending) counts as CANCEL.

#include <QDialog>
#include <QString>

class QLabel;

namespace px {

class ImageButton;
class ImageView;

class TKeyCaptureFrame : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 446;
    static constexpr int kHeight = 230;
    static constexpr int kResultOK = 1;
    static constexpr int kResultCancel = 2;

    // `title` and `note` are English; they are shown translated.
    TKeyCaptureFrame(const char* objectName, const QString& title, QWidget* parent = nullptr);

    ImageButton* okButton() const { return BtnOK; }
    ImageButton* cancelButton() const { return BtnCancel; }

    void reject() override;

    // Runs the dialog modally, centred on the main window; 1 or 2.
    int runModal();

protected:
    // A line of the dialog in the note style, at `area`.
    QLabel* addNote(const QString& text, const QRect& area);
    // Called when OK is clicked, before the dialog closes with 1.
    virtual void okClicked() {}
    // Enter answers OK, Escape CANCEL.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ImageView* ImageBack;
    QLabel* LabelTitle;
    ImageButton* BtnOK;
    ImageButton* BtnCancel;
};

// Routes the hook component's "library missing" message to the message
// dialog (once per process is enough; repeating it is harmless).
void routeKeyTrapMessages();

}  // namespace px
