/*
 * Rewrites a profile's macro button records against its macro list, and runs the manager round
 * trip for one box. RunMacroManagerSequence lets the manager edit a heap copy of the list and
 * copies it into the current profile only on OK. It then saves the profile, so that the rebuilt
 * Macro sub-menu and AssignMacro see the new list, matches every macro record by name, saves again
 * and refreshes the captions. MatchMacroButtonsByName and makeDisable write straight through byte
 * views into the profile.
 */
#include "tuner/buttons/macro_buttons.h"

#include "core/records/button_function_table.h"
#include "core/store/data_module.h"
#include "tuner/buttons/button_assignment.h"
#include "tuner/dialogs/macro_manager.h"
#include "tuner/macro/macro_class.h"

#include <algorithm>
#include <memory>

namespace px {

namespace {

// Goes through a TBUTTONFUNCINFO copy so the shared Disable rule applies, then writes the bytes
// back through the view.
void makeDisable(ButtonFuncInfoView<std::uint8_t> button) {
    TBUTTONFUNCINFO record = TBUTTONFUNCINFO::fromBytes(button.bytes());
    TButtonAssignment::makeUnmarkedDisable(record);
    button.assign(record.bytes());
}

}  // namespace

void MatchMacroButtonsByName(MouseProfileInfoView<std::uint8_t> profile) {
    const auto config = profile.configInfo();
    const TkoMacroClass macros(profile.macroKeyInfoList());
    // ButtonCount is read from the record, so it is clamped to the profile's button slots; a
    // negative count matches nothing.
    const int buttons = std::clamp<int>(config.buttonCount(), 0, static_cast<int>(kProfileButtons));
    for (int i = 0; i < buttons; ++i) {
        const auto button = config.buttonFuncInfo(static_cast<std::size_t>(i));
        if (button.functionId() != ButtonFunction::kMacro) continue;
        // A macro found at k = 2 gives the record index 2 and item 1102 + 2 = 1104, whatever
        // position it held before.
        const int k = macros.IndexOfMacroName(button.macro().szMacroName());
        if (k < 0) {
            makeDisable(button);
            continue;
        }
        // The record keeps its own copy of the macro, so edits made in the manager reach the
        // button only through this copy.
        button.macro().assign(macros.macroAt(k)->bytes());
        button.macro().setNMacroIndex(static_cast<std::uint16_t>(k));
        button.setItemId(static_cast<std::int32_t>(TButtonAssignment::kFirstMacroItem) + k);
    }
}

bool RunMacroManagerSequence(TButtonAssignment& buttons, int buttonTag, const MacroManagerShow& show) {
    // Wheel records and out-of-range tags are refused before anything opens.
    if (buttonTag < 0 || buttonTag >= static_cast<int>(kProfileButtons)) return false;
    TDM& dm = buttons.dm();
    const auto profile = dm.currentProfileInfo().view();
    const auto button = profile.configInfo().buttonFuncInfo(static_cast<std::size_t>(buttonTag));

    // -1 when the box's macro name is not in the list; the manager may change it to the macro
    // selected at close.
    int current = buttons.FindProfileMacroIndex(button.macro().szMacroName());
    auto working = std::make_unique<TMACROKEYINFOLIST>(TMACROKEYINFOLIST::fromBytes(profile.macroKeyInfoList().bytes()));
    const QString macroPath =
        dm.profileSettingGroup().view().profileSettingList(static_cast<std::size_t>(dm.profileIndex())).macroPath();
    const int rc = show ? show(*working, current, macroPath) : ShowMacroManager(*working, current, macroPath);
    // Set whatever the answer, so a cancel also updates it.
    buttons.FCurrentMacro = current;
    if (rc != 1) return false;
    profile.macroKeyInfoList().assign(working->bytes());

    // The macro items of the menu are those of the new list from here on.
    dm.SaveBackToCurrentProfileInfo();
    buttons.RebuildMacroMenu();
    // No selection (-1), or one beyond the list's slots, leaves the box on Disable.
    if (current < 0 || current >= buttons.profileMacroCount()) {
        buttons.FCurrentMacro = -1;
        makeDisable(button);
    } else {
        // Refused when it would be a sixth distinct macro: the box keeps its
        // function, while the edited list stays in the profile.
        buttons.AssignMacro(buttonTag, TButtonAssignment::kFirstMacroItem + static_cast<quint32>(current));
    }
    // Runs after the box's own assignment, so a macro deleted in the manager turns every other box
    // that held it to Disable as well.
    MatchMacroButtonsByName(profile);
    dm.SaveBackToCurrentProfileInfo();
    buttons.RefreshButtonLabels();
    return true;
}

void AttachMacroManager(TButtonAssignment& buttons) {
    // No show function is passed, so the real manager dialog opens.
    buttons.ManageMacros = [&buttons](int buttonTag) { RunMacroManagerSequence(buttons, buttonTag); };
}

}  // namespace px
