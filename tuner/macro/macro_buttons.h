#pragma once
// What the macro manager does to a profile's buttons: the sequence the
// button menu's "Macro Manager" item runs (open the manager on the profile's
// macros, take the edited list in, assign the chosen macro to the box that
// opened it or set that box to Disable), and the clean-up that matches every
// macro button to the edited list by name.
//
// Buttons are matched to macros by name: a macro deleted in the manager, or
// renamed there (deleted and created again), leaves its buttons on Disable.
//
// The sequence works on the data module's current profile; what it shows
// (captions, the macro sub-menu, the warning about too many macros, the
// manager itself) goes through the hooks, so that it runs without the main
// window.

#include "core/profile_records.h"

#include <QString>

#include <functional>

namespace px {

class TDM;

// The menu item of "Macro Manager" and of the first macro below it.
inline constexpr int kMacroManagerItemId = 1101;
inline constexpr int kFirstMacroItemId = 1102;

// The position of the first macro of the profile (of its counted macros,
// at most 21) named exactly `name`; -1 when none is.
int FindProfileMacroIndex(MouseProfileInfoView<const std::uint8_t> profile, const QString& name);

// A box that lost its macro: Disable with item id 0, so that its caption
// falls back to the function and its menu marks no item.
void SetButtonToDisable(ButtonFuncInfoView<std::uint8_t> button);

// Macro `index` of `list` on the button, as menu item `itemId`.
void SetButtonToMacro(ButtonFuncInfoView<std::uint8_t> button, MacroKeyInfoListView<const std::uint8_t> list, int index,
                      int itemId);

// The clean-up: every button record below ButtonCount whose function is a
// macro gets the macro of the same name from the profile's list (its copy,
// position and item id), or Disable when the list has no such macro.
void MatchMacroButtonsByName(MouseProfileInfoView<std::uint8_t> profile);

struct MacroManagerSequenceHooks {
    // Opens the manager (ShowMacroManager by default).
    std::function<int(TMACROKEYINFOLIST& list, int& index, const QString& macroPath)> showManager;
    // The number of distinct macros on buttons 1 to 10 of the current profile.
    std::function<int()> countDistinctAssignedMacros;
    // Tells the user that a sixth macro cannot be assigned.
    std::function<void()> warnTooManyMacros;
    std::function<void()> rebuildMacroMenu;
    std::function<void(int buttonIndex, int itemId)> setButtonCaption;
    std::function<void()> refreshButtonLabels;
};

// Runs the manager for button record `buttonIndex` of the current profile.
// `currentMacro` comes back as the macro selected when the manager closed
// (-1 none) after OK. Returns false when the manager was not closed with OK:
// then no record, macro or caption changed.
bool RunMacroManagerSequence(TDM& dm, int buttonIndex, int& currentMacro, const MacroManagerSequenceHooks& hooks);

}  // namespace px
