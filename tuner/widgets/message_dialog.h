#pragma once
// The modal message dialog of Tuner: every warning and yes/no question.
//
// A borderless 458 x 246 window in the skin with a title, a main text, a
// third line in a smaller style, a warning icon, OK, CANCEL and a close
// button. Texts too long for it make it taller: every line stays whole
// above the separator, with OK and CANCEL below it. ShowMessageDialog returns which way it was closed:
//   1  OK (or Enter);
//   2  CANCEL, the close button, Escape, or the application ending while it
//      is open (or before it could open).
// The texts are shown through the current language, so callers may pass the
// English text or an already translated one.

#include "ui/frameless/responder_slot.h"
#include "ui/frameless/skinned_dialog.h"

#include <QString>

#include <functional>
#include <utility>

class QLabel;

namespace px {

class ImageButton;
class ImageView;

class TFrmMessageDialog : public SkinnedDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 458;
    static constexpr int kHeight = 246;

    // Creates the form and loads its pictures from the image cache.
    explicit TFrmMessageDialog(QWidget* parent = nullptr);

    // Title, main text and third line, each shown translated; Text1 may be empty.
    void setTexts(const QString& Title, const QString& Text, const QString& Text1);

private:
    void FormCreate();
    void fitTexts();

    ImageView* ImageBack;
    ImageButton* BTNCLOSE;
    QLabel* LabelTitle;
    ImageView* IMGWARNING;
    QLabel* LabelText;
    QLabel* LabelText1;
    ImageButton* BTNOK;
    ImageButton* BTNCANCEL;
};

// Shows the dialog modally and returns 1 or 2 (see above).
int ShowMessageDialog(const QString& Title, const QString& Text, const QString& Text1);

// Test seam: when set, ShowMessageDialog builds the dialog with its texts and
// hands it to the responder instead of showing it; the responder's result
// (anything but 1 counts as 2) is returned. Returns the previous responder;
// an empty one restores the real dialog.
using MessageDialogResponders = ResponderSlot<int(TFrmMessageDialog& dialog)>;
using MessageDialogResponder = MessageDialogResponders::Function;
inline MessageDialogResponder setMessageDialogResponder(MessageDialogResponder responder) {
    return MessageDialogResponders::replace(std::move(responder));
}

}  // namespace px
