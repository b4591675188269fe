/*
 * Brings a filter driver onto each present HID device whose hardware IDs are in the configured USB
 * list, through a setup::Machine, then checks what resulted. HidInstallDriver walks the devices
 * and uses one of two roads. One runs an external tool through hooks_.runTool. The other copies
 * the driver file, registers a kernel-driver service and adds the service name to the chosen
 * filter list. Each touched device is then restarted, and the file, the service, the list and the
 * state of every matched device are checked. failAt keeps only the first failing step. The hooks
 * supply progress text, the tool, the pause and whether the mouse is connected.
 */
#include "refit/installer/driver_installer.h"

#include "platform/registry/atomic_file.h"
#include "refit/syscheck/system_checks.h"

#include <QDir>
#include <QFileInfo>

#include <thread>

namespace px {

namespace {

// Upper bound, in bytes, on the driver file read for the copy.
constexpr std::size_t kMaxDriverFile = 64 * 1024 * 1024;
// A filter list is written as a zero-filled multi-string buffer of this
// many bytes: UTF-16 entries, each with its terminator, and a final one.
constexpr qsizetype kFilterBufferBytes = 32768;
constexpr std::chrono::milliseconds kRestartPause{100};

// Counts UTF-16 units, with one terminator per entry plus the final one. For {"kbdclass",
// "velmar00001"} that is 1+9+12 = 22 units, or 44 bytes.
bool fitsFilterBuffer(const QStringList& filters) {
    qsizetype units = 1;
    for (const QString& f : filters) units += f.size() + 1;
    return units * 2 <= kFilterBufferBytes;
}

}  // namespace

// Rejects separators and dot names, so the name joined under a folder names a file directly in
// that folder.
bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && name != QStringLiteral(".") &&
           name != QStringLiteral("..");
}

QString TDriverInstaller::packageFolderName(bool win64) { return win64 ? QStringLiteral("DRIVERX64") : QStringLiteral("DRIVERX86"); }

