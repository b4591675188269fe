/*
 * Builds the PRESET menu of the main window and runs its items. The constructor fills the menu
 * from kCaptions and ties the window's PRESET button to it. An item click first checks that no
 * device sequence is running, then loads a preset or a chosen file into the data module, or saves
 * through the dialogs. A successful load refreshes the window from the data module.
 */
#include "tuner/frame/preset_menu.h"

#include "core/store/data_module.h"
#include "tuner/buttons/button_assignment.h"
#include "tuner/widgets/image_button.h"
#include "tuner/frame/main_window.h"
#include "tuner/menu/ko_menu_ex.h"
#include "tuner/menu/skin_menu_look.h"

#include <array>

namespace px {

namespace {

// The items, in menu order (item n has id n).
constexpr std::array<const char*, 5> kCaptions = {"Short Game Profile", "Real-Time Strategy", "Role Playing Game", "Load from file",
                                                  "Save to file"};

// No row of this menu is ever the selection: no check marks.
const TSkinMenuLook kLook{QColor(0xF5, 0xED, 0x05), 5, false, false};

}  // namespace

TPresetMenu::TPresetMenu(TPX740CfgMain& window)
    : QObject(&window), window_(window), dialogs_(std::make_unique<QtProfileFileDialogs>(&window)) {
    setObjectName(QStringLiteral("PresetMenu"));
    koMenuEx3 = new TkoMenuEx(this);
    applySkinMenuLook(*koMenuEx3, kLook);
    for (const char* caption : kCaptions) koMenuEx3->Items.Add()->Caption = QString::fromLatin1(caption);
    koMenuEx3->OnItemsClick = [this](TkoMenuItemEx*, const QString&, quint32 id, void*, int) {
        koMenuEx3ItemsClick(static_cast<int>(id));
    };
    // Null when the window has no child of that name; the menu is then opened only through menu(),
    // and the click handler does nothing.
    BtnLoadProfile = window.findChild<ImageButton*>(QStringLiteral("BtnLoadProfile"));
    if (BtnLoadProfile != nullptr)
        connect(BtnLoadProfile, &QAbstractButton::clicked, this, &TPresetMenu::BtnLoadProfile1Click);
}

void TPresetMenu::BtnLoadProfile1Click() {
    if (BtnLoadProfile != nullptr) koMenuEx3->ShowMainMenu(BtnLoadProfile, vgPlacementRightCenter);
}

TPresetMenu::~TPresetMenu() = default;

bool TPresetMenu::koMenuEx3ItemsClick(int AMenuItemID) {
    // Busy: nothing is loaded or refreshed, and false is returned.
    if (window_.sequence().busy()) return false;
    TDM& dm = window_.dm();
    bool loaded = false;
    switch (AMenuItemID) {
        case kShortGame:
        case kRealTimeStrategy:
        case kRolePlaying:
            loaded = LoadProfileFile(dm, PresetProfileFile(window_.programFolder(), AMenuItemID));
            break;
        case kLoadFromFile:
            loaded = LoadProfileFileWithDialog(dm, window_.profilePath(), *dialogs_);
            break;
        case kSaveToFile:
            // A save leaves the current profile as it was, so no refresh follows.
            SaveProfileFileWithDialog(dm, window_.profilePath(), *dialogs_);
            return false;
        default:
            return false;
    }
    if (loaded) refreshWindow();
    return loaded;
}

void TPresetMenu::refreshWindow() {
    window_.buttonAssignment().RebuildMacroMenu();
    // Rebuilds the macro menu first, then hands the whole TALLGAMESINFO buffer, kSize bytes, to
    // the command setting.
    window_.commandSetting().SetData(window_.dm().allProfileSettingInfo().bytes().data(), static_cast<int>(TALLGAMESINFO::kSize));
}

}  // namespace px
