#include "sentry/frame/monitor_main.h"

#include "core/device/device_encoders.h"
#include "core/device/device_protocol.h"
#include "core/device/ko_hid_data.h"
#include "core/services/ko_language.h"
#include "platform/devnotify/device_notifier.h"
#include "platform/driver/driver_channel.h"
#include "platform/hid/hid.h"
#include "platform/ipc/program_launcher.h"
#include "platform/ipc/window_messages.h"
#include "sentry/mouse/input_reports.h"
#include "ui/language/application_title.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <cstdio>
#include <thread>

namespace px {

namespace {

QString tunerClass() { return identity::kTunerWindowClass.toString(); }
QString ownClass() { return identity::kSentryWindowClass.toString(); }

// A transparent picture: the tray keeps its place for an icon file that is missing.
QIcon blankIcon() {
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

}  // namespace

void ShowOrStartConfigurator(const QString& programFolder) {
    if (ipc::findWindow(tunerClass()) && ipc::activateWindow(tunerClass())) return;
    ipc::startProgram(programFolder, identity::kTunerProgram.toString());
}

void CloseConfigurator() { ipc::postMessage(tunerClass(), ipc::Message{ipc::WM_MONITOR_EXIT, 0, 0}); }

TPX740MonMain::TPX740MonMain(TDM& dm, SentryEnvironment environment, QObject* parent)
    : QObject(parent),
      dm_(dm),
      environment_(std::move(environment)),
      programFolder_(environment_.resolvedProgramFolder()),
      clock_(environment_.clock != nullptr ? *environment_.clock : clock::systemClock()),
      TimerDeviceArrial(clock_),
      TimerToSetCurrentCpi(clock_) {
    setObjectName(ownClass());

    KeyTrap1 = std::make_unique<TKeyTrap>(this);
    KeyTrap1->OnHookMouseButton = [this](TMouseButtons button, int state, bool& blocked) {
        KeyTrap1HookMouseButton(button, state, blocked);
    };
    koLanguage1 = new TkoLanguage(this, programFolder_);

    TrayIcon1 = new QSystemTrayIcon(this);
    MyPopupMenu = std::make_unique<QMenu>();
    Config1 = MyPopupMenu->addAction(QStringLiteral("Config"));
    About1 = MyPopupMenu->addAction(QStringLiteral("About"));
    About1->setVisible(false);
    Exit1 = MyPopupMenu->addAction(QStringLiteral("Exit"));
    connect(Config1, &QAction::triggered, this, &TPX740MonMain::Config1Click);
    connect(Exit1, &QAction::triggered, this, &TPX740MonMain::Exit1Click);
    TrayIcon1->setContextMenu(MyPopupMenu.get());
    // The menu and the icon's tip in the skin's style, as Tuner's windows;
    // without the style file they keep the desktop's look. Qt draws the tip
    // for its own window of the docked icon, which no widget of Sentry's
    // holds: the style is the whole program's.
    QFile style(programFolder_ + QStringLiteral("/Images/ko.vgstyle"));
    if (style.open(QIODevice::ReadOnly)) {
        if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
            application->setStyleSheet(QString::fromUtf8(style.readAll()));
    }
    // Each left click opens Tuner or brings it forward; the right button
    // opens the menu (Qt does that itself). Qt reports a left click that
    // comes within the double-click time of the one before as a double
    // click instead: it is a click all the same (a second click just after
    // Tuner came up, another window now over it), and a double click has
    // no handler of its own.
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) TrayIconDblClick();
    });

    hid::HidBackend& backend = environment_.hidBackend != nullptr ? *environment_.hidBackend : hid::systemBackend();
    koHIDData1 = std::make_unique<TkoHIDData>(backend, TkoHIDData::readIncludeList(programFolder_ + QStringLiteral("/config.ini")));
    koHIDData1->FastOnData = false;
    koHIDData1->OnData = [this](const QString&, const QString&, std::uint8_t reportId, const std::uint8_t* data,
                                std::uint16_t size) { koHIDData1Data(reportId, data, size); };
    koHIDData1->OnDeviceNotConnected = [this](const QString&, const QString&) { koHIDData1DeviceNotConnected(); };

    // The clock's timers wait their whole interval, never less: the check
    // comes once the plug changes have settled, and the level reaches the
    // driver 100 ms after the last report.
    TimerDeviceArrial.setSingleShot(true);
    TimerDeviceArrial.setInterval(kArrivalDebounce);
    connect(&TimerDeviceArrial, &clock::Timer::timeout, this, &TPX740MonMain::TimerDeviceArrialTimer);
    TimerToSetCurrentCpi.setSingleShot(true);
    TimerToSetCurrentCpi.setInterval(kLevelDebounce);
    connect(&TimerToSetCurrentCpi, &clock::Timer::timeout, this, &TPX740MonMain::TimerToSetCurrentCpiTimer);

    auto notifier = environment_.makeNotifier ? environment_.makeNotifier() : devnotify::createSystemNotifier();
    // Before the event's own listeners: a change finds the search renewed.
    koHIDData1->FollowInterfaceChanges(*notifier);
    TkoHIDEventEx::Enumerator enumerate = environment_.enumeratePresent ? environment_.enumeratePresent : hidEnumerator(backend);
    koHIDEventEx1 = new TkoHIDEventEx(std::move(notifier), std::move(enumerate), this, clock_);
    koHIDEventEx1->OnNewDeviceArrival = [this](const QStringList& ids) { DebounceDeviceChange(ids); };
    koHIDEventEx1->OnPresentDeviceRemoval = [this](const QStringList& ids) { DebounceDeviceChange(ids); };

    driver::DriverChannel& channel = environment_.driverChannel != nullptr ? *environment_.driverChannel : driver::systemChannel();
    koSTDCommand1 = std::make_unique<TkoSTDCommand>(programFolder_, channel);

    SyntheticInput* input = environment_.input;
    if (input == nullptr) {
        ownInput_ = std::make_unique<KeyTrapInput>(*KeyTrap1);
        input = ownInput_.get();
    }
    auto sleeper = [this](std::chrono::milliseconds ms) { sleep(ms); };
    wheelHooks_ = std::make_unique<TWheelHooks>(*KeyTrap1, *input, sleeper);
    driverCpi_ = std::make_unique<TDriverCpi>(*koSTDCommand1, *koHIDData1, sleeper);

    // The window exists from here on: Tuner finds it by its class name.
    endpoint_ = new ipc::Endpoint(ownClass(), this);
    endpoint_->setHandler([this](const ipc::Message& message) { onMessage(message); });
    // The window is never shown: a request to come to the front changes nothing.
    endpoint_->setActivateHandler([] {});
    endpoint_->listen();
}

