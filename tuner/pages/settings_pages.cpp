/*
 * Creates the three settings pages inside a tab widget and binds the data module's refresh
 * commands to the pages' refresh methods. Only the Sensitivity page is built at once. The Advanced
 * and System Setting pages are created in WhenNeeded mode, and their accessors build them on first
 * use. A command runs its page's refresh without reading the command's buffer.
 */
#include "tuner/pages/settings_pages.h"

#include "core/services/ko_command_setting.h"
#include "tuner/pages/advanced_page.h"
#include "tuner/pages/sensitivity_page.h"
#include "tuner/pages/system_setting_page.h"

#include <QTabWidget>

#include <functional>

namespace px {

// This object and all three pages are parented to the tab widget, so they are destroyed along with
// it.
TSettingsPages::TSettingsPages(const TPageContext& context, QTabWidget& tabs)
    : QObject(&tabs),
      sensitivity_(new TSensitivityPage(context, &tabs)),
      advanced_(new TAdvancedPage(context, &tabs, TAdvancedPage::Build::WhenNeeded)),
      systemSetting_(new TSystemSettingPage(context, &tabs, TSystemSettingPage::Build::WhenNeeded)) {
    // The titles are the window's: it translates them.
    tabs.addTab(sensitivity_, QString());
    tabs.addTab(advanced_, QString());
    tabs.addTab(systemSetting_, QString());
}

TAdvancedPage& TSettingsPages::advanced() {
    advanced_->ensureBuilt();
    return *advanced_;
}

TSystemSettingPage& TSettingsPages::systemSetting() {
    systemSetting_->ensureBuilt();
    return *systemSetting_;
}

bool TSettingsPages::advancedBuilt() const { return advanced_->isBuilt(); }

bool TSettingsPages::systemSettingBuilt() const { return systemSetting_->isBuilt(); }

void TSettingsPages::setOnPageBuilt(std::function<void(QWidget& page)> onBuilt) {
    // Each late page gets its own wrapper, which skips an empty onBuilt; a later call replaces the
    // hooks set by an earlier one.
    advanced_->onBuilt = [onBuilt](TAdvancedPage& page) {
        if (onBuilt) onBuilt(page);
    };
    systemSetting_->onBuilt = [onBuilt](TSystemSettingPage& page) {
        if (onBuilt) onBuilt(page);
    };
}

void TSettingsPages::registerCommands(TkoCommandSetting& commands) {
    const std::pair<const char*, std::function<void()>> refreshes[] = {
        {kSetCpi, [this] { sensitivity_->RefreshCpi(); }},
        {kSetMouseParam, [this] { systemSetting_->RefreshMouseParams(); }},
        {kSetReport, [this] { advanced_->RefreshReportAndLight(); }},
    };
    for (const auto& [name, refresh] : refreshes) {
        for (int i = 0; i < commands.Commands().Count(); ++i) {
            TkoCommand& command = commands.Commands().Items(i);
            // Only the first command bearing the name gets the refresh: the break ends the search
            // for that name.
            if (command.Name != QLatin1String(name)) continue;
            // The buffer of SetData is not read: the pages read the data
            // module's current profile.
            command.OnExecute = [refresh = refresh](TkoGetSet, void*, std::uint32_t) { refresh(); };
            break;
        }
    }
}

void TSettingsPages::LoadSkinImages(TImageDataBase& cache) {
    sensitivity_->LoadSkinImages(cache);
    advanced_->LoadSkinImages(cache);
    systemSetting_->LoadSkinImages(cache);
}

}  // namespace px
