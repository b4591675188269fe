#pragma once
// TPX740CfgMain: Tuner's main window. A borderless 850 x 655 window in the
// skin, moved by dragging its title row: the title row (help, minimise,
// close), the mouse panel on the left (the two mode buttons, PRESET, the five
// profile buttons and the nine button boxes around the mouse), the settings
// panel on the right (the tab control with the Sensitivity, Advanced and
// System Setting pages) and the bottom row (OK, Apply, Cancel, Reset All).
//
// Creating the window builds its controls and components; FormCreate() then
// runs the start-up: the language, the device check (without the mouse the
// program ends after telling the user), the skin, the filling of every
// control from the data module, and Sentry is brought up (once the window
// has painted, or at once from the event loop when it is not shown).
//
// The window answers under its class name "TPX740CfgMain":
//   7036 WM_MONITOR_EXIT            the program ends; nothing asked or saved
//   7037 WM_LANGUAGE_CHANGED        ApplyLanguage
//   7038 WM_RELOAD_CURRENT_PROFILE  the current profile from the registry
// and to Sentry's request to come to the front.
//
// The settings pages, the button menus and the PRESET menu attach to the
// controls and components named here (objectName as below); they reach the
// shared state through state(), sequence() and ScheduleAction().

#include "core/services/ko_command_setting.h"
#include "platform/clock/clock.h"
#include "tuner/apply/apply_sequence.h"
#include "tuner/apply/deferred_mouse_setting.h"
#include "tuner/frame/tuner_environment.h"
#include "tuner/apply/windows_mouse_settings.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <chrono>
#include <memory>

class QLabel;
class QTabWidget;

namespace px {

class ImageButton;
class TDeviceSequenceGuard;
class TButtonAssignment;
class TSettingsPages;
class TkoHIDData;
class TkoHIDEvent;
class TkoLanguage;
class TQtTranslation;

namespace ipc {
class Endpoint;
struct Message;
}  // namespace ipc

class TPX740CfgMain : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 850;
    static constexpr int kHeight = 655;
    // The title row: dragging it moves the window.
    static constexpr int kTitleHeight = 46;

    // The window's controls and components; nothing of the start-up runs yet.
    TPX740CfgMain(TDM& dm, TunerEnvironment environment, QWidget* parent = nullptr);
    ~TPX740CfgMain() override;

    // The start-up. False when the mouse is absent: the user was told, the
    // program was asked to end, and nothing else happened.
    bool FormCreate();

    void ApplyLanguage();
    // The Apply sequence of the Apply and OK buttons.
    bool ApplyToDevice();
    // Cancel's question; true when it saved.
    bool AskSaveChanges();
    // For the pages: the live light preview and the deferred desktop settings.
    void PreviewLedOnDevice();
    void ScheduleAction(const QString& AKeyword);

    // The button handlers (public so that they can be driven as the user
    // would, and by the components that attach to the window).
    void BSBTNOKClick();
    void BSBTNAPPLYClick();
    void BSBTNCANCELClick();
    void BSBTNCLOSEClick();
    void BSBTNMINClick();
    // The information window with the language choice.
    void BSBTNHELPClick();
    void BSBTNRESTOREDEFAULTSClick();
    void BSBTNMODE1Click(int AModeTag);
    void BtnProfile1Click(int AProfileTag);
    void BSBTNRESTORELIGHTClick();
    void Timer2Timer();
    void koHIDEvent1DeviceArrival();
    // The "SetProfileBtn" refresh: the mode and profile buttons show the
    // current mode and profile.
    void RefreshProfileButtons();

    TDM& dm() { return dm_; }
    TunerSettingsState& state() { return state_; }
    TApplySequence& sequence() { return *sequence_; }
    // True while a device sequence runs: the window then takes no input
    // (TDeviceSequenceGuard), and code that opens a dialog, a menu or a
    // sequence on its own must not do so.
    bool deviceSequenceRunning() const { return sequence_->busy(); }
    TDeferredMouseSetting& deferredSetting() { return *deferred_; }
    TkoHIDData& hidData() { return *koHIDData1; }
    TkoLanguage& language() { return *koLanguage1; }
    TkoCommandSetting& commandSetting() { return koCommandSetting1; }
    // The button boxes' menus, assignments and captions.
    TButtonAssignment& buttonAssignment() { return *buttonAssignment_; }
    const clock::Timer& closeTimer() const { return Timer2; }
    QString programFolder() const { return programFolder_; }
    // True while FormCreate fills the controls: the pages' change handlers
    // ignore their events then.
    bool initializing() const { return FInitlizing; }
    // The Sensitivity row the CPI track bars show and edit.
    int selectedCpiRow() const;
    void setSelectedCpiRow(int row);
    // The start-up profile's folders (the dialogs' first folders).
    QString profilePath() const { return FProfilePath; }
    QString macroPath() const { return FMacroPath; }

