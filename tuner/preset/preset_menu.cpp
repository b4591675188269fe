/*
 * Handles the PRESET menu: loads one of the preset files beside the program, or opens or saves a
 * .pfd file through the Qt dialogs this object owns, all on the window's data module; after a
 * load, the window's settings command is handed the whole record of all profiles.
 */
#include "tuner/preset/preset_menu.h"

#include "core/data_module.h"
#include "tuner/main_window.h"

namespace px {

TPresetMenu::TPresetMenu(TPX740CfgMain& window)
    : QObject(&window), window_(window), dialogs_(std::make_unique<QtProfileFileDialogs>(&window)) {
    setObjectName(QStringLiteral("PresetMenu"));
}

TPresetMenu::~TPresetMenu() = default;

bool TPresetMenu::koMenuEx3ItemsClick(int AMenuItemID) {
    // While the window's sequence is busy, a click does nothing and reports no load.
    if (window_.sequence().busy()) return false;
    TDM& dm = window_.dm();
    bool loaded = false;
    switch (AMenuItemID) {
        case kShortGame:
        case kRealTimeStrategy:
        case kRolePlaying:
            // The item's ID doubles as the preset's file number.
            loaded = LoadProfileFile(dm, PresetProfileFile(window_.programFolder(), AMenuItemID));
            break;
        case kLoadFromFile:
            loaded = LoadProfileFileWithDialog(dm, window_.profilePath(), *dialogs_);
            break;
        case kSaveToFile:
            SaveProfileFileWithDialog(dm, window_.profilePath(), *dialogs_);
            // A save leaves the profile unchanged, so nothing is refreshed.
            return false;
        default:
            return false;
    }
    if (loaded) refreshWindow();
    return loaded;
}

void TPresetMenu::refreshWindow() {
    window_.commandSetting().SetData(window_.dm().allProfileSettingInfo().bytes().data(), static_cast<int>(TALLGAMESINFO::kSize));
}

}  // namespace px