TPX740MonMain::~TPX740MonMain() {
    endpoint_->close();  // no message may reach a window that is going
    // DoneMonitor.
    StopHidReading();
    driverCpi_->StopDriverCpi();
    KeyTrap1->StopHookMouse();
    TrayIcon1->hide();
}

void TPX740MonMain::FormCreate() { InitMonitor(); }

void TPX740MonMain::InitMonitor() {
    starting_ = true;
    LoadTrayIcon();
    LoadIncludeHidDeviceList();
    ApplyLanguageAndTexts();
    ApplyCpiToDriver();
    ApplyWheelHooks();
    CheckDevicePresent();
    starting_ = false;
}

void TPX740MonMain::LoadTrayIcon() {
    const QString path = programFolder_ + QStringLiteral("/Images/0409/icons/mainicon.ico");
    QIcon icon(path);
    if (!QFileInfo::exists(path) || icon.pixmap(16, 16).isNull()) {
        // Nothing later depends on the picture: Sentry runs on with a blank one.
        std::fprintf(stderr, "Sentry: the tray icon %s cannot be loaded; the tray shows a blank icon\n", qPrintable(path));
        icon = blankIcon();
    }
    TrayIcon1->setIcon(icon);
}

void TPX740MonMain::LoadIncludeHidDeviceList() {
    FIncludeHidDeviceList = TkoHIDData::readIncludeList(programFolder_ + QStringLiteral("/config.ini"));
}

