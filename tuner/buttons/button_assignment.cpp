/*
 * Turns menu choices into button and wheel records of the current profile and keeps the boxes'
 * captions and hints in step with those records. Clicking a box opens one of three menus with the
 * record's item id checked and stores the box's tag; the menu's click handler then reads that tag.
 * Each assignment edits the record, calls SaveBackToCurrentProfileInfo and sets the box's caption.
 * RefreshButtonLabels rebuilds the macro sub-menu and recomputes every caption from the profile,
 * as after a profile switch. InitControlTables must run before any hint can show, and boxes read
 * their record index from their "Tag" property.
 */
#include "tuner/buttons/button_assignment.h"

#include "core/records/button_function_table.h"
#include "core/store/data_module.h"
#include "core/device/device_encoders.h"
#include "core/services/key_code.h"
#include "core/services/ko_language.h"
#include "tuner/buttons/button_menus.h"
#include "tuner/dialogs/combo_key_dialog.h"
#include "tuner/dialogs/fire_key_dialog.h"
#include "tuner/dialogs/single_key_dialog.h"
#include "tuner/widgets/image_button.h"
#include "tuner/widgets/message_dialog.h"

#include <QAbstractButton>
#include <QEvent>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <set>

namespace px {

namespace {

// Inclusive at both ends: between(5, 1, 5) and between(1, 1, 5) are both true.
bool between(std::int64_t v, std::int64_t low, std::int64_t high) { return v >= low && v <= high; }

}  // namespace

// Each dialog hook defaults to the module's own Show…Dialog. The assignment code takes a result of
// 1 as accepted and anything else as cancelled. The menus are built here, so they exist before any
// box can be clicked.
TButtonAssignment::TButtonAssignment(TDM& dm, bool& settingsChanged, QObject* parent)
    : QObject(parent), dm_(dm), settingsChanged_(settingsChanged) {
    dialogs_.singleKey = [](TSINGLEKEYINFO& info) { return ShowSingleKeyDialog(info); };
    dialogs_.comboKey = [](TCOMBOKEYINFO& info) { return ShowComboKeyDialog(info); };
    dialogs_.fireKey = [](TFIREKEYINFO& info) { return ShowFireKeyDialog(info); };
    buildMenus();
}

TButtonAssignment::~TButtonAssignment() = default;

// The menus are children of this object and live as long as it does. The general and primary menus
// share one handler, so a choice in either goes through koMenuEx1ItemsClick and FPlaceButtonTag.
// The wheel menu has its own handler.
void TButtonAssignment::buildMenus() {
    koMenuEx1 = new TkoMenuEx(this);
    koMenuExLRBUTTON = new TkoMenuEx(this);
    koMenuEx2 = new TkoMenuEx(this);
    koMenuEx1->setObjectName(QStringLiteral("koMenuEx1"));
    koMenuExLRBUTTON->setObjectName(QStringLiteral("koMenuExLRBUTTON"));
    koMenuEx2->setObjectName(QStringLiteral("koMenuEx2"));
    button_menus::fillButtonMenu(*koMenuEx1);
    button_menus::fillPrimaryButtonMenu(*koMenuExLRBUTTON);
    button_menus::fillWheelMenu(*koMenuEx2);
    const auto buttonChoice = [this](TkoMenuItemEx*, const QString&, quint32 id, void*, int) { koMenuEx1ItemsClick(id); };
    koMenuEx1->OnItemsClick = buttonChoice;
    koMenuExLRBUTTON->OnItemsClick = buttonChoice;
    koMenuEx2->OnItemsClick = [this](TkoMenuItemEx*, const QString&, quint32 id, void*, int) { koMenuEx2ItemsClick(id); };
}

void TButtonAssignment::InitControlTables(const ConfigButtonSet& buttons, const WheelConfigButtonSet& wheel) {
    // Filters come off the previous boxes before the sets are replaced, so a box left out of the
    // new sets stops sending hints. Null entries are skipped in every pass.
    for (QAbstractButton* box : FConfigButtonSet)
        if (box != nullptr) box->removeEventFilter(this);
    for (QAbstractButton* box : FWheelConfigButtonSet)
        if (box != nullptr) box->removeEventFilter(this);
    FConfigButtonSet = buttons;
    FWheelConfigButtonSet = wheel;
    // The hint follows the record (or the whole caption) when the pointer
    // comes. A caption too wide for its box keeps its number and its
    // beginning; the rest is elided.
    const auto prepare = [this](QAbstractButton* box) {
        if (box == nullptr) return;
        box->installEventFilter(this);
        if (auto* image = qobject_cast<ImageButton*>(box)) image->setElideMode(Qt::ElideRight);
    };
    for (QAbstractButton* box : FConfigButtonSet) prepare(box);
    for (QAbstractButton* box : FWheelConfigButtonSet) prepare(box);
}

QAbstractButton* TButtonAssignment::buttonBox(int index) const {
    // An index out of range gives null, and the caption and hint setters then leave that box
    // alone.
    if (index < 0 || index >= static_cast<int>(FConfigButtonSet.size())) return nullptr;
    return FConfigButtonSet[static_cast<std::size_t>(index)];
}

QAbstractButton* TButtonAssignment::wheelBox(int index) const {
    if (index < 0 || index >= static_cast<int>(FWheelConfigButtonSet.size())) return nullptr;
    return FWheelConfigButtonSet[static_cast<std::size_t>(index)];
}

bool TButtonAssignment::eventFilter(QObject* watched, QEvent* event) {
    // The wheel set is searched first, so a box found there gets the wheel hint for its "Tag". The
    // event is always passed on and never consumed.
    if (event->type() == QEvent::Enter) {
        auto* box = qobject_cast<QAbstractButton*>(watched);
        if (box != nullptr && std::find(FWheelConfigButtonSet.begin(), FWheelConfigButtonSet.end(), box) != FWheelConfigButtonSet.end())
            SetWheelButtonHint(box->property("Tag").toInt());
        else if (box != nullptr)
            SetButtonHint(box->property("Tag").toInt());
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// The whole caption of a box whose caption is drawn shortened; empty when
// it shows whole.
QString elidedCaption(const QAbstractButton& box) {
    // Only an ImageButton can report that its text is elided, so for any other button type this is
    // always empty.
    const auto* image = qobject_cast<const ImageButton*>(&box);
    return image != nullptr && image->isTextElided() ? image->text() : QString();
}

}  // namespace

// A live view into the current profile: writes through it change the profile at once. The index is
// not checked here, so callers check it first.
ButtonFuncInfoView<std::uint8_t> TButtonAssignment::buttonRecord(int index) {
    return dm_.currentProfileInfo().view().configInfo().buttonFuncInfo(static_cast<std::size_t>(index));
}

ButtonFuncInfoView<const std::uint8_t> TButtonAssignment::buttonRecord(int index) const {
    return dm_.currentProfileInfo().view().configInfo().buttonFuncInfo(static_cast<std::size_t>(index));
}

// --- the boxes and the menus -----------------------------------------------------

bool TButtonAssignment::openMenu(TkoMenuEx* menu, QAbstractButton* box, bool wheel) {
    // Nothing opens while busy returns true or the tag is outside the records. The stored tag
    // decides which record the later menu click assigns, so a choice always goes to the box whose
    // menu was opened last.
    if (box == nullptr || (busy && busy())) return false;
    const int tag = box->property("Tag").toInt();
    if (tag < 0 || tag >= static_cast<int>(wheel ? kWheelRecords : kProfileButtons)) return false;
    const auto config = dm_.currentProfileInfo().view().configInfo();
    const auto record = wheel ? config.vWheelButtonFuncInfo(static_cast<std::size_t>(tag)) : config.buttonFuncInfo(static_cast<std::size_t>(tag));
    (wheel ? FPlaceWheelButtonTag : FPlaceButtonTag) = tag;
    // The current function carries the check mark.
    menu->ShowMainMenu(record.itemId(), box, vgPlacementRightCenter);
    return true;
}

// Each click handler only picks a menu and whether the tag indexes wheel records: the primary menu
// here, the general menu next, the wheel menu last.
void TButtonAssignment::BtnSet1Click(QAbstractButton* box) { openMenu(koMenuExLRBUTTON, box, false); }

void TButtonAssignment::BtnSet3Click(QAbstractButton* box) { openMenu(koMenuEx1, box, false); }

void TButtonAssignment::BtnSet8Click(QAbstractButton* box) { openMenu(koMenuEx2, box, true); }

void TButtonAssignment::koMenuEx1ItemsClick(quint32 AMenuItemID) {
    // The wheel menu's handler never sets this flag.
    AssignButtonFunctionFromMenu(FPlaceButtonTag, AMenuItemID);
    // Also when a dialog was cancelled or the assignment refused.
    settingsChanged_ = true;
}

void TButtonAssignment::koMenuEx2ItemsClick(quint32 AMenuItemID) { AssignWheelButtonFunction(AMenuItemID); }

// Lets a caller assign to a given tag without opening a menu; it overwrites FPlaceButtonTag as it
// goes.
void TButtonAssignment::AssignButtonFunctionFromMenu(int ATag, quint32 AMenuItemID) {
    FPlaceButtonTag = ATag;
    AssignButtonFunction(AMenuItemID);
}

// --- assignments ------------------------------------------------------------------------

void TButtonAssignment::AssignButtonFunction(quint32 ItemId) {
    const int t = FPlaceButtonTag;
    if (t < 0 || t >= static_cast<int>(kProfileButtons)) return;
    // All edits go to this copy. Any early return (a cancelled dialog, an unknown item, a failed
    // lookup) leaves the profile's record untouched.
    TBUTTONFUNCINFO working = TBUTTONFUNCINFO::fromBytes(buttonRecord(t).bytes());
    auto w = working.view();
    // Maps a menu id to its row in the function table.
    const auto tableRow = [](std::int64_t item) { return static_cast<std::uint16_t>(FunctionIndexOfMenuId(static_cast<std::int32_t>(item))); };

    // Tags 0 and 1 take any item as a plain function looked up in the table.
    if (t == 0 || t == 1) {
        // The primary buttons: Click or Right Click, and never both on Right Click.
        w.setKind(ButtonKind::kPlain);
        w.setFunctionId(tableRow(ItemId));
        w.setItemId(static_cast<std::int32_t>(ItemId));
        if (w.functionId() == ButtonFunction::kRightClick) {
            const int other = t == 0 ? 1 : 0;
            // This write goes straight to the profile's record of the other primary button, not
            // through a copy. The save below stores it together with this button's record.
            auto o = buttonRecord(other);
            o.setFunctionId(ButtonFunction::kClick);
            o.setItemId(1);
            o.setFunctionType(FunctionType::kLeftClick);
            SetButtonCaption(other, 1);
        }
    } else if (between(ItemId, 1, 5) || between(ItemId, 12, 14)) {
        w.setKind(ItemId <= 5 ? ButtonKind::kPlain : ButtonKind::kSensitivity);
        w.setFunctionId(tableRow(ItemId));
        w.setItemId(static_cast<std::int32_t>(ItemId));
    } else if (ItemId == 6) {
        // The dialog starts from the button's current key. A missing hook aborts the same way a
        // cancel does.
        TSINGLEKEYINFO key = TSINGLEKEYINFO::fromBytes(w.singleKey().bytes());
        if (!dialogs_.singleKey || dialogs_.singleKey(key) != 1) return;
        w.setKind(ButtonKind::kSingleKey);
        w.setFunctionId(ButtonFunction::kSingleKey);
        w.singleKey().assign(key.bytes());
        w.setItemId(6);
    } else if (ItemId == 7) {
        TCOMBOKEYINFO combo = TCOMBOKEYINFO::fromBytes(w.comboKey().bytes());
        if (!dialogs_.comboKey || dialogs_.comboKey(combo) != 1) return;
        w.setKind(ButtonKind::kKeyCombination);
        w.setFunctionId(ButtonFunction::kComboKey);
        w.comboKey().assign(combo.bytes());
        w.setItemId(7);
    } else if (between(ItemId, 801, 808) || between(ItemId, 901, 906)) {
        TCOMBOKEYINFO combo;
        const bool known = ItemId < 900 ? GetEditHotKeyInfo(static_cast<int>(ItemId) - 801, combo)
                                        : GetWindowsHotKeyInfo(static_cast<int>(ItemId) - 901, combo);
        if (!known) return;
        w.comboKey().assign(combo.bytes());
        w.setKind(ButtonKind::kKeyCombination);
        w.setFunctionId(tableRow(ItemId));
        w.setItemId(static_cast<std::int32_t>(ItemId));
    } else if (between(ItemId, 1001, 1007)) {
        THID_CODE_INFO media;
        // 1001–1007 index the media codes 0–6 (1004 gives 3). The modifier is always cleared.
        if (!GetMediaHidCodeInfo(static_cast<int>(ItemId) - 1001, media)) return;
        w.hidCode().setNKeyValue1(media.view().nKeyValue1());
        w.hidCode().setNKeyValue2(media.view().nKeyValue2());
        w.hidCode().setNModifier(0);
        w.setKind(ButtonKind::kHidCode);
        w.setFunctionId(tableRow(ItemId));
        w.setItemId(static_cast<std::int32_t>(ItemId));
    } else if (ItemId == 15) {
        TFIREKEYINFO fire = TFIREKEYINFO::fromBytes(w.fireKey().bytes());
        // A delay of 0 is read as the button having no fire setting of its own.
        if (fire.view().delyValue() == 0) {
            // A button without a fire setting of its own starts from the
            // profile-wide fire values.
            const auto config = dm_.currentProfileInfo().view().configInfo();
            fire.view().setDelyValue(static_cast<std::uint16_t>(config.fireKeySpeed()));
            fire.view().setNLoopCount(static_cast<std::uint16_t>(config.fireKeyCount()));
        }
        if (!dialogs_.fireKey || dialogs_.fireKey(fire) != 1) return;
        w.setKind(ButtonKind::kFireKey);
        w.setFunctionId(ButtonFunction::kFireKey);
        w.fireKey().assign(fire.bytes());
        w.setItemId(15);
    } else if (ItemId == 16) {
        // Disable clears both key values and the modifier.
        w.setKind(ButtonKind::kHidCode);
        w.hidCode().setNKeyValue1(0);
        w.hidCode().setNKeyValue2(0);
        w.hidCode().setNModifier(0);
        w.setFunctionId(ButtonFunction::kDisable);
        w.setItemId(16);
    } else if (ItemId == kMacroManagerItem) {
        if (ManageMacros) ManageMacros(t);
        return;
    } else if (between(ItemId, kFirstMacroItem, 1199)) {
        AssignMacro(t, ItemId);
        return;
    } else {
        return;  // an item that assigns nothing (a sub-menu, or no such item)
    }

    // When no table row matches the function id, the previous function type stays.
    if (const auto row = ButtonFunctionRowOf(w.functionId())) w.setFunctionType(row->functionType);
    buttonRecord(t).assign(working.bytes());
    dm_.SaveBackToCurrentProfileInfo();
    SetButtonCaption(t, ItemId);
}

// The item id is kFirstMacroItem plus the position. The macro's whole record is copied from the
// profile's list and tagged with its index, which is what CountDistinctAssignedMacros counts.
void TButtonAssignment::makeMacroAssignment(TBUTTONFUNCINFO& record, int position) const {
    auto w = record.view();
    w.setItemId(static_cast<std::int32_t>(kFirstMacroItem) + position);
    w.setFunctionId(ButtonFunction::kMacro);
    w.setKind(ButtonKind::kMacro);
    w.macro().assign(dm_.currentProfileInfo().view().macroKeyInfoList().macroInfos(static_cast<std::size_t>(position)).bytes());
    w.macro().setNMacroIndex(static_cast<std::uint16_t>(position));
    w.setFunctionType(FunctionType::kMacro);
}

// Item id 0 marks no menu entry, so RefreshButtonLabels finds the caption through the function id
// instead.
void TButtonAssignment::makeUnmarkedDisable(TBUTTONFUNCINFO& record) {
    auto w = record.view();
    w.setItemId(0);
    w.setFunctionId(ButtonFunction::kDisable);
    w.setKind(ButtonKind::kHidCode);
    w.setFunctionType(FunctionType::kHidCode);
    w.hidCode().setNKeyValue1(0);
    w.hidCode().setNKeyValue2(0);
    w.hidCode().setNModifier(0);
}

bool TButtonAssignment::AssignMacro(int t, quint32 m) {
    // The last two digits, less 2, pick the macro: item 1105 gives position 3, which must be below
    // profileMacroCount.
    const int position = static_cast<int>(m % 100) - 2;
    if (t < 0 || t >= static_cast<int>(kProfileButtons) || m < kFirstMacroItem || m > 1199 || position >= profileMacroCount())
        return false;
    // The record is written into the profile before counting because CountDistinctAssignedMacros
    // reads the profile. Above the limit the kept bytes are restored and nothing is saved.
    // FCurrentMacro is set even when the assignment is refused.
    const TBUTTONFUNCINFO kept = TBUTTONFUNCINFO::fromBytes(buttonRecord(t).bytes());
    TBUTTONFUNCINFO working = kept;
    FCurrentMacro = position;
    makeMacroAssignment(working, position);
    buttonRecord(t).assign(working.bytes());
    if (CountDistinctAssignedMacros() > kMaxAssignedMacros) {
        ShowMessageDialog(TranslateText(QStringLiteral("Warning!")),
                          TranslateText(QStringLiteral("You can assign macros to buttons shall not exceed 5 .")), QString());
        buttonRecord(t).assign(kept.bytes());
        return false;
    }
    dm_.SaveBackToCurrentProfileInfo();
    SetButtonCaption(t, m);
    return true;
}

void TButtonAssignment::AssignWheelButtonFunction(quint32 ItemId) {
    const int t = FPlaceWheelButtonTag;
    // Items 1–6 map to function ids 0–5 (item 3 gives 2). The record is changed in place and no
    // dialog is involved.
    if (t < 0 || t >= static_cast<int>(kWheelRecords) || ItemId < 1 || ItemId > 6) return;
    auto w = dm_.currentProfileInfo().view().configInfo().vWheelButtonFuncInfo(static_cast<std::size_t>(t));
    w.setKind(ButtonKind::kPlain);
    w.setFunctionId(static_cast<std::uint16_t>(ItemId - 1));
    w.setItemId(static_cast<std::int32_t>(ItemId));
    dm_.SaveBackToCurrentProfileInfo();
    SetWheelButtonCaption(t, ItemId);
}

// --- macros ---------------------------------------------------------------------------

int TButtonAssignment::profileMacroCount() const {
    // The stored count is capped at the list's slots, so loops over macros never index past the
    // list, whatever count the file holds.
    const int count = dm_.currentProfileInfo().view().macroKeyInfoList().nMacroInfoCount();
    return std::min(count, static_cast<int>(kMacroListSlots));
}

int TButtonAssignment::CountDistinctAssignedMacros() const {
    // A set of macro indexes, so one macro on several buttons counts once toward the limit.
    // Records 0–9 are read.
    std::set<std::uint16_t> macros;
    for (int i = 0; i < 10; ++i) {
        const auto r = buttonRecord(i);
        if (r.kind() == ButtonKind::kMacro) macros.insert(r.macro().nMacroIndex());
    }
    return static_cast<int>(macros.size());
}

int TButtonAssignment::FindProfileMacroIndex(const QString& Name) const {
    const auto list = dm_.currentProfileInfo().view().macroKeyInfoList();
    // The first macro whose name matches wins; -1 when no macro has that name.
    for (int i = 0; i < profileMacroCount(); ++i)
        if (list.macroInfos(static_cast<std::size_t>(i)).szMacroName() == Name) return i;
    return -1;
}

void TButtonAssignment::RebuildMacroMenu() {
    // kMacroMenuItem is a 1-based position among koMenuEx1's top items. Its sub-menu is rebuilt as
    // "Macro Manager" followed by one entry per macro, in list order. The primary menu is not
    // touched.
    TkoMenuItemEx* macroItem = koMenuEx1->Items.Items(static_cast<int>(kMacroMenuItem) - 1);
    if (macroItem == nullptr) return;
    TkoMenuItemsEx& sub = macroItem->SubItems();
    sub.Clear();
    sub.Add()->Caption = QStringLiteral("Macro Manager");
    const auto list = dm_.currentProfileInfo().view().macroKeyInfoList();
    for (int i = 0; i < profileMacroCount(); ++i)
        sub.Add()->Caption = TranslateText(QStringLiteral("Macro")) + QLatin1Char('<') +
                             list.macroInfos(static_cast<std::size_t>(i)).szMacroName() + QLatin1Char('>');
}

// --- captions and hints ------------------------------------------------------------------

QString TButtonAssignment::MenuCaption(const TkoMenuEx& menu, std::int64_t ItemId) {
    // The item id encodes the menu path in pairs of digits, each a 1-based position: 7 is top item
    // 7; 1003 is top item 10, sub-item 3; 90102 is top item 9, sub-item 1, item 2. A zero digit or
    // a missing item gives an empty caption.
    const TkoMenuItemEx* item = nullptr;
    const auto child = [](const TkoMenuItemsEx& level, std::int64_t n) -> const TkoMenuItemEx* {
        return n >= 1 ? level.Items(static_cast<int>(n) - 1) : nullptr;
    };
    if (ItemId > 0 && ItemId < 100) {
        item = child(menu.Items, ItemId);
    } else if (ItemId >= 100 && ItemId < 10000) {
        if (const TkoMenuItemEx* top = child(menu.Items, ItemId / 100)) item = child(top->SubItems(), ItemId % 100);
    } else if (ItemId >= 10000 && ItemId < 1000000) {
        if (const TkoMenuItemEx* top = child(menu.Items, ItemId / 10000))
            if (const TkoMenuItemEx* mid = child(top->SubItems(), (ItemId % 10000) / 100)) item = child(mid->SubItems(), ItemId % 100);
    }
    return item != nullptr ? TranslateText(item->Caption) : QString();
}

void TButtonAssignment::SetButtonCaption(int Index, std::int64_t ItemId) {
    // The base caption always comes from the general menu. For single keys and combo keys, the key
    // text replaces it when the record holds that function.
    QString text = MenuCaption(*koMenuEx1, ItemId);
    if (ItemId == 6) {
        const QString key = SingleKeyText(Index);
        if (!key.isEmpty()) text = key;
    } else if (ItemId == 7) {
        QString combo = ComboKeyText(Index);
        if (!combo.isEmpty()) {
            // A combo longer than kComboCaptionLimit keeps its first kComboCut characters and gets
            // "...".
            if (combo.size() > kComboCaptionLimit) combo = combo.left(kComboCut) + QStringLiteral("...");
            text = combo;
        }
    }
    // Only an id outside every table (a damaged or foreign profile) names
    // no entry.
    if (text.isEmpty()) text = TranslateText(QStringLiteral("Unknown"));
    // Boxes are numbered from 1: index 2 shows "3.".
    if (QAbstractButton* box = buttonBox(Index)) box->setText(QString::number(Index + 1) + QLatin1Char('.') + text);
}

void TButtonAssignment::SetWheelButtonCaption(int Index, std::int64_t ItemId) {
    QString text = MenuCaption(*koMenuEx2, ItemId);
    if (text.isEmpty()) text = TranslateText(QStringLiteral("Unknown"));
    // Wheel boxes are numbered from 8: index 0 shows "8.".
    if (QAbstractButton* box = wheelBox(Index)) box->setText(QString::number(Index + 8) + QLatin1Char('.') + text);
}

QString TButtonAssignment::SingleKeyText(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(kProfileButtons)) return QString();
    const auto r = buttonRecord(Index);
    // Empty when the record holds another function; the caption then keeps the menu's text.
    if (r.functionId() != ButtonFunction::kSingleKey) return QString();
    return QLatin1Char('<') + GetKeyDescription(r.singleKey().nKeyValue1(), r.singleKey().nKey1Extended()) + QLatin1Char('>');
}

QString TButtonAssignment::ComboKeyText(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(kProfileButtons)) return QString();
    const auto r = buttonRecord(Index);
    if (r.functionId() != ButtonFunction::kComboKey) return QString();
    const auto c = r.comboKey();
    // With modifier text M and keys A and B the result is "<MA+B>". If only the second key is
    // present it is "<+B>". It is empty when both keys are empty.
    const QString mod = ModifierFlagsToText(static_cast<std::uint8_t>(c.nModifier()));
    const QString k1 = GetKeyDescription(c.nKeyValue1(), c.nKey1Extended());
    const QString k2 = GetKeyDescription(c.nKeyValue2(), c.nKey2Extended());
    QString text;
    if (!k1.isEmpty()) text = mod + k1;
    if (!k2.isEmpty()) text = QLatin1Char('<') + text + QLatin1Char('+') + k2 + QLatin1Char('>');
    return text;
}

