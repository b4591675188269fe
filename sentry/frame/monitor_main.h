#pragma once
// TPX740MonMain: Sentry's main window. It is never shown: it owns the
// components, the tray icon with its menu (Config, About hidden, Exit), and
// the message endpoint "TPX740MonMain" through which Tuner reaches it:
//   7035 WM_SETTINGS_APPLIED  reload the settings, refill and resend the CPI
//                             record, rebuild the wheel hooks
//   7037 WM_LANGUAGE_CHANGED  the language of the stored settings, the texts
//   7524 WM_DEVICE_EVENT      (to itself) a key index of the mouse; 21 and 22
//                             switch the mode
//   7624 WM_HOOKED_WHEEL      (to itself) an intercepted wheel notch
//
// While the mouse is present the tray icon shows, the input reports are
// read, the wheel is remapped and the filter driver has the CPI record;
// while it is absent the icon is hidden, the hook is removed and Tuner has
// been told to end. Plug changes of the include list's ids are debounced:
// one presence check 1500 ms after the last of them. A reader's loss of the
// mouse counts as such a change.

#include "core/services/key_trap.h"
#include "platform/clock/clock.h"
#include "sentry/driver/driver_cpi.h"
#include "sentry/driver/ko_std_command.h"
#include "sentry/frame/sentry_environment.h"
#include "sentry/mouse/ko_hid_event_ex.h"
#include "sentry/wheel/synthetic_input.h"
#include "sentry/wheel/wheel_hooks.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace px {

class TkoHIDData;
class TkoLanguage;

namespace ipc {
class Endpoint;
struct Message;
}  // namespace ipc

class TPX740MonMain : public QObject {
    Q_OBJECT

public:
    // One presence check this long after the last plug change; the level of
    // the last of a series of level reports reaches the driver this long
    // after it.
    static constexpr std::chrono::milliseconds kArrivalDebounce{1500};
    static constexpr std::chrono::milliseconds kLevelDebounce{100};

    TPX740MonMain(TDM& dm, SentryEnvironment environment, QObject* parent = nullptr);
    // DoneMonitor: the readers stop and the driver is told to stop scaling.
    ~TPX740MonMain() override;

    // The start-up (InitMonitor).
    void FormCreate();

    void ApplyLanguageAndTexts();
    void CheckDevicePresent();
    void ApplyWheelHooks();
    void ApplyCpiToDriver();
    void StartHidReading();
    void StopHidReading();
    // The handlers of the tray icon and its menu.
    void TrayIconDblClick();
    void Config1Click();
    void Exit1Click();
    // One input report (on the main thread).
    void koHIDData1Data(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size);
    void koHIDData1DeviceNotConnected();
    // The hook callback: the notch is swallowed and handled from the queue.
    void KeyTrap1HookMouseButton(TMouseButtons button, int state, bool& blocked);
    // Runs every pending event, then waits 10 ms.
    void ProcessMessageAndSleep10ms();

    // For tests and tools.
    bool trayIconVisible() const { return trayVisible_.value_or(false); }
    QSystemTrayIcon& trayIcon() { return *TrayIcon1; }
    const TkoLanguage& language() const { return *koLanguage1; }
    QMenu& popupMenu() { return *MyPopupMenu; }
    const QStringList& includeHidDeviceList() const { return FIncludeHidDeviceList; }
    const CPI_UNIT& cpiUnit() const { return driverCpi_->record(); }
    TkoSTDCommand& stdCommand() { return *koSTDCommand1; }
    TKeyTrap& keyTrap() { return *KeyTrap1; }
    TWheelHooks& wheelHooks() { return *wheelHooks_; }
    TkoHIDData& hidData() { return *koHIDData1; }
    TkoHIDEventEx& hidEventEx() { return *koHIDEventEx1; }
    const clock::Timer& arrivalTimer() const { return TimerDeviceArrial; }
    const clock::Timer& levelTimer() const { return TimerToSetCurrentCpi; }
    QString programFolder() const { return programFolder_; }

private:
    void InitMonitor();
    void LoadTrayIcon();
    void LoadIncludeHidDeviceList();
    void ReloadSettingsFromRegistry();
    void DebounceDeviceChange(const QStringList& changedIds);
    void TimerDeviceArrialTimer();
    void TimerToSetCurrentCpiTimer();
    void onMessage(const ipc::Message& message);
    void WMSettingsApplied();
    void WMLanguageChanged();
    void WMDeviceEvent(std::uint32_t wParam);
    void WMHookedWheel(std::uint32_t wParam);
    void setTrayVisible(bool visible);
    void debugLog(const QString& line) const;
    void sleep(std::chrono::milliseconds ms) const;

    TDM& dm_;
    SentryEnvironment environment_;
    QString programFolder_;
    clock::Clock& clock_;

    // Components, in the order the window creates them.
    std::unique_ptr<TKeyTrap> KeyTrap1;
    TkoLanguage* koLanguage1 = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    std::unique_ptr<QMenu> MyPopupMenu;
    QAction* Config1 = nullptr;
    QAction* About1 = nullptr;
    QAction* Exit1 = nullptr;
    std::unique_ptr<TkoHIDData> koHIDData1;
    clock::Timer TimerDeviceArrial;
    clock::Timer TimerToSetCurrentCpi;
    TkoHIDEventEx* koHIDEventEx1 = nullptr;
    std::unique_ptr<TkoSTDCommand> koSTDCommand1;

    std::unique_ptr<SyntheticInput> ownInput_;
    std::unique_ptr<TWheelHooks> wheelHooks_;
    std::unique_ptr<TDriverCpi> driverCpi_;
    ipc::Endpoint* endpoint_ = nullptr;

    QStringList FIncludeHidDeviceList;
    bool starting_ = false;
    std::optional<bool> trayVisible_;  // unset until the first check
};

// Brings Tuner's window forward, or starts "Tuner" from `programFolder`
// when it does not run; a failed start is not reported.
void ShowOrStartConfigurator(const QString& programFolder);
// Posts WM_MONITOR_EXIT (0, 0) to Tuner's window; nothing without one.
void CloseConfigurator();

}  // namespace px