void TPX740MonMain::ApplyLanguageAndTexts() {
    koLanguage1->applyStoredLanguage(dm_.allProfileSettingInfo().view().currentLanguage());
    Config1->setText(TranslateText(QStringLiteral("Config")));
    About1->setText(TranslateText(QStringLiteral("About")));
    Exit1->setText(TranslateText(QStringLiteral("Exit")));
    const QString title = TranslateText(identity::kTunerTitle.toString());
    TrayIcon1->setToolTip(title);
    setApplicationTitle(title);
}

void TPX740MonMain::ReloadSettingsFromRegistry() {
    dm_.LoadAllProfileInfoFromRegistry();
    dm_.LoadProfileGroupSettingInfoFromRegistry();
    dm_.LoadCurrentProfileInfoFromRegistry();
}

void TPX740MonMain::CheckDevicePresent() {
    TimerDeviceArrial.stop();
    auto request = std::make_unique<THIDDataParam>();
    request->UsageAndPage = DeviceUsagePair;
    if (koHIDData1->IsDeviceExist(*request)) {
        ReloadSettingsFromRegistry();
        ApplyWheelHooks();
        StartHidReading();
        driverCpi_->SendCpiUnit();
        setTrayVisible(true);
        if (!starting_) ShowOrStartConfigurator(programFolder_);
        return;
    }
    // The readers end by themselves when their device goes.
    KeyTrap1->StopHookMouse();
    setTrayVisible(false);
    CloseConfigurator();
}

void TPX740MonMain::DebounceDeviceChange(const QStringList& changedIds) {
    for (const QString& id : FIncludeHidDeviceList) {
        if (!changedIds.contains(id, Qt::CaseInsensitive)) continue;
        TimerDeviceArrial.start();  // restarts a running timer
        return;
    }
}

void TPX740MonMain::TimerDeviceArrialTimer() {
    TimerDeviceArrial.stop();
    CheckDevicePresent();
}

void TPX740MonMain::TrayIconDblClick() { ShowOrStartConfigurator(programFolder_); }
void TPX740MonMain::Config1Click() { ShowOrStartConfigurator(programFolder_); }

void TPX740MonMain::Exit1Click() {
    CloseConfigurator();
    if (environment_.terminate) {
        environment_.terminate();
        return;
    }
    // From the event loop, so that a request made before the loop runs is not lost.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TPX740MonMain::onMessage(const ipc::Message& message) {
    switch (message.message) {
    case ipc::WM_SETTINGS_APPLIED: WMSettingsApplied(); break;
    case ipc::WM_LANGUAGE_CHANGED: WMLanguageChanged(); break;
    case ipc::WM_DEVICE_EVENT: WMDeviceEvent(message.wParam); break;
    case ipc::WM_HOOKED_WHEEL: WMHookedWheel(message.wParam); break;
    default: break;
    }
}

void TPX740MonMain::WMSettingsApplied() {
    ReloadSettingsFromRegistry();
    ApplyCpiToDriver();
    ApplyWheelHooks();
}

void TPX740MonMain::WMLanguageChanged() {
    dm_.LoadAllProfileInfoFromRegistry();
    ApplyLanguageAndTexts();
}

// --- input reports, mode switch and wheel ------------------------------------------------

void TPX740MonMain::StartHidReading() {
    koHIDData1->HidStopRead();
    koHIDData1->HidFindAndReadDevice(DeviceUsagePair, QStringLiteral("*"));
}

void TPX740MonMain::StopHidReading() { koHIDData1->HidStopRead(); }

void TPX740MonMain::koHIDData1Data(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) {
    const InputReportAction action = DecodeInputReport(reportId, std::span(data, size));
    switch (action.kind) {
    case InputReportAction::Kind::None: return;
    case InputReportAction::Kind::KeyIndex:
        debugLog(QStringLiteral("KeyIndex = %1 postmessage record!").arg(action.value));
        ipc::postMessage(ownClass(), ipc::Message{ipc::WM_DEVICE_EVENT, action.value, 1});
        return;
    case InputReportAction::Kind::CpiLevel:
        driverCpi_->setCurrentCpi(static_cast<std::uint16_t>(action.value));
        TimerToSetCurrentCpi.start();  // restarts a running timer
        return;
    case InputReportAction::Kind::ModeSwitch:
        ipc::postMessage(ownClass(), ipc::Message{ipc::WM_DEVICE_EVENT, action.value, 0});
        return;
    }
}

