#pragma once
// TRefitMain: the one window of the driver updater. A borderless 657 x 350
// window, centred on the desktop and moved by dragging its green title band:
// the title band with a picture at each end and the headline, the body with
// the note, the package's driver version and certification, the progress
// line and the busy indicator, and the bottom band with the product name,
// the close countdown and the NEXT, DISCARD and OK buttons.
//
// Creating the window runs InitUpdater (config.ini's [usbdevicelist] and
// [DEVICE], the language, the package version, the first readiness check).
// Every arrival of a HID interface (and the notifier's own arrival 1500 ms
// after start) restarts a 1500 ms timer; when it fires the version and
// certification are shown and NEXT is enabled exactly when the mouse is
// ready. Removals are not watched. NEXT installs the driver (the install
// road of TDriverInstaller), shows the result, and the window closes after
// a countdown of 4 seconds or on OK. DISCARD asks before it closes the
// window; while the package tool runs it is the way to give the tool up.
// On a system the driver package is not for (Linux outside the emulation)
// the progress line says so from the start and NEXT stays disabled.

#include "core/device/driver_info.h"
#include "platform/clock/clock.h"
#include "refit/main_window/refit_environment.h"

#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;

namespace px {

class TAniIndicator;
class TDriverInstaller;
class TkoHIDData;
class TkoHIDEvent;
class TkoLanguage;

namespace setup {
class Machine;
class PackageToolRun;
}  // namespace setup

class TRefitMain : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 657;
    static constexpr int kHeight = 350;
    static constexpr int kTitleHeight = 64;
    static constexpr int kBottomTop = 288;
    static constexpr int kCountdownStart = 4;
    // The quiet time after the last arrival before the device is checked,
    // and one step of the close countdown.
    static constexpr std::chrono::milliseconds kArrivalDebounce{1500};
    static constexpr std::chrono::milliseconds kCountdownStep{1000};

    explicit TRefitMain(RefitEnvironment environment = RefitEnvironment(), QWidget* parent = nullptr);
    ~TRefitMain() override;

    void InitUpdater();
    void LoadDriverInfo();
    bool IsDeviceReady();
    QString readinessText(bool ready) const;
    void koHIDEvent1DeviceArrival();
    void TimerDeviceArrivalTimer();
    void ShowDriverInfo();
    void doNextAction();
    void DoUpdate();
    void TimertoCloseTimer();
    void doDiscardAction();
    void BTNOKClick();
    // The install road's progress line.
    void ShowUpdateProgress(const QString& text);

    // What InitUpdater read.
    const QStringList& usbDeviceList() const { return UsbDeviceList; }
    const TDriverInfo& driverInfo() const { return DriverInfo; }
    const QString& driverVersion() const { return FDriverVersion; }
    int closeCountdown() const { return CloseCountdown; }
    const clock::Timer& arrivalTimer() const { return TimerDeviceArrival; }
    const clock::Timer& closeTimer() const { return TimertoClose; }
    TkoLanguage& language() { return *koLanguage1; }
    // True once the window was asked to close (the program then ends).
    bool closing() const { return closing_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildForm();
    void centreOnDesktop();
    bool askDiscard();
    // The progress line before NEXT: ready, not ready, or no driver for
    // this system; `restyle` gives it the green or red of its meaning.
    void showReadiness(bool restyle);
    TDriverInstaller::ToolEnd runPackageTool(const QString& program, const QString& parameters, const QString& folder);
    QString translatedCountdown() const;

    RefitEnvironment environment_;
    QString programFolder_;
    setup::Machine& machine_;
    clock::Clock& clock_;

    // Unit state shared with the install road.
    QString HidClassGuid;
    QStringList UsbDeviceList;
    TDriverInfo DriverInfo;
    int CloseCountdown = 0;
    QString FDriverVersion;

    // Controls, top to bottom.
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* LabelDriverVersion = nullptr;
    QLabel* LabelWHQL = nullptr;
    QLabel* LabelProgress = nullptr;
    TAniIndicator* AniIndicator1 = nullptr;
    QLabel* LabelProductname = nullptr;
    QLabel* Labeltimertoclose = nullptr;
    QPushButton* BTNNEXT = nullptr;
    QPushButton* BTNDISCARD = nullptr;
    QPushButton* BTNOK = nullptr;
    QPixmap titleIcon_;

    // Components, in form order.
    TkoLanguage* koLanguage1 = nullptr;
    std::unique_ptr<TkoHIDData> koHIDData1;
    TkoHIDEvent* koHIDEvent1 = nullptr;
    clock::Timer TimerDeviceArrival;
    clock::Timer TimertoClose;

    setup::PackageToolRun* toolRun_ = nullptr;  // while the package tool runs
    bool installing_ = false;
    bool closing_ = false;

private:
    // What keeps the install from starting (config.ini missing beside the
    // program, an emulation folder that cannot be trusted): the text shown
    // in place of the readiness; empty when nothing does.
    QString startProblem_;
};

}  // namespace px
