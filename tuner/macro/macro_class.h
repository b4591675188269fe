#pragma once
// The macro model: the editing layer between the macros stored in a profile
// (its TMACROKEYINFOLIST) and the macro manager window.
//
// TkoMacroClass holds the macros of one profile as an ordered list (at most
// 20 made here, up to 21 taken from storage), a current macro and one action
// editor for it. TkoActionsClass is that editor: the actions of one macro
// (at most 128) with a current action, a one-action clipboard, delay editing
// and the key pairing check. Every change the editor makes is written back
// into its TkoMacroClass at once, so the list always holds the edited macro.
//
// Invariants kept by every operation:
// - each record's nMacroIndex equals its position after every creation and
//   deletion;
// - MacroListIndex() is -1 exactly when the list is empty;
// - only the first MacroListCount actions of a record mean anything; the
//   later slots keep whatever bytes they held;
// - a macro name is at most 50 characters; one of exactly 50 fills the name
//   field with no terminator.
// Positions outside the lists are refused (the operation does nothing), and
// counts read from a record are kept inside the record's room, so a damaged
// profile never reads or writes outside a list.
//
// Main thread only.

#include "core/records/macro_records.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace px {

class TkoMacroClass;

// The 16-bit value of an action: its low value byte plus 256 times its high
// value byte (a key's code and extended flag, a delay's milliseconds).
inline std::uint16_t actionValue(MacroKeyView<const std::uint8_t> action) {
    return static_cast<std::uint16_t>(action.value1() | (action.value2() << 8));
}

// Writes a macro name: at most 50 characters, without a terminator when it
// fills the field. Longer names are cut; a NUL ends the name.
void setMacroName(MacroKeyInfoView<std::uint8_t> macro, const QString& name);

// Where writing the .macro files stopped, if it did.
struct MacroFileStatus {
    bool written = true;
    QString path;     // the file (or folder) that failed
    QString message;  // what failed and why, in English, with the system's text

    bool ok() const { return written; }
};

class TkoActionsClass {
public:
    static constexpr int kMaxActionsCount = static_cast<int>(kMacroMaxActions);

    // Create: no actions, no clipboard, no current action.
    TkoActionsClass();
    // CtrlCreate: the actions of AMacroKeyInfo (its first MacroListCount,
    // at most 128), the first one current; every change goes to macro
    // AMacroIndex of AMacroClass (not owned; may be null for a detached
    // editor).
    TkoActionsClass(const TMACROKEYINFO& AMacroKeyInfo, int AMacroIndex, TkoMacroClass* AMacroClass);

    int ActionIndex() const { return FActionsIndex; }
    // Accepted only for a valid position.
    void setActionIndex(int value);
    int MacroListCount() const { return static_cast<int>(FActionsList.size()); }
    bool IsFull() const { return MacroListCount() >= FMaxActionsCount; }
    bool IsEmpty() const { return FActionsList.empty(); }
    // The sum of all delay actions, in milliseconds.
    std::uint32_t TotalDelay() const;
    const std::vector<TMACROKEY>& actions() const { return FActionsList; }
    int macroIndex() const { return FMacroIndex; }
    // The clipboard holds an action (and whether it was cut).
    bool hasClipboard() const { return !FSavedActionsList.empty(); }
    bool clipboardIsCut() const { return FCutOperationFlag; }

    // The editor's macro: its own copy with the edited actions and count.
    void GetMacroKeyInfo(TMACROKEYINFO& out) const;
    TMACROKEYINFO macroKeyInfo() const;
    // Writes the edited macro into its list and takes that as its copy.
    void SaveBack();
    // Replaces every action (and the copy) by those of the record.
    void SetMacroKeyInfo(const TMACROKEYINFO& AMacroKeyInfo);

    // Inserts before action AIndex (0 .. n-1); the current action stays the
    // same action.
    void InsertAction(const TMACROKEY& AAction, int AIndex);
    // Inserts after action AIndex (0 .. n-1), or appends for AIndex n.
    void InsertActionAfter(const TMACROKEY& AAction, int AIndex);
    void DeleteAction(int AIndex);
    // The current position follows the action it pointed at.
    void MoveUpAction(int AIndex);
    void MoveDownAction(int AIndex);
    // The clipboard: a copied action can be pasted any number of times, a
    // cut one once. Pasting inserts before action AIndex.
    void CopyAction(int AIndex);
    void CutAction(int AIndex);
    void PasteAction(int AIndex);

    // The 16-bit value of action AIndex; 0 for an invalid position.
    int GetDelayValue(int AIndex) const;
    // Sets the value bytes of action AIndex (any type) to ADelay, kept
    // within 0 .. 65535.
    void SetDelayValue(int AIndex, int ADelay);

    // The key pairing check: counts presses of a key already down, releases
    // of a key already up and keyboard keys left down at the end, and stores
    // HaveErrors / ErrorCount in the macro.
    void CheckErrors();
    // The same count, without storing it.
    int countPairingErrors() const;

private:
    bool validPosition(int index) const { return index >= 0 && index < MacroListCount(); }

