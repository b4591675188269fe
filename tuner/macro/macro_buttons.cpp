/*
 * Keeps a profile's button records in step with its macro list. RunMacroManagerSequence opens the
 * manager on a copy of the current profile's list. After OK it takes the list in and assigns the
 * chosen macro to the button, or sets Disable. It then saves and runs MatchMacroButtonsByName,
 * which ties every macro button to the list by name. The lookup and setter helpers work on byte
 * views of the records.
 */
#include "tuner/macro/macro_buttons.h"

#include "core/button_function_table.h"
#include "core/data_module.h"
#include "tuner/dialogs/macro_manager.h"
#include "tuner/macro/macro_class.h"

#include <algorithm>
#include <memory>

namespace px {

int FindProfileMacroIndex(MouseProfileInfoView<const std::uint8_t> profile, const QString& name) {
    const auto list = profile.macroKeyInfoList();
    // The stored count is held to the list's slots, so a damaged count never indexes past them.
    const std::size_t count = std::min<std::size_t>(list.nMacroInfoCount(), kMacroListSlots);
    for (std::size_t i = 0; i < count; ++i)
        if (list.macroInfos(i).szMacroName() == name) return static_cast<int>(i);
    return -1;
}

void SetButtonToDisable(ButtonFuncInfoView<std::uint8_t> button) {
    // Item 0 and zeroed key codes leave nothing of the earlier macro or key on the record.
    button.setItemId(0);
    button.setFunctionId(ButtonFunction::kDisable);
    button.setKind(ButtonKind::kHidCode);
    button.setFunctionType(FunctionType::kHidCode);
    button.hidCode().setNKeyValue1(0);
    button.hidCode().setNKeyValue2(0);
    button.hidCode().setNModifier(0);
}

void SetButtonToMacro(ButtonFuncInfoView<std::uint8_t> button, MacroKeyInfoListView<const std::uint8_t> list, int index,
                      int itemId) {
    button.setItemId(itemId);
    button.setFunctionId(ButtonFunction::kMacro);
    button.setKind(ButtonKind::kMacro);
    button.macro().assign(list.macroInfos(static_cast<std::size_t>(index)).bytes());
    // Set after the copy, so the button carries position `index` whatever the copied record held
    // there.
    button.macro().setNMacroIndex(static_cast<std::uint16_t>(index));
    button.setFunctionType(FunctionType::kMacro);
}

void MatchMacroButtonsByName(MouseProfileInfoView<std::uint8_t> profile) {
    const auto config = profile.configInfo();
    const TkoMacroClass macros(profile.macroKeyInfoList());
    // A damaged button count is held within 0 and the profile's button records.
    const int buttons = std::clamp<int>(config.buttonCount(), 0, static_cast<int>(kProfileButtons));
    for (int i = 0; i < buttons; ++i) {
        const auto button = config.buttonFuncInfo(static_cast<std::size_t>(i));
        if (button.functionId() != ButtonFunction::kMacro) continue;
        // The first macro of the same exact name counts; a renamed one is not found and its button
        // goes to Disable.
        const int k = macros.IndexOfMacroName(button.macro().szMacroName());
        if (k < 0) SetButtonToDisable(button);
        else {
            button.macro().assign(macros.macroAt(k)->bytes());
            button.macro().setNMacroIndex(static_cast<std::uint16_t>(k));
            // Item ids follow positions: the macro at position 2 becomes item 1104.
            button.setItemId(kFirstMacroItemId + k);
        }
    }
}

bool RunMacroManagerSequence(TDM& dm, int buttonIndex, int& currentMacro, const MacroManagerSequenceHooks& hooks) {
    // An index outside the buttons returns before `currentMacro` or the profile is touched.
    if (buttonIndex < 0 || buttonIndex >= static_cast<int>(kProfileButtons)) return false;
    const auto profile = dm.currentProfileInfo().view();
    const auto button = profile.configInfo().buttonFuncInfo(static_cast<std::size_t>(buttonIndex));

    // The manager opens on the button's own macro, or on none (-1) when no macro of the list bears
    // its name.
    currentMacro = FindProfileMacroIndex(profile, button.macro().szMacroName());
    // The manager edits a copy, so closing it without OK leaves the profile's list as it was.
    auto working = std::make_unique<TMACROKEYINFOLIST>(TMACROKEYINFOLIST::fromBytes(profile.macroKeyInfoList().bytes()));
    const QString macroPath = dm.profileSettingGroup().view().profileSettingList(static_cast<std::size_t>(dm.profileIndex())).macroPath();
    const int rc = hooks.showManager ? hooks.showManager(*working, currentMacro, macroPath)
                                     : ShowMacroManager(*working, currentMacro, macroPath);
    // Only a result of 1 counts as OK.
    if (rc != 1) return false;
    profile.macroKeyInfoList().assign(working->bytes());

    // The record as it stood, put back when the new macro would exceed the limit.
    const TBUTTONFUNCINFO kept = TBUTTONFUNCINFO::fromBytes(button.bytes());
    const int count = std::min<int>(working->view().nMacroInfoCount(), static_cast<int>(kMacroListSlots));
    int assignedItem = 0;
    // The manager may close with no selection or a position past the edited list; the button then
    // goes to Disable.
    if (currentMacro < 0 || currentMacro >= count) {
        currentMacro = -1;
        SetButtonToDisable(button);
    } else {
        assignedItem = kFirstMacroItemId + currentMacro;
        SetButtonToMacro(button, working->view(), currentMacro, assignedItem);
        // Counted after this button holds the macro: with five distinct macros already assigned, a
        // new sixth makes 6 > 5 and the button is restored.
        if (hooks.countDistinctAssignedMacros && hooks.countDistinctAssignedMacros() > 5) {
            if (hooks.warnTooManyMacros) hooks.warnTooManyMacros();
            button.assign(kept.bytes());
            assignedItem = 0;
        }
    }
    // The list changed whatever became of this box: the macro items of the
    // menu are those of the new list, and every macro button follows it by
    // name.
    dm.SaveBackToCurrentProfileInfo();
    if (hooks.rebuildMacroMenu) hooks.rebuildMacroMenu();
    // A caption only for a macro that was assigned and kept.
    if (assignedItem != 0 && hooks.setButtonCaption) hooks.setButtonCaption(buttonIndex, assignedItem);
    MatchMacroButtonsByName(profile);
    dm.SaveBackToCurrentProfileInfo();
    if (hooks.refreshButtonLabels) hooks.refreshButtonLabels();
    return true;
}

}  // namespace px
