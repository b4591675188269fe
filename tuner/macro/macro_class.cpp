/*
 * Edits a profile's macros in memory. TkoMacroClass holds copies of the list's records, at most
 * its slots, and the selected position; LoadCurrentMacroAction builds a TkoActionsClass over the
 * selected macro. The editor keeps that macro's actions in its own list, and every edit writes the
 * whole record back to the owner with storeMacro, then keeps that as its new original. CheckErrors
 * counts unpaired presses and releases and stores the result in both places. The file functions
 * write one record, or each record of a list, to "<name>.macro" in a macro folder.
 */
#include "tuner/macro/macro_class.h"

#include "platform/registry/atomic_file.h"

#include <QFileInfo>

#include <algorithm>
#include <bitset>
#include <utility>

namespace px {

namespace {

using MacroView = MacroKeyInfoView<std::uint8_t>;

// How many actions of a record mean anything, kept within its 128 slots.
int usedActions(MacroKeyInfoView<const std::uint8_t> macro) {
    return std::clamp<int>(macro.macroListCount(), 0, static_cast<int>(kMacroMaxActions));
}

TMACROKEY actionOf(MacroKeyInfoView<const std::uint8_t> macro, int i) {
    return TMACROKEY::fromBytes(macro.macroList(static_cast<std::size_t>(i)).bytes());
}

// Any state other than 1 counts as a release in the pairing check.
bool isPress(MacroKeyView<const std::uint8_t> action) { return action.nKeyState() == 1; }

// Only keyboard keys, mouse buttons and media keys are paired; delays and any other type are
// skipped.
bool takesPart(std::uint16_t type) {
    return type == MacroActionType::kKeyboardKey || type == MacroActionType::kMouseButton ||
           type == MacroActionType::kMediaKey;
}

}  // namespace

void setMacroName(MacroKeyInfoView<std::uint8_t> macro, const QString& name) {
    using V = MacroKeyInfoView<std::uint8_t>;
    // Cut to the field's length first, then at an embedded NUL, so the stored name ends where the
    // text would.
    QString cut = name.left(static_cast<qsizetype>(kMacroNameChars));
    if (const qsizetype nul = cut.indexOf(QChar(u'\0')); nul >= 0) cut.truncate(nul);
    if (macro.setSzMacroName(cut)) return;
    // Exactly 50 characters: the field is full and has no terminator.
    for (std::size_t i = 0; i < kMacroNameChars; ++i) {
        // Each two-byte cell of the name field takes one UTF-16 unit of the name.
        const auto c = bytes::element<V::kSzMacroName, 2, kMacroNameChars>(macro.bytes(), i);
        bytes::setU16<0>(c, cut.at(static_cast<qsizetype>(i)).unicode());
    }
}

QString withTrailingSeparator(const QString& folder) {
    // Adds '/' only when missing: "a/b" becomes "a/b/", and "a/b/" is kept.
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

bool isUsableMacroName(const QString& name) {
    // A NUL is refused on top of the file name rule.
    return records::isSafeFileName(name) && !name.contains(QChar(u'\0'));
}

// --- TkoActionsClass ------------------------------------------------------

TkoActionsClass::TkoActionsClass() = default;

// The record is kept as the original, so fields other than the actions carry through; the
// selection is 0 when there is any action, else it keeps its initial value.
TkoActionsClass::TkoActionsClass(const TMACROKEYINFO& AMacroKeyInfo, int AMacroIndex, TkoMacroClass* AMacroClass)
    : FORGMacroKeyInfo(AMacroKeyInfo), FMacroClass(AMacroClass), FMacroIndex(AMacroIndex) {
    const int n = usedActions(AMacroKeyInfo);
    for (int i = 0; i < n; ++i) FActionsList.push_back(actionOf(AMacroKeyInfo, i));
    if (!FActionsList.empty()) FActionsIndex = 0;
}

void TkoActionsClass::setActionIndex(int value) {
    // A position the list does not have is ignored.
    if (validPosition(value)) FActionsIndex = value;
}

std::uint32_t TkoActionsClass::TotalDelay() const {
    std::uint32_t total = 0;
    // Only delay actions add up; 32 bits hold even 128 delays of 65535.
    for (const TMACROKEY& a : FActionsList)
        if (a.view().nKeyType() == MacroActionType::kDelay) total += actionValue(a.view());
    return total;
}

void TkoActionsClass::GetMacroKeyInfo(TMACROKEYINFO& out) const {
    // Starting from the original keeps the name, loop count and flags. Only the count and the
    // first count slots are replaced; slots past the new count keep the original's bytes.
    out = FORGMacroKeyInfo;
    const MacroView v = out.view();
    v.setMacroListCount(MacroListCount());
    for (std::size_t i = 0; i < FActionsList.size(); ++i) v.macroList(i).assign(FActionsList[i].bytes());
}

TMACROKEYINFO TkoActionsClass::macroKeyInfo() const {
    TMACROKEYINFO r;
    GetMacroKeyInfo(r);
    return r;
}

void TkoActionsClass::SaveBack() {
    // Stored in the owner's list first, when there is an owner, then kept as the original that the
    // next write-back starts from.
    const TMACROKEYINFO edited = macroKeyInfo();
    if (FMacroClass != nullptr) FMacroClass->storeMacro(FMacroIndex, edited);
    FORGMacroKeyInfo = edited;
}

void TkoActionsClass::SetMacroKeyInfo(const TMACROKEYINFO& AMacroKeyInfo) {
    // The actions are rebuilt from the new record; SaveBack then stores it in the owner at this
    // editor's position.
    FActionsList.clear();
    const int n = usedActions(AMacroKeyInfo);
    for (int i = 0; i < n; ++i) FActionsList.push_back(actionOf(AMacroKeyInfo, i));
    FActionsIndex = FActionsList.empty() ? -1 : 0;
    FORGMacroKeyInfo = AMacroKeyInfo;
    SaveBack();
}

void TkoActionsClass::InsertAction(const TMACROKEY& AAction, int AIndex) {
    // Insertion is only before an existing action; the end of the list goes through
    // InsertActionAfter with AIndex equal to the count.
    if (IsFull() || !validPosition(AIndex)) return;
    FActionsList.insert(FActionsList.begin() + AIndex, AAction);
    // A selected action at AIndex moves down with it: with 2 selected, inserting at 2 selects 3.
    if (AIndex == FActionsIndex) FActionsIndex = AIndex + 1;
    SaveBack();
}

void TkoActionsClass::InsertActionAfter(const TMACROKEY& AAction, int AIndex) {
    if (IsFull()) return;
    // Appends when AIndex equals the count; any other invalid index changes nothing. The selection
    // is not moved.
    if (validPosition(AIndex)) {
        FActionsList.insert(FActionsList.begin() + AIndex + 1, AAction);
    } else if (AIndex == MacroListCount()) {
        FActionsList.push_back(AAction);
    } else {
        return;
    }
    SaveBack();
}

void TkoActionsClass::DeleteAction(int AIndex) {
    if (IsEmpty() || !validPosition(AIndex)) return;
    FActionsList.erase(FActionsList.begin() + AIndex);
    // The selection moves onto the new last action when it fell off the end: with three actions
    // and 2 selected, deleting 2 selects 1; an empty list gives -1.
    if (FActionsIndex >= MacroListCount()) FActionsIndex = MacroListCount() - 1;
    SaveBack();
}

void TkoActionsClass::MoveUpAction(int AIndex) {
    // The first action has nowhere to go up; a selection on either swapped action follows it.
    if (AIndex <= 0 || !validPosition(AIndex)) return;
    std::swap(FActionsList[static_cast<std::size_t>(AIndex)], FActionsList[static_cast<std::size_t>(AIndex - 1)]);
    if (FActionsIndex == AIndex) FActionsIndex = AIndex - 1;
    else if (FActionsIndex == AIndex - 1) FActionsIndex = AIndex;
    SaveBack();
}

void TkoActionsClass::MoveDownAction(int AIndex) {
    // The last action cannot move down.
    if (!validPosition(AIndex) || AIndex == MacroListCount() - 1) return;
    std::swap(FActionsList[static_cast<std::size_t>(AIndex)], FActionsList[static_cast<std::size_t>(AIndex + 1)]);
    if (FActionsIndex == AIndex) FActionsIndex = AIndex + 1;
    else if (FActionsIndex == AIndex + 1) FActionsIndex = AIndex;
    SaveBack();
}

void TkoActionsClass::CopyAction(int AIndex) {
    if (IsEmpty() || !validPosition(AIndex)) return;
    // The clipboard holds a single action; a copy clears the cut flag, so it can be pasted again
    // and again.
    FSavedActionsList = {FActionsList[static_cast<std::size_t>(AIndex)]};
    FCutOperationFlag = false;
    SaveBack();
}

void TkoActionsClass::CutAction(int AIndex) {
    if (IsEmpty() || !validPosition(AIndex)) return;
    FSavedActionsList = {FActionsList[static_cast<std::size_t>(AIndex)]};
    // DeleteAction does the write-back; the flag is set once the action is gone.
    DeleteAction(AIndex);
    FCutOperationFlag = true;
}

void TkoActionsClass::PasteAction(int AIndex) {
    if (FSavedActionsList.empty()) return;
    InsertAction(FSavedActionsList.front(), AIndex);
    // A cut action pastes once: the clipboard is emptied after its first paste.
    if (FCutOperationFlag) {
        FSavedActionsList.clear();
        FCutOperationFlag = false;
    }
}

int TkoActionsClass::GetDelayValue(int AIndex) const {
    // 0 for a position the list does not have; the value is read the same way for any action type.
    if (!validPosition(AIndex)) return 0;
    return actionValue(FActionsList[static_cast<std::size_t>(AIndex)].view());
}

void TkoActionsClass::SetDelayValue(int AIndex, int ADelay) {
    if (!validPosition(AIndex)) return;
    // Held to 16 bits: 70000 is stored as 65535, and -5 as 0.
    FActionsList[static_cast<std::size_t>(AIndex)].view().setDelay(static_cast<std::uint16_t>(std::clamp(ADelay, 0, 0xFFFF)));
    SaveBack();
}

int TkoActionsClass::countPairingErrors() const {
    // One state per 16-bit action value: the normal and the extended key of
    // one code are different keys, while mouse buttons and media keys share
    // the table with keyboard keys of the same value.
    std::bitset<0x10000> pressed;
    std::bitset<0x10000> keyboardSeen;
    std::vector<std::uint16_t> keyboardKeys;
    int errors = 0;
    for (const TMACROKEY& a : FActionsList) {
        const auto v = a.view();
        if (!takesPart(v.nKeyType())) continue;
        const std::uint16_t key = actionValue(v);
        if (isPress(v)) {
            // A second press of a key already down counts one error, as does a release of a key
            // not down: press K, press K, release K gives 1 and leaves K up.
            if (pressed[key]) ++errors;
            else pressed[key] = true;
        } else {
            if (!pressed[key]) ++errors;
            else pressed[key] = false;
        }
        if (v.nKeyType() == MacroActionType::kKeyboardKey && !keyboardSeen[key]) {
            keyboardSeen[key] = true;
            keyboardKeys.push_back(key);
        }
    }
    // At the end each keyboard key still down counts one more error.
    for (const std::uint16_t key : keyboardKeys)
        if (pressed[key]) ++errors;
    return errors;
}

void TkoActionsClass::CheckErrors() {
    const int errors = countPairingErrors();
    // The flag is 1 with any error; the count is the number found, 0 otherwise.
    const int have = errors > 0 ? 1 : 0;
    const int count = errors > 0 ? errors : 0;
    // Without an owner only the editor's copy takes the result.
    if (FMacroClass != nullptr) FMacroClass->storeErrors(FMacroIndex, have, count);
    // The editor's copy follows, so that a later write-back (a delay edit)
    // does not bring back the result of an earlier check.
    FORGMacroKeyInfo.view().setHaveErrors(have);
    FORGMacroKeyInfo.view().setErrorCount(count);
}

// --- TkoMacroClass --------------------------------------------------------

TkoMacroClass::TkoMacroClass() = default;

TkoMacroClass::TkoMacroClass(MacroKeyInfoListView<const std::uint8_t> AMacroKeyInfoList) {
    SetMacroKeyInfoList(AMacroKeyInfoList);
}

TkoMacroClass::~TkoMacroClass() = default;

void TkoMacroClass::SetMacroKeyInfoList(MacroKeyInfoListView<const std::uint8_t> AMacroKeyInfoList) {
    // Copies at most the list's slots, appended to what the class holds; the selection is 0 when
    // any record came.
    const std::size_t count = std::min<std::size_t>(AMacroKeyInfoList.nMacroInfoCount(), kMacroListSlots);
    for (std::size_t i = 0; i < count; ++i)
        FMacroKeyInfoList.push_back(TMACROKEYINFO::fromBytes(AMacroKeyInfoList.macroInfos(i).bytes()));
    if (!FMacroKeyInfoList.empty()) FMacroListIndex = 0;
}

void TkoMacroClass::GetMacroKeyInfoList(MacroKeyInfoListView<std::uint8_t> AMacroKeyInfoList) const {
    // The list never holds more than the record's 21 slots.
    AMacroKeyInfoList.setNMacroInfoCount(static_cast<std::uint16_t>(FMacroKeyInfoList.size()));
    // Only the first size slots are written; those after keep whatever the target held.
    for (std::size_t i = 0; i < FMacroKeyInfoList.size(); ++i)
        AMacroKeyInfoList.macroInfos(i).assign(FMacroKeyInfoList[i].bytes());
}

void TkoMacroClass::setMacroListIndex(int value) {
    // Selecting a macro rebuilds the action editor for it; a position the list does not have
    // changes nothing.
    if (!validPosition(value)) return;
    FMacroListIndex = value;
    LoadCurrentMacroAction(value);
}

void TkoMacroClass::renumber() {
    // Each record's stored position is kept equal to its place in the list after any insert or
    // delete.
    for (std::size_t i = 0; i < FMacroKeyInfoList.size(); ++i)
        FMacroKeyInfoList[i].view().setNMacroIndex(static_cast<std::uint16_t>(i));
}

void TkoMacroClass::CreateNewMacro(const QString& AMacroName) {
    // The record room of a stored list is the hard limit, whatever the caller
    // checked.
    if (FMacroKeyInfoList.size() >= kMacroListSlots) return;
    // The new macro goes at the end, has no actions and becomes the selection.
    FMacroListIndex = MacroListCount();
    TMACROKEYINFO macro;
    macro.view().setNMacroIndex(static_cast<std::uint16_t>(FMacroListIndex));
    macro.view().setMacroListCount(0);
    setMacroName(macro.view(), AMacroName);
    FMacroKeyInfoList.push_back(macro);
    renumber();
}

void TkoMacroClass::DeleteMacro(int AIndex) {
    if (!validPosition(AIndex)) return;
    FMacroKeyInfoList.erase(FMacroKeyInfoList.begin() + AIndex);
    renumber();
    // The selection is held to the list: with three macros and 2 selected, deleting 2 selects 1;
    // an empty list gives -1.
    if (FMacroKeyInfoList.empty()) FMacroListIndex = -1;
    else if (FMacroListIndex >= MacroListCount()) FMacroListIndex = MacroListCount() - 1;
}

// An unknown name gives -1, which the position check turns away.
void TkoMacroClass::DeleteMacro(const QString& AMacroName) { DeleteMacro(IndexOfMacroName(AMacroName)); }

int TkoMacroClass::IndexOfMacroName(const QString& AMacroName) const {
    // An exact, case-sensitive match; the first one wins.
    for (std::size_t i = 0; i < FMacroKeyInfoList.size(); ++i)
        if (FMacroKeyInfoList[i].view().szMacroName() == AMacroName) return static_cast<int>(i);
    return -1;
}

void TkoMacroClass::GetMacroKeyItem(int AIndex, TMACROKEYINFO& out) const {
    // `out` is left untouched for a position the list does not have.
    if (const TMACROKEYINFO* m = macroAt(AIndex)) out = *m;
}

const TMACROKEYINFO* TkoMacroClass::macroAt(int AIndex) const {
    // The pointer is into the list, so it is to be kept only until the list changes.
    return validPosition(AIndex) ? &FMacroKeyInfoList[static_cast<std::size_t>(AIndex)] : nullptr;
}

void TkoMacroClass::SetMacroLoopValue(int AIndex, int ALoopValue) {
    if (!validPosition(AIndex)) return;
    FMacroKeyInfoList[static_cast<std::size_t>(AIndex)].view().setNLoopCount(
        static_cast<std::uint16_t>(std::clamp(ALoopValue, 0, 0xFFFF)));
    // The editor is rebuilt, so its next write-back does not put the old loop count back.
    LoadCurrentMacroAction(AIndex);
}

void TkoMacroClass::LoadCurrentMacroAction(int AMacroIndex) {
    if (!validPosition(AMacroIndex)) return;
    // The old editor goes before the new one is built from the current record.
    FCurrentMacroAction.reset();
    TMACROKEYINFO current;
    CurrentMacroKeyInfo(current);
    FCurrentMacroAction = std::make_unique<TkoActionsClass>(current, AMacroIndex, this);
}

void TkoMacroClass::InsertMacroAfter(const TMACROKEYINFO& AMacroKeyInfo, int AIndex) {
    // Nothing happens without an editor. Action i goes after AIndex + i, so the order is kept:
    // after 3, two actions land at 4 and 5; it stops once the macro is full. The editor is then
    // rebuilt, its selection back at the first action.
    if (FCurrentMacroAction == nullptr) return;
    const int n = usedActions(AMacroKeyInfo);
    for (int i = 0; i < n && !FCurrentMacroAction->IsFull(); ++i)
        FCurrentMacroAction->InsertActionAfter(actionOf(AMacroKeyInfo, i), AIndex + i);
    LoadCurrentMacroAction(FMacroListIndex);
}

void TkoMacroClass::storeMacro(int AIndex, const TMACROKEYINFO& AMacroKeyInfo) {
    // The editor's write-back target; a position the list does not have is ignored.
    if (validPosition(AIndex)) FMacroKeyInfoList[static_cast<std::size_t>(AIndex)] = AMacroKeyInfo;
}

void TkoMacroClass::storeErrors(int AIndex, int AHaveErrors, int AErrorCount) {
    if (!validPosition(AIndex)) return;
    // The flags are set on the list's own record.
    const MacroView v = FMacroKeyInfoList[static_cast<std::size_t>(AIndex)].view();
    v.setHaveErrors(AHaveErrors);
    v.setErrorCount(AErrorCount);
}

MacroFileStatus TkoMacroClass::SaveMacroKeyInfoToMacroFile(MacroKeyInfoView<const std::uint8_t> AMacroKeyInfo,
                                                           const QString& AMacroPath) {
    auto failed = [](const QString& path, const QString& message) { return MacroFileStatus{false, path, message}; };
    // A missing folder is an error, while a macro without a name writes nothing and returns a
    // default status.
    if (AMacroPath.isEmpty()) return failed(AMacroPath, QStringLiteral("No macro folder is set"));
    const QString folder = withTrailingSeparator(AMacroPath);
    const QString name = AMacroKeyInfo.szMacroName();
    if (name.isEmpty()) return {};  // nothing to name the file after
    if (!isUsableMacroName(name))
        return failed(folder + name, QStringLiteral("The macro name \"%1\" cannot name a file in the macro folder").arg(name));

    if (!QFileInfo(folder).isDir()) {
        // A missing folder is made with owner-only permissions; the trailing '/' added above is
        // dropped for the call.
        const files::FileStatus made = files::makeDirectory(folder.chopped(1), 0700);
        if (!made.ok()) return failed(folder, made.message);
    }
    // Folder "/m" and name "Fire" give "/m/Fire.macro", written in one step with owner-only
    // permissions.
    const QString path = folder + name + QStringLiteral(".macro");
    const files::FileStatus written = files::writeFileAtomically(path, AMacroKeyInfo.bytes(), 0600);
    if (!written.ok()) return failed(path, written.message);
    return {};
}

MacroFileStatus TkoMacroClass::SaveMacroKeyInfoListToMacroFiles(
    MacroKeyInfoListView<const std::uint8_t> AMacroKeyInfoList, const QString& AMacroPath) {
    const std::size_t count = std::min<std::size_t>(AMacroKeyInfoList.nMacroInfoCount(), kMacroListSlots);
    // An empty folder only fails when there is a record to write.
    if (count > 0 && AMacroPath.isEmpty()) return {false, AMacroPath, QStringLiteral("No macro folder is set")};
    for (std::size_t i = 0; i < count; ++i) {
        MacroFileStatus status = SaveMacroKeyInfoToMacroFile(AMacroKeyInfoList.macroInfos(i), AMacroPath);
        // Stops at the first failure; files written before it stay.
        if (!status.ok()) return status;
    }
    return {};
}

}  // namespace px