void TPX740MonMain::TimerToSetCurrentCpiTimer() {
    TimerToSetCurrentCpi.stop();
    driverCpi_->SendCurrentCpi();
}

void TPX740MonMain::WMDeviceEvent(std::uint32_t wParam) {
    int mode = -1;
    if (wParam == kModeSwitchTo0) mode = 0;
    if (wParam == kModeSwitchTo1) mode = 1;
    if (mode < 0 || !dm_.SwitchToProfileGroup(mode)) return;
    dm_.SaveProfileGroupSettingInfoToRegistry();
    // Tuner is not told: it reads the stored mode at its next start.
    ipc::sendMessage(ownClass(), ipc::Message{ipc::WM_SETTINGS_APPLIED, 0, 0});
}

void TPX740MonMain::ApplyWheelHooks() { wheelHooks_->ApplyWheelHooks(dm_.currentProfileInfo().view().configInfo()); }

void TPX740MonMain::ApplyCpiToDriver() { driverCpi_->ApplyCpiToDriver(dm_.currentProfileInfo().view().configInfo()); }

void TPX740MonMain::KeyTrap1HookMouseButton(TMouseButtons button, int state, bool& blocked) {
    // A low-level hook must return at once: the replacement runs from the
    // queue, behind the messages already there.
    ipc::postMessage(ownClass(), ipc::Message{ipc::WM_HOOKED_WHEEL, static_cast<std::uint32_t>(button), state});
    blocked = true;
}

void TPX740MonMain::WMHookedWheel(std::uint32_t wParam) {
    ProcessMessageAndSleep10ms();
    if (wParam != static_cast<std::uint32_t>(TMouseButtons::WHEELUP) && wParam != static_cast<std::uint32_t>(TMouseButtons::WHEELDOWN))
        return;
    wheelHooks_->PerformNotch(static_cast<TMouseButtons>(wParam), dm_.currentProfileInfo().view().configInfo(), QCursor::pos());
}

void TPX740MonMain::koHIDData1DeviceNotConnected() {
    // The loss is a change of a listed device (a reader only reads an
    // interface that passes the include list), so it starts the debounced
    // check as the notifier's removal would. The notifier alone cannot be
    // relied on here: it lists the present devices when it handles a notice,
    // and a mouse that is back by then changes none of its lists, so the
    // mouse would stay without icon and reader. Whichever way the plug
    // changes go, the check after the last of them sees how they ended.
    if (!FIncludeHidDeviceList.isEmpty()) TimerDeviceArrial.start();  // restarts a running timer
    auto request = std::make_unique<THIDDataParam>();
    request->UsageAndPage = DeviceUsagePair;
    if (koHIDData1->IsDeviceExist(*request)) return;  // another matching interface is still there
    KeyTrap1->StopHookMouse();
    setTrayVisible(false);
    CloseConfigurator();
}

void TPX740MonMain::ProcessMessageAndSleep10ms() {
    QCoreApplication::processEvents();
    sleep(std::chrono::milliseconds(10));
}

void TPX740MonMain::setTrayVisible(bool visible) {
    TrayIcon1->setVisible(visible);
    if (trayVisible_ != visible) debugLog(visible ? QStringLiteral("tray icon shown") : QStringLiteral("tray icon hidden"));
    trayVisible_ = visible;
}

void TPX740MonMain::debugLog(const QString& line) const {
    if (environment_.debugLog) {
        environment_.debugLog(line);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

void TPX740MonMain::sleep(std::chrono::milliseconds ms) const {
    if (environment_.sleeper) environment_.sleeper(ms);
    else std::this_thread::sleep_for(ms);
}

}  // namespace px
