#pragma once
// The new-macro dialog of the macro manager: asks for the name of a new
// macro and, on OK, writes an empty macro of that name as "<name>.macro"
// into the profile's macro folder and hands the name back.
//
// A borderless 446 x 230 window in the skin: a title, "New macro name:", one
// text box, OK and CANCEL. OK (or releasing Enter in the text box) writes
// the file:
// - a name is cut to its first 50 characters;
// - an empty name writes nothing and hands back nothing;
// - a name that cannot name a file inside the macro folder ("/" or "\" in
//   it, "." or "..") is refused with a message and the dialog stays open;
// - a folder that cannot be made or a file that cannot be written is told
//   with the system's reason; no name is handed back (OK closes the dialog
//   all the same, Enter leaves it open to try again).
// CANCEL, the Escape key and closing the window write nothing.

#include "ui/frameless/responder_slot.h"
#include "ui/frameless/skinned_dialog.h"

#include <QString>

#include <functional>
#include <utility>

class QLabel;
class QLineEdit;

namespace px {

class ImageButton;
class ImageView;

class TFrmCreat : public SkinnedDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 446;
    static constexpr int kHeight = 230;

    // What an OK did.
    enum class OkOutcome { Written, EmptyName, Refused, Failed };

    explicit TFrmCreat(QWidget* parent = nullptr);

    void setMacroPath(const QString& path) { FMacroPath = path; }
    QString macroPath() const { return FMacroPath; }
    // The name written on OK; empty until a write succeeded.
    QString macroName() const { return FMacroName; }
    QLineEdit* textBox() const { return TextboxMacroName; }

    // OK's work (see the file comment).
    OkOutcome BTNOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void TextboxMacroNameKeyUp(int key);

    QString FMacroPath;
    QString FMacroName;
    bool enterPressed_ = false;

    ImageView* ImageBack;
    QLabel* LabelTitle;
    QLabel* LabelName;
    QLineEdit* TextboxMacroName;
    ImageButton* BTNOK;
    ImageButton* BTNCANCEL;
};

// Shows the dialog modally for the macro folder AMacroPath; AMacroName gets
// the name of the written macro (empty when none was written). Returns 1
// (OK) or 2 (Cancel).
int ShowCreateMacro(QString& AMacroName, const QString& AMacroPath);

// Brings `window` to the front and gives it the keyboard (a minimised window
// is restored first). True when it is the active window afterwards.
bool ForceForegroundWindow(QWidget* window);

// Test seam: when set, ShowCreateMacro hands the prepared dialog to the
// responder instead of running it; the responder's result (anything but 1
// counts as 2) is returned. Returns the previous responder.
using CreateMacroResponders = ResponderSlot<int(TFrmCreat& dialog)>;
using CreateMacroResponder = CreateMacroResponders::Function;
inline CreateMacroResponder setCreateMacroResponder(CreateMacroResponder responder) {
    return CreateMacroResponders::replace(std::move(responder));
}

}  // namespace px
