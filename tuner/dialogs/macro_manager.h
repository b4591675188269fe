#pragma once
// The macro manager: the modal window in which the user creates, deletes and
// records the keyboard macros of the current profile and edits their
// actions, delays and loop count.
//
// A borderless 753 x 662 window in the skin: the macro list with New and
// Delete on the left, the action list of the current macro with the record
// buttons and the totals on the right, the delay and loop options below, OK
// and CANCEL. It edits a copy of the profile's macro list through one
// TkoMacroClass; keys are recorded through its own hook component, which
// grabs the keyboard while a recording runs (every control but Stop is
// disabled then). A right click on an action opens the action tools menu;
// a double click on a delay edits it.
//
// OK writes every macro as a .macro file into the profile's macro folder and
// then closes; ShowMacroManager hands the edited list back only then. A file
// that cannot be written is told to the user and the window stays open with
// every edit, for another OK or for CANCEL (which leaves the caller's list as
// it was).

#include "core/services/key_trap.h"
#include "core/records/macro_records.h"
#include "tuner/macro/macro_recording.h"
#include "ui/frameless/responder_slot.h"
#include "ui/frameless/skinned_dialog.h"

#include <QString>

#include <functional>
#include <utility>
#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QSpinBox;

namespace px {

class ImageButton;
class ImageView;
class TkoMacroClass;
class TkoMenuEx;

class TFrmMacro : public SkinnedDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 753;
    static constexpr int kHeight = 662;
    static constexpr int kActionRowHeight = 19;

    // The action tools menu's items.
    enum ToolItem {
        kInsertActions = 1,
        kDeleteAction,
        kMoveActionUp,
        kMoveActionDown,
        kCopyAction,
        kCutAction,
        kPasteAction,
    };

    // Creates the form with an empty macro list and loads its pictures.
    explicit TFrmMacro(QWidget* parent = nullptr);
    ~TFrmMacro() override;

    // What ShowMacroManager puts in before the window opens.
    void setMacros(MacroKeyInfoListView<const std::uint8_t> list, int currentMacro, const QString& macroPath);
    TkoMacroClass& macroClass() { return *FMacroClass; }
    // The list as OK wrote it into the macro files; null before that.
    const TMACROKEYINFOLIST* editedList() const { return FEditedList.get(); }
    bool recording() const { return FRecording; }
    TkoMenuEx& actionToolsMenu() { return *koMenuMacroList; }

    // The handlers, public so that they can be driven as the user would.
    void FillMacroList();
    void ShowMacroActions(bool keepOptions = false);
    void BSBTNNEWMACROClick();
    void BSBTNDELETEMACROClick();
    void BtnMacroStopClick(int tag);
    void StartInsertRecording();
    void koMenuMacroListItemsClick(int itemId);
    void KeyTrap1RecordKeyboardMacroKeyEx(int key, int state, std::uint32_t totalTime, const QString& macroKeyString);
    void KeyTrap1StopRecordKeyboardMacroKey(const TMacroKeyList& recorded);
    void BtnOKClick();
    void BtnCancelClick();
    void BtnCloseClick();
    void BtnMinClick();
    // Opens the delay editor on a delay row; Enter stores it, leaving it does not.
    void ListBoxMacroKeyDblClick();
    void StoreLoopValue();

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void FormCreate();
    void connectHandlers();
    void SetRecordingControls(bool enable);
    void RefreshErrorIcon();
    void showActionCount();
    void stopRecordingIfRunning();
    void addLiveRow(MacroRowKind kind, const QString& text);
    void ListBoxMacroListChange(int row);
    void ListBoxMacroListClick(QListWidgetItem* item);
    void ListBoxMacroKeyChange(int row);
    void BtnAutoDelayClick();
    void BtnCustomDelayMouseUp();
    void BtnMacroLoopMouseUp();
    void TextEditDelayKeyUp();
    void TextEditDelayKillFocus();
    void scrollMacroList(int direction);
    void showActionToolsMenu();
    MacroRecordingOptions recordingOptions() const;
    int selectedMacroRow() const;
    int selectedActionRow() const;

    std::unique_ptr<TkoMacroClass> FMacroClass;
    QString FMacroPath;
    // The caller's list, and the edited one once OK wrote its files.
    std::unique_ptr<TMACROKEYINFOLIST> FGivenList;
    std::unique_ptr<TMACROKEYINFOLIST> FEditedList;

    // Recording state.
    enum class RecordMode { Replace, InsertAfter };
    bool FRecording = false;
    RecordMode FRecordMode = RecordMode::Replace;
    int FReplaceRow = 0;  // where the next live row goes in replace mode
    int FInsertRow = 0;   // the row the next live row follows in insert mode
    // The rows of the current macro's actions, as shown.
    std::vector<MacroActionRow> FRows;
    // Guards against re-entry while the lists are refilled from code.
    bool FFilling = false;
    bool FDelayEditEnterDown = false;

    // Made after the hook library's messages are routed to the message dialog.
    std::unique_ptr<TKeyTrap> KeyTrap1;

    ImageView* ImageBack = nullptr;
    QLabel* LabelTitle = nullptr;
    ImageButton* BtnMin = nullptr;
    ImageButton* BtnClose = nullptr;
    QListWidget* ListBoxMacroList = nullptr;
    ImageButton* IMGMACROLISTSCROLLUP = nullptr;
    ImageButton* IMGMACROLISTSCROLLDOWN = nullptr;
    ImageButton* BSBTNNEWMACRO = nullptr;
    ImageButton* BSBTNDELETEMACRO = nullptr;
    QListWidget* ListBoxMacroKey = nullptr;
    QSpinBox* TextEditDelay = nullptr;
    ImageButton* BtnMacroStart = nullptr;
    ImageButton* BtnMacroStop = nullptr;
    QLabel* LabelAllDelayTime = nullptr;
    QLabel* lableTotalActions = nullptr;
    QWidget* LayoutActionsFull = nullptr;
    ImageButton* BtnAutoDelay = nullptr;
    ImageButton* BtnCustomDelay = nullptr;
    QSpinBox* NumBoxDelay = nullptr;
    ImageButton* BtnMacroLoop = nullptr;
    QSpinBox* BoxMacroLoop = nullptr;
    ImageButton* BTNOK = nullptr;
    ImageButton* BTNCANCEL = nullptr;
    TkoMenuEx* koMenuMacroList = nullptr;
};

// Opens the manager on a copy of AMacroKeyInfoList with macro AMacroIndex
// current (the first one when that is not a valid position) for the macro
// folder AMacroPath. Returns 1 after OK: AMacroKeyInfoList then holds the
// edited macros, each written into AMacroPath; otherwise 2 and the list is
// untouched. AMacroIndex is the macro selected at the end (-1 none).
int ShowMacroManager(TMACROKEYINFOLIST& AMacroKeyInfoList, int& AMacroIndex, const QString& AMacroPath);

// Test seam: when set, ShowMacroManager hands the prepared window to the
// responder instead of running it modally; the responder's result (anything
// but 1 counts as 2) stands for the window's. Returns the previous one.
using MacroManagerResponders = ResponderSlot<int(TFrmMacro& form)>;
using MacroManagerResponder = MacroManagerResponders::Function;
inline MacroManagerResponder setMacroManagerResponder(MacroManagerResponder responder) {
    return MacroManagerResponders::replace(std::move(responder));
}

}  // namespace px
