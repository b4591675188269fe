#pragma once
// The item trees and the looks (tuner/menu/skin_menu_look.h) of the three
// button menus. Captions are the English texts; the menu translates them
// whenever it shows.
//   button menu (boxes 3 to 7): 1 Click ... 16 Disable, with the Basic (8),
//     Advanced (9), Media (10) and Macro (11) sub-menus;
//   primary-button menu (boxes 1 and 2): 1 Click, 2 Right Click;
//   wheel menu (boxes 8 and 9): 1 Wheel Up ... 6 Forward.

namespace px {

class TkoMenuEx;

namespace button_menus {

void fillButtonMenu(TkoMenuEx& menu);
void fillPrimaryButtonMenu(TkoMenuEx& menu);
void fillWheelMenu(TkoMenuEx& menu);

}  // namespace button_menus
}  // namespace px
