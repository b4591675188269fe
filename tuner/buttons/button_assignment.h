#pragma once
// The button assignment of Tuner's main window: the three function menus of
// the nine button boxes, what choosing an entry writes into the button's
// function record of the current profile, and the captions and hints of the
// boxes.
//
// Boxes 1 to 7 edit button records 0 to 6 of the current profile (boxes 1
// and 2, the primary buttons, offer only Click and Right Click), boxes 8 and
// 9 the two wheel records (up, down). The records stay in the data module's
// current profile (and its in-memory blob) until Apply writes them.
//
// The window hands over its boxes (InitControlTables) and connects their
// clicks to BtnSet1Click / BtnSet3Click / BtnSet8Click; RefreshButtonLabels
// is the handler of the "SetButton" refresh command. Everything here works on
// the data module alone, so tests drive it without the window; the key
// dialogs and the macro manager are reached through replaceable functions.

#include "core/records/profile_records.h"
#include "tuner/menu/ko_menu_ex.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QAbstractButton;

namespace px {

class TDM;

class TButtonAssignment : public QObject {
    Q_OBJECT

public:
    // The record a box edits is its "Tag" property.
    using ConfigButtonSet = std::array<QAbstractButton*, 10>;
    using WheelConfigButtonSet = std::array<QAbstractButton*, 2>;

    // The dialogs an assignment may need; each edits the record it is given
    // and returns 1 for OK (anything else leaves the assignment unchanged).
    struct Dialogs {
        std::function<int(TSINGLEKEYINFO&)> singleKey;
        std::function<int(TCOMBOKEYINFO&)> comboKey;
        std::function<int(TFIREKEYINFO&)> fireKey;
    };

    // `settingsChanged` is the window's flag of unsaved edits. The dialogs
    // default to the real key and fire dialogs.
    TButtonAssignment(TDM& dm, bool& settingsChanged, QObject* parent = nullptr);
    ~TButtonAssignment() override;

    // The boxes: slots 0 to 6 hold boxes 1 to 7, the wheel set boxes 8 and 9.
    // Empty slots stay null. Hints are switched on for the seven button boxes.
    void InitControlTables(const ConfigButtonSet& buttons, const WheelConfigButtonSet& wheel);

    Dialogs& dialogs() { return dialogs_; }
    // While it answers true (a device sequence runs) a box click opens nothing.
    std::function<bool()> busy;
    // Menu item 1101 "Macro Manager" with the record index of the box whose
    // menu it was chosen in; nothing happens while it is unset.
    std::function<void(int buttonTag)> ManageMacros;

    // The three menus: boxes 3 to 7, boxes 1 and 2, the wheel boxes.
    TkoMenuEx* koMenuEx1 = nullptr;
    TkoMenuEx* koMenuExLRBUTTON = nullptr;
    TkoMenuEx* koMenuEx2 = nullptr;

    // Box clicks: remember the box's record and open its menu beside it, the
    // current function marked.
    void BtnSet1Click(QAbstractButton* box);
    void BtnSet3Click(QAbstractButton* box);
    void BtnSet8Click(QAbstractButton* box);

    // Menu choices (the menus' OnItemsClick).
    void koMenuEx1ItemsClick(quint32 AMenuItemID);
    void koMenuEx2ItemsClick(quint32 AMenuItemID);
    void AssignButtonFunctionFromMenu(int ATag, quint32 AMenuItemID);
    // Writes the function of menu item ItemId into button record
    // FPlaceButtonTag and recaptions its box.
    void AssignButtonFunction(quint32 ItemId);
    void AssignWheelButtonFunction(quint32 ItemId);

    // The Macro sub-menu: "Macro Manager" (1101), then one entry per macro of
    // the current profile (1102 + position).
    void RebuildMacroMenu();
    // The "SetButton" refresh: the Macro sub-menu and every box's caption.
    void RefreshButtonLabels();

    void SetButtonCaption(int Index, std::int64_t ItemId);
    void SetWheelButtonCaption(int Index, std::int64_t ItemId);
    // The hint of a box, set when the pointer comes onto it: a single key
    // or a combination with its whole key text; any other function with the
    // whole caption when the box shows it shortened, else none.
    void SetButtonHint(int Index);
    // A wheel box: the whole caption when it is shown shortened, else none.
    void SetWheelButtonHint(int Index);
    QString SingleKeyText(int Index) const;
    QString ComboKeyText(int Index) const;
    // The text a box shows for an item of `menu` (empty when none).
    static QString MenuCaption(const TkoMenuEx& menu, std::int64_t ItemId);

    int CountDistinctAssignedMacros() const;
    int FindProfileMacroIndex(const QString& Name) const;
    // The macros of the current profile in force (at most the list's slots).
    int profileMacroCount() const;

    // Copies macro `position` of the current profile into `record` as a macro
    // assignment (kind 4, function 28, type 17, item 1102 + position).
    void makeMacroAssignment(TBUTTONFUNCINFO& record, int position) const;
    // Macro item m (1102 + position) on button record t: refused with the
    // warning, and the record left as it was, when it would make a sixth
    // distinct macro on the buttons; otherwise stored, copied back and
    // captioned. True when assigned.
    bool AssignMacro(int t, quint32 m);
    // A record turned into Disable with no menu item (item id 0).
    static void makeUnmarkedDisable(TBUTTONFUNCINFO& record);

    int FPlaceButtonTag = 0;
    int FPlaceWheelButtonTag = 0;
    int FCurrentMacro = -1;

    TDM& dm() { return dm_; }
    QAbstractButton* buttonBox(int index) const;
    QAbstractButton* wheelBox(int index) const;

    // The most characters of a combination shown in a box caption; longer
    // texts show their first kComboCut characters and "...".
    static constexpr int kComboCaptionLimit = 12;
    static constexpr int kComboCut = 9;
    // Distinct macros the mouse holds at once.
    static constexpr int kMaxAssignedMacros = 5;
    static constexpr quint32 kMacroMenuItem = 11;
    static constexpr quint32 kMacroManagerItem = 1101;
    static constexpr quint32 kFirstMacroItem = 1102;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    // Remembers the box's record and opens `menu` beside it; false while
    // busy or for a box without a record.
    bool openMenu(TkoMenuEx* menu, QAbstractButton* box, bool wheel);
    ButtonFuncInfoView<std::uint8_t> buttonRecord(int index);
    ButtonFuncInfoView<const std::uint8_t> buttonRecord(int index) const;

    TDM& dm_;
    bool& settingsChanged_;
    Dialogs dialogs_;
    ConfigButtonSet FConfigButtonSet{};
    WheelConfigButtonSet FWheelConfigButtonSet{};
};

}  // namespace px
