#pragma once
// The install road of Refit: for every present HID device whose hardware
// ids config.ini lists under [usbdevicelist], make sure the mouse's filter
// driver sits in the device's filter list (upper or lower, as [DEVICE]
// UpperFilter says) and the device has no problem; where either is not so,
// install the driver, with the package's install tool (a certified package)
// or by hand: copy the driver file into the system's driver folder, create
// or update its kernel service, add it to the device's filter list and
// restart the device.
//
// A run counts as a success only when what it claims is so once it is done,
// read afresh from the machine: every listed device it met has the driver
// in its chosen filter list and no problem (a device it installed for was
// restarted first, whichever road installed), the kernel service is there
// and points at the driver file, and the driver file is in the system's
// driver folder. Otherwise failedStep() says, in English, which step failed
// first, also when no listed device was met or this machine is not the
// system the package is for.

#include "core/device/driver_info.h"
#include "platform/setup/setup.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace px {

class TDriverInstaller {
public:
    enum class ToolEnd { Finished, Abandoned, NotStarted };
    struct Hooks {
        // Shows a progress text (the English source; the window translates
        // it) and lets the window repaint.
        std::function<void(const QString& text)> showProgress;
        // Runs the package tool to its end (or until the user gives it up).
        std::function<ToolEnd(const QString& program, const QString& parameters, const QString& folder)> runTool;
        // The pause between disabling and enabling a device.
        std::function<void(std::chrono::milliseconds)> sleep;
        // Whether the mouse is connected at all (its command interface is
        // there), to tell a mouse that is not listed from one that is gone.
        // Empty: it is taken as not connected.
        std::function<bool()> mouseConnected;
    };

    // The step texts of failedStep().
    static constexpr const char* kStepDeviceList = "The device list could not be read.";
    static constexpr const char* kStepTool = "The driver package tool could not be started.";
    static constexpr const char* kStepCopy = "The driver file could not be copied.";
    static constexpr const char* kStepService = "The driver service could not be set up.";
    static constexpr const char* kStepFilterList = "The device's filter list could not be written.";
    static constexpr const char* kStepNotInList = "The driver is not in the device's filter list after installing.";
    static constexpr const char* kStepProblem = "The device still has a problem after installing.";
    static constexpr const char* kStepNoDriverHere = "This system has no driver to install for the mouse.";
    static constexpr const char* kStepNotListed = "The mouse is not listed in config.ini under [usbdevicelist].";
    static constexpr const char* kStepNotConnected = "The mouse is not connected.";
    static constexpr const char* kStepNotRestarted = "The device could not be restarted after installing.";
    static constexpr const char* kStepFileMissing = "The driver file is not in the system folder after installing.";
    static constexpr const char* kStepServiceMissing = "The driver service is missing or does not point at the driver file.";

    TDriverInstaller(setup::Machine& machine, QString programFolder, TDriverInfo driverInfo, QStringList usbDeviceList, Hooks hooks);

    bool HidInstallDriver();
    void ShowUpdateProgress(const QString& text);
    bool HardwareIdsInConfigUsbList(const QStringList& hardwareIds) const;
    ToolEnd RunDriverInstaller();
    // Copies the driver file, sets up its service and writes the device's
    // filter list; true when the list was written. The caller restarts the
    // device.
    bool InstallFilterDriver(const QString& device);
    bool ConfigDriverService(const QString& serviceName, const QString& driverPath);
    bool CreateDriverService(const QString& serviceName, const QString& driverPath);
    bool ChangeDeviceState(const QString& device, bool enable);
    // Disables the device and enables it again after a short pause, so that
    // it starts with the filter list it has now; true when both succeeded.
    bool RestartDevice(const QString& device);

    // The first failed step of the last run; empty after a success and when
    // no listed device was met.
    const QString& failedStep() const { return failedStep_; }
    // True when the user gave up the package tool: the run stopped there.
    bool abandoned() const { return abandoned_; }

    // The package folder the manual road copies from and the INF is read
    // from: DRIVERX64 on 64-bit Windows, else DRIVERX86.
    static QString packageFolderName(bool win64);

private:
    setup::DeviceProperty chosenList() const;
    bool driverInChosenList(const QString& device);
    // The driver file in the system's driver folder (empty when the file
    // name or the machine has none), and whether it and its service are in
    // place there.
    QString installedDriverPath();
    bool driverFileInPlace();
    bool serviceInPlace();
    void failAt(const char* step);

    setup::Machine& machine_;
    QString programFolder_;
    TDriverInfo info_;
    QStringList usbDeviceList_;
    Hooks hooks_;
    QString failedStep_;
    bool abandoned_ = false;
};

// True for a file name that stays in its folder: not empty, no separator,
// not "." or "..".
bool IsPlainFileName(const QString& name);

}  // namespace px
