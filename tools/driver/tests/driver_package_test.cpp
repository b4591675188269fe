/*
 * Checks the built package folders against config.ini and reruns the CMake package script for many
 * UpperFilter spellings. It installs into an emulated machine, confirms that broken INFs are
 * refused with a reason, and runs DIFxCmd.exe as a separate process with and without
 * PX740_EMULATION.
 */
#include "tools/driver/driver_package.h"

#include "core/device/driver_info.h"
#include "core/services/ini_file.h"
#include "platform/hid/loopback_backend.h"
#include "platform/setup/emulated_machine.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace px::driver {
namespace {

// A model id of the shipped package. One test passes it lower-cased to show that matching ignores
// case.
const QString kMouseId = QStringLiteral("HID\\VID_1209&PID_0001&MI_00");

QString packageFolder(const char* name) { return px::testing::programDir() + QLatin1Char('/') + QLatin1String(name); }

// Leaving lower as nullopt creates a device with no LowerFilters value at all, and a test expects
// that to stay absent on unlisted devices.
setup::EmulatedDevice device(const QString& instance, const QStringList& ids, std::optional<QStringList> lower = std::nullopt) {
    setup::EmulatedDevice d;
    d.instanceId = instance;
    d.hardwareIds = ids;
    d.lowerFilters = std::move(lower);
    return d;
}

// Each of the three package folders must agree with config.ini on service, driver file and filter
// list, and must hold the driver file and an executable DIFxCmd.exe.
TEST(DriverPackage, TheBuiltPackagesMatchConfigIni) {
    const TDriverInfo info = ReadDriverInfoFromFolder(px::testing::programDir());
    for (const char* folder : {"DRIVERX86", "DRIVERX64", "XP64"}) {
        const QString inf = packageFolder(folder) + QLatin1Char('/') + info.InfFileName;
        QString error;
        const auto package = readDriverPackage(inf, &error);
        ASSERT_TRUE(package) << folder << ": " << error.toStdString();
        EXPECT_EQ(package->service.name, info.ServiceName) << folder;
        EXPECT_EQ(package->driverFile, info.FileName) << folder;
        EXPECT_EQ(package->upperFilter, info.UpperFilter == 1) << folder;
        EXPECT_TRUE(package->hardwareIds.contains(kMouseId)) << folder;
        EXPECT_TRUE(QFile::exists(packageFolder(folder) + QLatin1Char('/') + info.FileName)) << folder;
        EXPECT_TRUE(QFileInfo(packageFolder(folder) + QStringLiteral("/DIFxCmd.exe")).isExecutable()) << folder;
        // The version the updater shows, as a standard INF writes it.
        EXPECT_TRUE(IniFile(inf).ReadString(QStringLiteral("Version"), QStringLiteral("DriverVer"), QString()).contains(QLatin1Char(',')));
    }
}

// The build and Refit read UpperFilter alike: the package's INF names the
// list Refit checks, for every way config.ini may write the value.
TEST(DriverPackage, TheInfNamesTheFilterListThatUpperFilterChooses) {
    QFile shippedFile(px::testing::sourceDir() + QStringLiteral("/assets/config/config.ini"));
    ASSERT_TRUE(shippedFile.open(QIODevice::ReadOnly));
    const QByteArray shipped = shippedFile.readAll();
    // Precondition: the shipped config.ini holds this exact line, which each iteration replaces.
    ASSERT_TRUE(shipped.contains("\nUpperFilter=0"));
    // The expected answer is recomputed from ReadDriverInfoFromFolder for each value, so the test
    // checks that the build and the reader agree rather than checking a fixed result. The list
    // includes forms near 1, non-numbers and an empty value.
    for (const char* value : {"1", "0", "+1", "01", "0x1", "$1", "\"1\"", "2", "11", "10", "x", ""}) {
        const QString folder = px::testing::makeTempDir(QStringLiteral("package"));
        QByteArray config = shipped;
        config.replace("\nUpperFilter=0", "\nUpperFilter=" + QByteArray(value));
        {
            QFile f(folder + QStringLiteral("/config.ini"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(config);
        }
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::ForwardedChannels);
        // Runs the package script in CMake's -P mode with the edited config.ini, writing the
        // package folders into the temporary folder.
        cmake.start(QStringLiteral(PX_CMAKE_COMMAND), {QStringLiteral("-DPX_CONFIG_INI=") + folder + QStringLiteral("/config.ini"),
                                                       QStringLiteral("-DPX_OUTPUT_DIR=") + folder, QStringLiteral("-P"),
                                                       QStringLiteral(PX_PACKAGE_FOLDERS_SCRIPT)});
        ASSERT_TRUE(cmake.waitForFinished(60000));
        ASSERT_EQ(cmake.exitCode(), 0) << value;
        const TDriverInfo info = ReadDriverInfoFromFolder(folder);
        for (const char* package : {"DRIVERX86", "DRIVERX64", "XP64"}) {
            QString error;
            const auto read = readDriverPackage(folder + QLatin1Char('/') + QLatin1String(package) + QLatin1Char('/') + info.InfFileName, &error);
            ASSERT_TRUE(read) << value << " " << package << ": " << error.toStdString();
            EXPECT_EQ(read->upperFilter, info.UpperFilter == 1) << "UpperFilter=" << value << " in " << package;
        }
    }
}

TEST(DriverPackage, InstallsForEveryListedDeviceAndOnlyThose) {
    hid::LoopbackBackend noMouse;
    setup::EmulatedMachine machine(px::testing::makeTempDir(), &noMouse);
    // Device A is listed, through a lower-cased id, and already has the filter "other". Device B
    // is unlisted and has no filter list.
    ASSERT_TRUE(machine.putDevice(device(QStringLiteral("HID\\A\\1"), {kMouseId.toLower()}, QStringList{QStringLiteral("other")})).ok());
    ASSERT_TRUE(machine.putDevice(device(QStringLiteral("HID\\B\\1"), {QStringLiteral("HID\\VID_046D&PID_C31C")})).ok());
    QString error;
    const auto package = readDriverPackage(packageFolder("DRIVERX64") + QStringLiteral("/velmar00001.inf"), &error);
    ASSERT_TRUE(package) << error.toStdString();

    const InstallOutcome outcome = installDriverPackage(machine, *package, packageFolder("DRIVERX64"));
    EXPECT_EQ(outcome.devices, 1);
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    // The existing entry is kept, and the service name is appended after it.
    EXPECT_EQ(machine.storedDevice(QStringLiteral("HID\\A\\1"))->lowerFilters, (QStringList{QStringLiteral("other"), QStringLiteral("velmar00001")}));
    EXPECT_EQ(machine.storedDevice(QStringLiteral("HID\\B\\1"))->lowerFilters, std::nullopt);
    // "other" has no service: the restarted device has a problem.
    EXPECT_EQ(machine.deviceStatus(QStringLiteral("HID\\A\\1"))->problem, setup::kProblemFailedAdd);
    const auto service = machine.service(QStringLiteral("velmar00001"));
    ASSERT_TRUE(service);
    // The service's image path names the copied driver file.
    EXPECT_TRUE(QFile::exists(service->imagePath));
    EXPECT_EQ(service->displayName, QStringLiteral("PX740 mouse filter driver"));

    // Again: nothing doubles.
    EXPECT_EQ(installDriverPackage(machine, *package, packageFolder("DRIVERX64")).devices, 1);
    EXPECT_EQ(machine.storedDevice(QStringLiteral("HID\\A\\1"))->lowerFilters->size(), 2);
    EXPECT_EQ(machine.services()->size(), 1u);
}

// Each case lacks one required part: model lines, a filter service, or a driver file name (here
// "%12%\\.." resolves to "..").
TEST(DriverPackage, ABrokenPackageIsRefusedWithAReason) {
    const QString folder = px::testing::makeTempDir();
    struct Case {
        const char* what;
        QByteArray text;
    } const cases[] = {
        {"no models", "[Version]\nDriverVer=1\n"},
        {"no filter", "[Manufacturer]\nm=Mouse\n[Mouse]\nd=Inst,HID\\X\n"},
        {"a driver file outside its folder",
         "[Manufacturer]\nm=Mouse\n[Mouse]\nd=Inst,HID\\X\n[Inst.HW]\nAddReg=R\n[R]\nHKR,,\"UpperFilters\",0x00010008,\"f\"\n"
         "[Inst.Services]\nAddService=f,,S\n[S]\nServiceBinary=%12%\\..\n"},
    };
    for (const Case& c : cases) {
        QFile f(folder + QStringLiteral("/p.inf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        QString error;
        EXPECT_FALSE(readDriverPackage(f.fileName(), &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    QString error;
    // A missing file also fails, because load() cannot open it.
    EXPECT_FALSE(readDriverPackage(folder + QStringLiteral("/missing.inf"), &error));
}

// PX740_EMULATION is always removed from the inherited environment and set only for a non-empty
// argument, so an empty string means a real machine. A tool that runs past 30 seconds gives -1.
int runTool(const QString& folder, const QStringList& args, const QString& emulation) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PX740_EMULATION"));
    if (!emulation.isEmpty()) env.insert(QStringLiteral("PX740_EMULATION"), emulation);
    tool.setProcessEnvironment(env);
    tool.setWorkingDirectory(folder);
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(folder + QStringLiteral("/DIFxCmd.exe"), args);
    if (!tool.waitForFinished(30000)) return -1;
    return tool.exitCode();
}

TEST(DIFxCmd, InstallsIntoTheEmulatedMachineAndLogsItsCommandLine) {
    // The machine is created in its own scope, so this instance is gone before the tool opens the
    // same folder.
    const QString emulation = px::testing::makeTempDir(QStringLiteral("emulation"));
    {
        hid::LoopbackBackend noMouse;
        setup::EmulatedMachine machine(emulation, &noMouse);
        ASSERT_TRUE(machine.putDevice(device(QStringLiteral("HID\\A\\1"), {kMouseId})).ok());
    }
    const QStringList args = {QStringLiteral("/i"), QStringLiteral("velmar00001.inf"), QStringLiteral("DRIVER_PACKAGE_SILENT"),
                              QStringLiteral("DRIVER_PACKAGE_FORCE")};
    EXPECT_EQ(runTool(packageFolder("DRIVERX64"), args, emulation), 0);
    hid::LoopbackBackend noMouse;
    // A fresh machine on the same folder shows what the tool wrote.
    setup::EmulatedMachine machine(emulation, &noMouse);
    EXPECT_EQ(machine.storedDevice(QStringLiteral("HID\\A\\1"))->lowerFilters, QStringList{QStringLiteral("velmar00001")});
    // With no foreign filter in the list, the restarted device reports no problem.
    EXPECT_EQ(machine.deviceStatus(QStringLiteral("HID\\A\\1"))->problem, 0u);

    QFile log(emulation + QStringLiteral("/machine/difxcmd.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log line has three tab-separated fields: the time, the working folder and the arguments.
    const QList<QByteArray> fields = log.readAll().trimmed().split('\t');
    ASSERT_EQ(fields.size(), 3);
    // Compared with the canonical path, since the tool logs its current directory.
    EXPECT_EQ(fields[1], QDir(packageFolder("DRIVERX64")).canonicalPath().toUtf8());
    EXPECT_EQ(fields[2], QByteArray("/i velmar00001.inf DRIVER_PACKAGE_SILENT DRIVER_PACKAGE_FORCE"));

    // These runs still have emulation set, so they test argument and package errors (exit codes 3
    // and 2) rather than the real-machine refusal.
    EXPECT_EQ(runTool(packageFolder("XP64"), {QStringLiteral("/i"), QStringLiteral("missing.inf")}, emulation), 3);
    EXPECT_EQ(runTool(packageFolder("XP64"), {QStringLiteral("/x")}, emulation), 2);
}

TEST(DIFxCmd, HasNothingToInstallOnARealMachine) {
    // Without emulation, even a valid command line ends with exit code 1.
    EXPECT_EQ(runTool(packageFolder("DRIVERX86"), {QStringLiteral("/i"), QStringLiteral("velmar00001.inf")}, QString()), 1);
}

}  // namespace
}  // namespace px::driver
