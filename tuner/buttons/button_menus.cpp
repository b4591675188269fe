#include "tuner/buttons/button_menus.h"

#include "tuner/menu/ko_menu_ex.h"
#include "tuner/menu/skin_menu_look.h"

#include <initializer_list>

namespace px::button_menus {

namespace {

void addItems(TkoMenuItemsEx& level, std::initializer_list<const char*> captions) {
    for (const char* caption : captions) level.Add()->Caption = QString::fromUtf8(caption);
}

// The check mark of the button menus: the tick picture in amber; the wheel
// menu's is drawn.
const TSkinMenuLook kButtonLook{QColor(0xFB, 0xD9, 0x1E), 4, true, true};
const TSkinMenuLook kWheelLook{QColor(0xF5, 0xED, 0x05), 4, true, false};

}  // namespace

void fillButtonMenu(TkoMenuEx& menu) {
    applySkinMenuLook(menu, kButtonLook);
    addItems(menu.Items, {"Click", "Right Click", "Middle Button", "Forward", "Backward", "Single Key", "Combo Key", "Basic",
                          "Advanced", "Media", "Macro", "DPI Switch", "DPI +", "DPI -", "Fire Key...", "Disable"});
    addItems(menu.Items.Items(7)->SubItems(), {"Cut", "Copy", "Paste", "Select All", "Find", "New", "Print", "Save"});
    addItems(menu.Items.Items(8)->SubItems(),
             {"Switch Window", "Close Window", "Open Explorer", "Run", "Show Desktop", "Lock PC"});
    addItems(menu.Items.Items(9)->SubItems(),
             {"Play/Pause", "Stop", "Previous", "Next", "Volume Up", "Volume Down", "Mute"});
    // The Macro sub-menu is built from the current profile; it always holds
    // the manager's entry.
    addItems(menu.Items.Items(10)->SubItems(), {"Macro Manager"});
}

void fillPrimaryButtonMenu(TkoMenuEx& menu) {
    applySkinMenuLook(menu, kButtonLook);
    addItems(menu.Items, {"Click", "Right Click"});
}

void fillWheelMenu(TkoMenuEx& menu) {
    applySkinMenuLook(menu, kWheelLook);
    addItems(menu.Items, {"Wheel Up", "Wheel Down", "Volume +", "Volume -", "Backward", "Forward"});
}

}  // namespace px::button_menus