TDriverInstaller::TDriverInstaller(setup::Machine& machine, QString programFolder, TDriverInfo driverInfo, QStringList usbDeviceList,
                                   Hooks hooks)
    : machine_(machine),
      programFolder_(std::move(programFolder)),
      info_(std::move(driverInfo)),
      usbDeviceList_(std::move(usbDeviceList)),
      hooks_(std::move(hooks)) {
    // Without a hook, the restart pause blocks the calling thread.
    if (!hooks_.sleep) hooks_.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

void TDriverInstaller::ShowUpdateProgress(const QString& text) {
    if (hooks_.showProgress) hooks_.showProgress(text);
}

void TDriverInstaller::failAt(const char* step) {
    // Only the first failure is kept; later calls leave it unchanged.
    if (failedStep_.isEmpty()) failedStep_ = QString::fromLatin1(step);
}

setup::DeviceProperty TDriverInstaller::chosenList() const {
    // Only the value 1 selects the upper filters; any other value selects the lower ones.
    return info_.UpperFilter == 1 ? setup::DeviceProperty::UpperFilters : setup::DeviceProperty::LowerFilters;
}

bool TDriverInstaller::driverInChosenList(const QString& device) {
    return setup::containsName(machine_.deviceStrings(device, chosenList()).value_or(QStringList()), info_.ServiceName);
}

bool TDriverInstaller::HardwareIdsInConfigUsbList(const QStringList& hardwareIds) const {
    for (const QString& id : hardwareIds)
        if (setup::containsName(usbDeviceList_, id)) return true;
    return false;
}

// An empty result means the path is unknown; callers treat it as "not in place".
QString TDriverInstaller::installedDriverPath() {
    if (!IsPlainFileName(info_.FileName)) return QString();
    const QString windows = machine_.windowsFolder();
    if (windows.isEmpty()) return QString();
    return QDir(windows).filePath(QStringLiteral("System32/Drivers/") + info_.FileName);
}

bool TDriverInstaller::driverFileInPlace() {
    const QString path = installedDriverPath();
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool TDriverInstaller::serviceInPlace() {
    const auto service = machine_.service(info_.ServiceName);
    if (!service || service->type != setup::kServiceKernelDriver || service->imagePath.isEmpty()) return false;
    const QString driver = QFileInfo(installedDriverPath()).canonicalFilePath();
    // canonicalFilePath is empty for a missing file, so a driver file that is absent fails this
    // check even when the image path is set.
    return !driver.isEmpty() && QFileInfo(service->imagePath).canonicalFilePath() == driver;
}

bool TDriverInstaller::HidInstallDriver() {
    // Per-run state is reset so that a second call starts clean.
    failedStep_.clear();
    abandoned_ = false;
    ShowUpdateProgress(QStringLiteral("searching drivers..."));
    if (!machine_.takesDriverPackages()) {
        failAt(kStepNoDriverHere);
        return false;
    }
    const auto devices = machine_.presentDevices(QString::fromLatin1(setup::kHidClassGuid));
    if (!devices) {
        failAt(kStepDeviceList);
        return false;
    }
    // A 32-bit machine also needs X32WHQL before the tool is used; otherwise the file is copied
    // directly.
    const bool certifiedRoad = info_.WHQL != 0 && (info_.X32WHQL != 0 || IsWin64Of(machine_.facts()));
    QStringList met;
    QStringList notRestarted;
    for (const QString& device : *devices) {
        const QStringList ids = machine_.deviceStrings(device, setup::DeviceProperty::HardwareId).value_or(QStringList());
        if (!HardwareIdsInConfigUsbList(ids)) continue;
        met << device;
        const bool present = driverInChosenList(device);
        bool problem = false;
        if (present) {
            ShowUpdateProgress(QStringLiteral("driver exists,checking problem..."));
            // A listed filter whose service or file is gone is no driver:
            // the device only has not been started since.
            problem = DeviceHasProblem(machine_, device) || !driverFileInPlace() || !serviceInPlace();
        }
        // A device that already has a working driver is neither reinstalled nor restarted.
        if (present && !problem) continue;

        ShowUpdateProgress(QStringLiteral("installing driver..."));
        if (certifiedRoad) {
            const ToolEnd end = RunDriverInstaller();
            // Abandoned returns at once, with no restart and no final check. NotStarted only
            // records the step, and the run goes on to the restart and the check.
            if (end == ToolEnd::Abandoned) {
                abandoned_ = true;
                return false;
            }
            if (end == ToolEnd::NotStarted) failAt(kStepTool);
        } else {
            // The result is not needed here: the step is recorded inside, and the final check
            // finds the outcome.
            InstallFilterDriver(device);
        }
        // Whatever the road did, the device starts afresh, so that its state
        // read below is the one with the driver loaded.
        if (!RestartDevice(device)) notRestarted << device;
    }
    if (met.isEmpty()) {
        // A missing hook counts as not connected. An empty USB list, or a connected mouse, means
        // the mouse is simply not listed.
        const bool connected = hooks_.mouseConnected && hooks_.mouseConnected();
        failAt(usbDeviceList_.isEmpty() || connected ? kStepNotListed : kStepNotConnected);
        return false;
    }

    // What counts is how the machine and every listed device end up.
    bool ready = true;
    // The file is checked first because serviceInPlace compares against the file's path.
    if (!driverFileInPlace()) {
        failAt(kStepFileMissing);
        ready = false;
    } else if (!serviceInPlace()) {
        failAt(kStepServiceMissing);
        ready = false;
    }
    // For each device, a failed restart outranks a missing list entry, which outranks a device
    // problem.
    for (const QString& device : met) {
        const char* step = nullptr;
        if (notRestarted.contains(device)) step = kStepNotRestarted;
        else if (!driverInChosenList(device)) step = kStepNotInList;
        else if (DeviceHasProblem(machine_, device)) step = kStepProblem;
        if (step) {
            failAt(step);
            ready = false;
        }
    }
    // Steps recorded along the way, such as kStepTool, are dropped when the final state is good.
    if (ready) failedStep_.clear();
    return ready;
}

TDriverInstaller::ToolEnd TDriverInstaller::RunDriverInstaller() {
    const setup::MachineFacts facts = machine_.facts();
    // XP x64 uses its own folder and gets no silent or force flags.
    const bool xp64 = WindowsVersionKindOf(facts) == kWindowsXpX64;
    QString folder;
    if (!IsWin64Of(facts)) folder = QStringLiteral("DRIVERX86");
    else if (xp64) folder = QStringLiteral("XP64");
    else folder = QStringLiteral("DRIVERX64");
    folder = QDir(programFolder_).filePath(folder);
    // Returns NotStarted when the INF name is not a plain file name or when there is no tool hook.
    if (!IsPlainFileName(info_.InfFileName) || !hooks_.runTool) return ToolEnd::NotStarted;
    QString parameters = QStringLiteral("/i ") + info_.InfFileName;
    if (!xp64) parameters += QStringLiteral(" DRIVER_PACKAGE_SILENT DRIVER_PACKAGE_FORCE");
    return hooks_.runTool(QDir(folder).filePath(QStringLiteral("DIFxCmd.exe")), parameters, folder);
}

bool TDriverInstaller::InstallFilterDriver(const QString& device) {
    const QString target = installedDriverPath();
    if (target.isEmpty()) {
        failAt(kStepCopy);
        return false;
    }
    const QString source =
        QDir(programFolder_).filePath(packageFolderName(IsWin64Of(machine_.facts())) + QLatin1Char('/') + info_.FileName);
    // The new file replaces the old one in one step: a copy that fails
    // leaves the driver that was there.
    std::vector<std::uint8_t> bytes;
    // A failed read or a failed write both count as a copy failure; the file is written with mode
    // 0644.
    if (!files::readWholeFile(source, bytes, kMaxDriverFile).ok() || !files::writeFileAtomically(target, bytes, 0644).ok()) {
        failAt(kStepCopy);
        return false;
    }
    if (!ConfigDriverService(info_.ServiceName, target)) {
        failAt(kStepService);
        return false;
    }
    // A missing list is read as empty before setup::withFilter is applied.
    const QStringList filters = setup::withFilter(machine_.deviceStrings(device, chosenList()).value_or(QStringList()), info_.ServiceName);
    // A list too big for the buffer is not written at all.
    const bool written = fitsFilterBuffer(filters) && machine_.setDeviceStrings(device, chosenList(), filters).ok();
    if (!written) failAt(kStepFilterList);
    return written;
}

bool TDriverInstaller::RestartDevice(const QString& device) {
    // The device is enabled again even if disabling failed; the restart succeeds only when both
    // steps do.
    const bool disabled = ChangeDeviceState(device, false);
    hooks_.sleep(kRestartPause);
    const bool enabled = ChangeDeviceState(device, true);
    return disabled && enabled;
}

bool TDriverInstaller::ConfigDriverService(const QString& serviceName, const QString& driverPath) {
    if (!machine_.openServiceManager().ok()) return false;
    return CreateDriverService(serviceName, driverPath);
}

bool TDriverInstaller::CreateDriverService(const QString& serviceName, const QString& driverPath) {
    setup::ServiceConfig config;
    config.name = serviceName;
    config.type = setup::kServiceKernelDriver;
    config.startType = setup::kServiceDemandStart;
    config.errorControl = setup::kServiceErrorNormal;
    config.imagePath = driverPath;
    // An existing service is reconfigured rather than created, and gets a different display name.
    if (machine_.service(serviceName)) {
        config.displayName = serviceName + QStringLiteral("_DisplayChange");
        return machine_.changeServiceConfig(config).ok();
    }
    config.displayName = serviceName + QStringLiteral("_Display");
    const setup::Result created = machine_.createService(config);
    // A create that finds the service already there still counts as success.
    return created.ok() || created.status == setup::Status::Exists;
}

bool TDriverInstaller::ChangeDeviceState(const QString& device, bool enable) { return machine_.changeDeviceState(device, enable).ok(); }

}  // namespace px
