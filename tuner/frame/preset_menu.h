#pragma once
// The PRESET button of the main window and its menu (koMenuEx3):
//   1 "Short Game Profile"   the first preset into the current profile
//   2 "Real-Time Strategy"   the second preset
//   3 "Role Playing Game"    the third preset
//   4 "Load from file"       a .pfd file becomes the current profile's file
//   5 "Save to file"         the current profile into a .pfd file
// The dialogs start in the folder of the profile that was current when
// Tuner started. After a load the window shows the new profile: the macro
// menu is rebuilt and every page is refreshed through the command fan-out.
// While a device sequence runs (Apply, a switch, a preview) nothing is
// imported: the sequence reads the current profile.

#include "tuner/preset/profile_transfer.h"

#include <QObject>

#include <memory>

namespace px {

class TPX740CfgMain;
class ImageButton;
class TkoMenuEx;

class TPresetMenu : public QObject {
    Q_OBJECT

public:
    enum Item { kShortGame = 1, kRealTimeStrategy = 2, kRolePlaying = 3, kLoadFromFile = 4, kSaveToFile = 5 };

    // Builds the menu and connects the window's PRESET button to it.
    explicit TPresetMenu(TPX740CfgMain& window);
    ~TPresetMenu() override;

    // The PRESET button: the menu opens to the right of it, centred on it.
    void BtnLoadProfile1Click();
    TkoMenuEx& menu() { return *koMenuEx3; }

    // The file dialogs (Qt's unless replaced).
    void setFileDialogs(std::unique_ptr<ProfileFileDialogs> dialogs) { dialogs_ = std::move(dialogs); }

    // The menu's item handler: runs the item's action; true when a profile
    // was loaded (the window was then refreshed). Other ids do nothing.
    bool koMenuEx3ItemsClick(int AMenuItemID);

private:
    void refreshWindow();

    TPX740CfgMain& window_;
    ImageButton* BtnLoadProfile = nullptr;
    TkoMenuEx* koMenuEx3 = nullptr;
    std::unique_ptr<ProfileFileDialogs> dialogs_;
};

}  // namespace px