    TMACROKEYINFO FORGMacroKeyInfo;
    std::vector<TMACROKEY> FActionsList;
    int FActionsIndex = -1;
    int FMaxActionsCount = kMaxActionsCount;
    TkoMacroClass* FMacroClass = nullptr;
    int FMacroIndex = -1;
    bool FCutOperationFlag = false;
    std::vector<TMACROKEY> FSavedActionsList;
};

class TkoMacroClass {
public:
    static constexpr int kMaxMacroListCount = 20;

    // Create: no macros, no current macro, no editor.
    TkoMacroClass();
    // CtlCreate: Create, then SetMacroKeyInfoList.
    explicit TkoMacroClass(MacroKeyInfoListView<const std::uint8_t> AMacroKeyInfoList);
    ~TkoMacroClass();
    // The editor refers back to its list: neither can be copied or moved.
    TkoMacroClass(const TkoMacroClass&) = delete;
    TkoMacroClass& operator=(const TkoMacroClass&) = delete;

    // Appends the list's macros (at most its 21 slots); the first becomes
    // current when there is any (no editor is built).
    void SetMacroKeyInfoList(MacroKeyInfoListView<const std::uint8_t> AMacroKeyInfoList);
    // The count and the macros into slots 0 .. count-1; later slots stay.
    void GetMacroKeyInfoList(MacroKeyInfoListView<std::uint8_t> AMacroKeyInfoList) const;
    void GetMacroKeyInfoList(TMACROKEYINFOLIST& AMacroKeyInfoList) const { GetMacroKeyInfoList(AMacroKeyInfoList.view()); }

    int MacroListIndex() const { return FMacroListIndex; }
    // Selects a macro and builds a fresh editor for it (also when the same
    // one is selected again); an invalid position is ignored.
    void setMacroListIndex(int value);
    int MacroListCount() const { return static_cast<int>(FMacroKeyInfoList.size()); }
    bool IsFull() const { return MacroListCount() >= FMaxMacroListCount; }
    bool IsEmpty() const { return FMacroKeyInfoList.empty(); }
    // The current macro into `out`; `out` is untouched without one.
    void CurrentMacroKeyInfo(TMACROKEYINFO& out) const { GetMacroKeyItem(FMacroListIndex, out); }
    // The editor of the current macro; null until a macro was selected.
    TkoActionsClass* CurrentMacroAction() const { return FCurrentMacroAction.get(); }

    // Appends an empty macro of that name (cut to 50 characters) and makes
    // its position current; the editor is not rebuilt. Checks neither the
    // limit nor duplicates: the caller does.
    void CreateNewMacro(const QString& AMacroName);
    // Removes the macro at AIndex; the current position stays valid.
    void DeleteMacro(int AIndex);
    // Removes the first macro whose name is exactly AMacroName.
    void DeleteMacro(const QString& AMacroName);
    bool MacroExists(const QString& AMacroName) const { return IndexOfMacroName(AMacroName) >= 0; }
    int IndexOfMacroName(const QString& AMacroName) const;
    // A copy of the macro at AIndex; `out` is untouched for an invalid one.
    void GetMacroKeyItem(int AIndex, TMACROKEYINFO& out) const;
    const TMACROKEYINFO* macroAt(int AIndex) const;

    // The loop count of macro AIndex (kept within 0 .. 65535), then a new
    // editor for it.
    void SetMacroLoopValue(int AIndex, int ALoopValue);
    // Frees the editor and builds a new one for macro AMacroIndex.
    void LoadCurrentMacroAction(int AMacroIndex);
    // Inserts the actions of AMacroKeyInfo after action AIndex of the current
    // macro while it has room (the rest are dropped), then a new editor.
    void InsertMacroAfter(const TMACROKEYINFO& AMacroKeyInfo, int AIndex);

    // What the editor writes back.
    void storeMacro(int AIndex, const TMACROKEYINFO& AMacroKeyInfo);
    void storeErrors(int AIndex, int AHaveErrors, int AErrorCount);

    // Writes each macro of the list (its first nMacroInfoCount, at most 21)
    // as "<name>.macro", 892 bytes, into AMacroPath, creating that folder
    // (one level) when missing. Each file is written atomically. Stops at the
    // first failure: the later files are not written. A macro without a name
    // writes no file; a name that would leave the folder is a failure.
    // Files of deleted macros are never removed.
    static MacroFileStatus SaveMacroKeyInfoListToMacroFiles(MacroKeyInfoListView<const std::uint8_t> AMacroKeyInfoList,
                                                            const QString& AMacroPath);
    // One macro as "<name>.macro" in AMacroPath, as above.
    static MacroFileStatus SaveMacroKeyInfoToMacroFile(MacroKeyInfoView<const std::uint8_t> AMacroKeyInfo,
                                                       const QString& AMacroPath);

private:
    void renumber();
    bool validPosition(int index) const { return index >= 0 && index < MacroListCount(); }

    std::vector<TMACROKEYINFO> FMacroKeyInfoList;
    int FMacroListIndex = -1;
    int FMaxMacroListCount = kMaxMacroListCount;
    std::unique_ptr<TkoActionsClass> FCurrentMacroAction;
};

// The folder string with "/" appended when it lacks one.
QString withTrailingSeparator(const QString& folder);

// True when `name` may name a .macro file in the macro folder: no path
// separator, not "." or "..", no NUL. An empty name is not such a name.
bool isUsableMacroName(const QString& name);

}  // namespace px