void TButtonAssignment::SetButtonHint(int Index) {
    QAbstractButton* box = buttonBox(Index);
    if (box == nullptr) return;
    const auto r = buttonRecord(Index);
    QString hint;
    if (r.functionId() == ButtonFunction::kSingleKey)
        hint = TranslateText(QStringLiteral("Single Key")) + QStringLiteral(": ") + SingleKeyText(Index);
    else if (r.functionId() == ButtonFunction::kComboKey)
        hint = TranslateText(QStringLiteral("Combo Key")) + QStringLiteral(": ") + ComboKeyText(Index);
    else
        hint = elidedCaption(*box);
    // An empty hint clears any earlier tooltip.
    box->setToolTip(hint);
}

void TButtonAssignment::SetWheelButtonHint(int Index) {
    // Only a caption the box cannot show whole needs one.
    if (QAbstractButton* box = wheelBox(Index)) box->setToolTip(elidedCaption(*box));
}

void TButtonAssignment::RefreshButtonLabels() {
    // Rebuilt first because captions for macro item ids are read from this sub-menu, so they must
    // name the current profile's macros.
    RebuildMacroMenu();
    const auto config = dm_.currentProfileInfo().view().configInfo();
    // Records beyond the seven boxes (a profile file may count up to 15)
    // have no box to show them.
    const int count = std::clamp(config.buttonCount(), 0, static_cast<int>(kProfileButtons));
    const auto shownItem = [](ButtonFuncInfoView<const std::uint8_t> r, const TkoMenuEx& menu, bool wheel) -> std::int64_t {
        // An item id of 0 falls back to the menu id of the function. The wheel fallback, function
        // id + 1, is the inverse of AssignWheelButtonFunction: function 2 shows item 3.
        std::int64_t item = r.itemId() != 0 ? r.itemId() : MenuIdOfFunctionIndex(r.functionId());
        // An item id that names no entry shows the entry of the function id.
        if (MenuCaption(menu, item).isEmpty())
            item = wheel ? static_cast<std::int64_t>(r.functionId()) + 1 : MenuIdOfFunctionIndex(r.functionId());
        return item;
    };
    for (int i = 0; i < count; ++i) {
        if (buttonBox(i) == nullptr) continue;
        SetButtonCaption(i, shownItem(config.buttonFuncInfo(static_cast<std::size_t>(i)), *koMenuEx1, false));
    }
    // Every wheel record is captioned, whatever the button count. A record with no box is skipped
    // inside SetWheelButtonCaption.
    for (int i = 0; i < static_cast<int>(kWheelRecords); ++i)
        SetWheelButtonCaption(i, shownItem(config.vWheelButtonFuncInfo(static_cast<std::size_t>(i)), *koMenuEx2, true));
}

}  // namespace px
