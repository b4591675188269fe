#pragma once
// What the macro manager does to a profile's buttons: the sequence the
// button menu's "Macro Manager" item runs (open the manager on the profile's
// macros, take the edited list in, assign the chosen macro to the box that
// opened it or set that box to Disable), and the clean-up that matches every
// macro button to the edited list by name.
//
// Buttons are matched to macros by name: a macro deleted in the manager, or
// renamed there (deleted and created again), leaves its buttons on Disable.

#include "core/records/profile_records.h"

#include <QString>

#include <functional>

namespace px {

class TButtonAssignment;

// Opens the manager on a list; ShowMacroManager's contract.
using MacroManagerShow = std::function<int(TMACROKEYINFOLIST& list, int& index, const QString& macroPath)>;

// The clean-up: every button record below ButtonCount whose function is a
// macro gets the macro of the same name from the profile's list (its copy,
// position and item id), or Disable without a menu item when the list has no
// such macro.
void MatchMacroButtonsByName(MouseProfileInfoView<std::uint8_t> profile);

// Runs the manager for button record `buttonTag` of the current profile of
// the assignment's data module. On OK the edited list replaces the profile's
// (also when the box is refused a sixth macro), the box gets the macro
// selected at OK or Disable when none was, the macro buttons are matched by
// name and the boxes and the macro sub-menu follow. Returns false when the
// manager was closed without OK: then no record, macro or caption changed.
// FCurrentMacro of the assignment is the macro selected at the end.
bool RunMacroManagerSequence(TButtonAssignment& buttons, int buttonTag, const MacroManagerShow& show = {});

// Makes menu item 1101 of the assignment run the sequence.
void AttachMacroManager(TButtonAssignment& buttons);

}  // namespace px