    // The nine button boxes: seven buttons (slots 0 to 6 of ten), two wheel
    // directions.
    const std::array<ImageButton*, 10>& configButtonSet() const { return FConfigButtonSet; }
    const std::array<ImageButton*, 2>& wheelConfigButtonSet() const { return FWheelConfigButtonSet; }
    QTabWidget* tabControl() const { return TabControlMain; }
    TSettingsPages& pages() { return *pages_; }

signals:
    // The window was closed (the program is being ended).
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildForm();
    void InitMainWindow(bool& mousePresent);
    void InitControlTables();
    void LoadSkinImages();
    void setTabTitles();
    // The start-up's last step: Sentry is brought up (once).
    void bringMonitorUp();
    // The Advanced or System Setting page was built.
    void pageBuilt(QWidget& page);
    void assignLightButtonImages();
    void onMessage(const ipc::Message& message);
    void WMMonitorExit();
    void terminate();

    TDM& dm_;
    TunerEnvironment environment_;
    clock::Clock& clock_;
    QString programFolder_;
    TunerSettingsState state_;

    // Components.
    std::unique_ptr<TkoHIDData> koHIDData1;
    TkoHIDEvent* koHIDEvent1 = nullptr;
    TkoLanguage* koLanguage1 = nullptr;
    // Qt's own texts (file dialogs, standard buttons) follow the language.
    std::unique_ptr<TQtTranslation> qtTranslation_;
    TkoCommandSetting koCommandSetting1;
    std::unique_ptr<TWindowsMouseSettings> mouseSettings_;
    std::unique_ptr<TApplySequence> sequence_;
    TDeferredMouseSetting* deferred_ = nullptr;
    TDeviceSequenceGuard* sequenceGuard_ = nullptr;
    TButtonAssignment* buttonAssignment_ = nullptr;
    ipc::Endpoint* endpoint_ = nullptr;
    // OK after a successful Apply closes the window this much later.
    static constexpr std::chrono::milliseconds kCloseAfterApply{500};
    clock::Timer Timer2;

    // Controls.
    QPixmap Root1Fill;
    QLabel* LabelTitle = nullptr;
    ImageButton* BSBTNHELP = nullptr;
    ImageButton* BSBTNMIN = nullptr;
    ImageButton* BSBTNCLOSE = nullptr;
    ImageButton* BSBTNMODE1 = nullptr;
    ImageButton* BSBTNMODE2 = nullptr;
    ImageButton* BtnLoadProfile = nullptr;
    std::array<ImageButton*, 5> BtnProfile{};
    std::array<ImageButton*, 9> BtnSet{};
    QTabWidget* TabControlMain = nullptr;
    TSettingsPages* pages_ = nullptr;
    ImageButton* BSBTNLIGHTPREVIEW = nullptr;
    ImageButton* BSBTNRESTORELIGHT = nullptr;
    ImageButton* BSBTNOK = nullptr;
    ImageButton* BSBTNAPPLY = nullptr;
    ImageButton* BSBTNCANCEL = nullptr;
    ImageButton* BSBTNRESTOREDEFAULTS = nullptr;
    std::array<ImageButton*, 10> FConfigButtonSet{};
    std::array<ImageButton*, 2> FWheelConfigButtonSet{};

    // Start-up state.
    bool FInitlizing = false;
    bool skinLoaded_ = false;
    bool monitorPending_ = false;
    // Sentry is brought up by then even when the window never painted.
    static constexpr std::chrono::milliseconds kMonitorLatest{1000};
    clock::Timer monitorLatest_;
    QString FProfilePath;
    QString FMacroPath;
    int FCurrentMacro = 0;
};

}  // namespace px
