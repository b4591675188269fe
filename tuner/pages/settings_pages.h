#pragma once
// The three settings pages of the main window's tab control, and the
// refresh commands that fill them from the current profile: "SetCPI" the
// Sensitivity page, "SetMouseParam" the System Setting page, "SetReport" the
// Advanced page. One TkoCommandSetting.SetData call thereby refreshes every
// page (start-up, mode and profile switches, Reset All, a preset load).

#include "tuner/pages/page_context.h"

#include <QObject>

#include <functional>

class QTabWidget;

namespace px {

class TAdvancedPage;
class TImageDataBase;
class TkoCommandSetting;
class TSensitivityPage;
class TSystemSettingPage;

class TSettingsPages : public QObject {
    Q_OBJECT

public:
    // The command names of the page refreshes.
    static constexpr const char* kSetCpi = "SetCPI";
    static constexpr const char* kSetMouseParam = "SetMouseParam";
    static constexpr const char* kSetReport = "SetReport";

    // Adds the pages to `tabs`, in the order Sensitivity, Advanced, System
    // Setting. The hidden two are built when first shown or asked for
    // (advanced(), systemSetting(), a refresh after the start-up), and then
    // show what they would have shown had they been built at once.
    TSettingsPages(const TPageContext& context, QTabWidget& tabs);

    // Gives the commands of that name in `commands` their page's refresh;
    // the other commands keep theirs, and a missing name is skipped.
    void registerCommands(TkoCommandSetting& commands);
    void LoadSkinImages(TImageDataBase& cache);

    TSensitivityPage& sensitivity() { return *sensitivity_; }
    // Built on the first call.
    TAdvancedPage& advanced();
    TSystemSettingPage& systemSetting();
    // Whether the pages were built yet (for tests).
    bool advancedBuilt() const;
    bool systemSettingBuilt() const;
    // Runs once for each of the two late pages, right after its controls
    // were built: the window adds its own controls and translates them.
    void setOnPageBuilt(std::function<void(QWidget& page)> onBuilt);

private:
    TSensitivityPage* sensitivity_;
    TAdvancedPage* advanced_;
    TSystemSettingPage* systemSetting_;
};

}  // namespace px
