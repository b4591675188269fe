/*
 * Drives TDriverInstaller's install road, HidInstallDriver, against an emulated machine and a
 * program folder holding the driver packages. The fixture builds the installer with hooks that
 * record progress lines, package-tool calls and sleeps. Its fake tool writes chosen parts of the
 * driver (file, service, filter) into the machine. One test instead runs the packages the build
 * writes, with their own tool, as a separate program. The tests cover the by-hand road (copy the
 * file, create or reconfigure the service, add the filter, restart), the certified tool road for
 * each system folder, and each named failed step.
 */
#include "refit/installer/driver_installer.h"

#include "platform/setup/linux_machine.h"
#include "platform/setup/package_tool.h"
#include "refit/tests/refit_fixture.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace px {
namespace {

using namespace refit_testing;

// One recorded runTool call, kept so tests can check the folder, program and parameters chosen for
// each system.
struct ToolCall {
    QString program;
    QString parameters;
    QString folder;
};

// What the fake package tool writes into the machine.
enum ToolWrites { kWritesNothing = 0, kWritesFile = 1, kWritesService = 2, kWritesFilter = 4, kWritesAll = 7 };

class InstallerTest : public ::testing::Test {
public:
    // Every test starts with all package folders in place, so a test removes files from them
    // rather than adding any.
    void SetUp() override { program_.addAllPackages(); }

    // The installer over the test's machine. The package tool records its
    // calls; it writes what `toolWrites_` says, the filter into the first
    // listed device that lacks it, as a tool serving the device at hand.
    // With `realTool_` the package folder's DIFxCmd.exe runs as a program.
    TDriverInstaller installer(TDriverInfo info = TDriverInfo(), setup::Machine* machine = nullptr,
                               QStringList listed = {kListedId.toLower()}) {
        // The hooks replace everything the road does outside the machine: the progress line, the
        // package tool, sleeping and the mouse check.
        TDriverInstaller::Hooks hooks;
        hooks.showProgress = [this](const QString& text) { progress_ << text; };
        // Every call is recorded first, whichever tool then runs, so a test can count calls even
        // when the tool fails.
        hooks.runTool = [this](const QString& program, const QString& parameters, const QString& folder) {
            calls_.push_back({program, parameters, folder});
            // Only a Finished run of the real program maps to Finished; any other end maps to
            // NotStarted, so this path never reports Abandoned.
            if (realTool_) {
                setup::PackageToolRun run;
                return run.run(program, parameters, folder) == setup::PackageToolRun::End::Finished ? TDriverInstaller::ToolEnd::Finished
                                                                                                    : TDriverInstaller::ToolEnd::NotStarted;
            }
            // The fake tool writes what toolWrites_ says and then runs afterTool_, so a test can
            // change the machine after the tool but before the road checks it. It returns toolEnd_
            // whatever it wrote, so any exit can be paired with any state left behind.
            toolInstall(toolWrites_);
            if (afterTool_) afterTool_();
            return toolEnd_;
        };
        // Sleeps only add up, so the tests run at once and can still check the total wait, such as
        // the 100 ms of the problem-device test.
        hooks.sleep = [this](std::chrono::milliseconds d) { slept_ += d; };
        hooks.mouseConnected = [this] { return mouseConnected_; };
        // The listed ids default to kListedId in lower case, so the road's matching has to ignore
        // letter case for the basic tests to pass.
        return TDriverInstaller(machine ? *machine : m_.machine, program_.path, std::move(info), std::move(listed), std::move(hooks));
    }

    // The flags combine; for example, kWritesFile | kWritesService is 3, which writes the file and
    // the service but no filter.
    void toolInstall(int writes) {
        if (writes & kWritesFile) writeFile(installedDriver(), "driver of the package tool");
        if (writes & kWritesService) {
            setup::ServiceConfig s;
            s.name = kService;
            s.imagePath = installedDriver();
            // When createService reports Exists, the service from an earlier call is reconfigured
            // instead. Either way it ends with kService's name and the installed driver as its
            // image.
            if (m_.machine.createService(s).status == setup::Status::Exists) m_.machine.changeServiceConfig(s);
        }
        if (writes & kWritesFilter) installForFirstDeviceLacking();
    }

    // The package folder's tool: a shell script.
    void writeTool(const QByteArray& script) {
        // A shell script with only the owner's read, write and execute bits is written where the
        // 64-bit road looks for DIFxCmd.exe. realTool_ then makes runTool execute it.
        const QString tool = program_.path + QStringLiteral("/DRIVERX64/DIFxCmd.exe");
        writeFile(tool, "#!/bin/sh\n" + script + "\n");
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        realTool_ = true;
    }

    // Each tool call adds the filter to just one device: the first present HID device with the
    // listed id that lacks it. Two listed devices therefore need two calls before both are
    // filtered.
    void installForFirstDeviceLacking() {
        for (const QString& id : m_.machine.presentDevices(QString::fromLatin1(setup::kHidClassGuid)).value_or(QStringList())) {
            const auto lower = m_.machine.deviceStrings(id, setup::DeviceProperty::LowerFilters).value_or(QStringList());
            const auto ids = m_.machine.deviceStrings(id, setup::DeviceProperty::HardwareId).value_or(QStringList());
            // Here the listed id is matched exactly. Unlisted devices, and devices that already
            // carry kService in their lower list, are skipped.
            if (!ids.contains(kListedId) || lower.contains(kService)) continue;
            m_.machine.setDeviceStrings(id, setup::DeviceProperty::LowerFilters, setup::withFilter(lower, kService));
            return;
        }
    }

    // Where both roads must leave the driver file: System32/Drivers under the machine's Windows
    // folder.
    QString installedDriver() { return m_.machine.windowsFolder() + QStringLiteral("/System32/Drivers/") + kDriverFile; }

    // WHQL sends the road to the package tool. On 32-bit systems X32WHQL also has to be set, as
    // the 32-bit test shows with 0 and 1.
    static TDriverInfo certified(int x32 = 0) {
        TDriverInfo info;
        info.WHQL = 1;
        info.X32WHQL = x32;
        return info;
    }

    ProgramFolder program_;
    Machine m_;
    QStringList progress_;
    std::vector<ToolCall> calls_;
    // The defaults are a fake tool that writes everything and finishes, and a connected mouse.
    int toolWrites_ = kWritesAll;
    bool realTool_ = false;
    std::function<void()> afterTool_;
    bool mouseConnected_ = true;
    TDriverInstaller::ToolEnd toolEnd_ = TDriverInstaller::ToolEnd::Finished;
    std::chrono::milliseconds slept_{0};
};

// Nothing is installed when the filter is listed, its service works and the device has no problem.
// The two progress lines show the road stopped after the problem check.
TEST_F(InstallerTest, ADeviceWithTheDriverAndNoProblemGetsNothingInstalled) {
    m_.addWorkingService(kService);
    // The service name in another letter case counts as present.
    for (const QString& name : {kService, kService.toUpper()}) {
        m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId}, QStringList{name});
        auto road = installer();
        EXPECT_TRUE(road.HidInstallDriver()) << name.toStdString();
        EXPECT_TRUE(road.failedStep().isEmpty());
        EXPECT_EQ(progress_, (QStringList{QStringLiteral("searching drivers..."), QStringLiteral("driver exists,checking problem...")}));
        EXPECT_EQ(m_.machine.services()->size(), 1u);
        EXPECT_EQ(readFile(installedDriver()), QByteArray("driver")) << "not copied again";
        EXPECT_EQ(slept_.count(), 0) << "not restarted";
        EXPECT_EQ(m_.device(QStringLiteral("HID\\MOUSE\\1")).lowerFilters, QStringList{name});
        // progress_ lives in the fixture, so it is emptied before the second letter case runs.
        progress_.clear();
    }
}

// The default TDriverInfo is not certified, so this device, which lists the filter but reports a
// problem, is reinstalled by hand and no tool call is made.
TEST_F(InstallerTest, ADeviceWithTheDriverAndAProblemIsInstalledAgainByHand) {
    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId}, QStringList{kService}, std::nullopt, 28);
    auto road = installer();
    EXPECT_TRUE(road.HidInstallDriver()) << road.failedStep().toStdString();
    EXPECT_EQ(progress_.last(), QStringLiteral("installing driver..."));
    EXPECT_TRUE(calls_.empty());
    // From the 64-bit package, the service created, the list not doubled,
    // the device restarted without its problem.
    EXPECT_EQ(readFile(installedDriver()), QByteArray("driver of DRIVERX64"));
    const auto service = m_.machine.service(kService);
    ASSERT_TRUE(service);
    EXPECT_EQ(service->displayName, kService + QStringLiteral("_Display"));
    EXPECT_EQ(service->imagePath, installedDriver());
    EXPECT_EQ(service->type, 1u);
    EXPECT_EQ(service->startType, 3u);
    EXPECT_EQ(service->errorControl, 1u);
    const auto device = m_.device(QStringLiteral("HID\\MOUSE\\1"));
    EXPECT_EQ(device.lowerFilters, QStringList{kService});
    EXPECT_EQ(device.problem, 0u);
    EXPECT_TRUE(device.enabled);
    EXPECT_EQ(slept_, std::chrono::milliseconds(100));
}

TEST_F(InstallerTest, AListedFilterWhoseServiceAndFileAreMissingIsInstalledAfresh) {
    // The device was not started since its driver went.
    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId}, QStringList{kService});
    auto road = installer();
    EXPECT_TRUE(road.HidInstallDriver()) << road.failedStep().toStdString();
    // The third line shows that a filter name in the list does not stop the road when its service
    // and file are gone.
    EXPECT_EQ(progress_, (QStringList{QStringLiteral("searching drivers..."), QStringLiteral("driver exists,checking problem..."),
                                      QStringLiteral("installing driver...")}));
    EXPECT_EQ(readFile(installedDriver()), QByteArray("driver of DRIVERX64"));
    ASSERT_TRUE(m_.machine.service(kService));
    EXPECT_EQ(m_.machine.service(kService)->imagePath, installedDriver());
    EXPECT_EQ(m_.device(QStringLiteral("HID\\MOUSE\\1")).lowerFilters, QStringList{kService});
}

// With UpperFilter set only the upper list decides whether the driver is present. kService in the
// lower list is ignored and left untouched.
TEST_F(InstallerTest, WithUpperFilterTheLowerListDoesNotCountAndTheUpperListIsWritten) {
    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId}, QStringList{kService}, QStringList{QStringLiteral("mouclass")});
    m_.addWorkingService(QStringLiteral("mouclass"));
    TDriverInfo info;
    info.UpperFilter = 1;
    auto road = installer(info);
    EXPECT_TRUE(road.HidInstallDriver()) << road.failedStep().toStdString();
    const auto device = m_.device(QStringLiteral("HID\\MOUSE\\1"));
    // The entries already in the list stay; the name is added once.
    EXPECT_EQ(device.upperFilters, (QStringList{QStringLiteral("mouclass"), kService}));
    EXPECT_EQ(device.lowerFilters, QStringList{kService});
}

// kbdfilter has a working service, so it passes the problem check, and the road appends kService
// after it.
TEST_F(InstallerTest, TheLowerListKeepsItsEntries) {
    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId}, QStringList{QStringLiteral("kbdfilter")});
    m_.addWorkingService(QStringLiteral("kbdfilter"));
    auto road = installer();
    EXPECT_TRUE(road.HidInstallDriver()) << road.failedStep().toStdString();
    EXPECT_EQ(m_.device(QStringLiteral("HID\\MOUSE\\1")).lowerFilters, (QStringList{QStringLiteral("kbdfilter"), kService}));
}

// The package folders the build writes for this config.ini, with the
// build's own DIFxCmd.exe.
void writeBuiltPackages(const ProgramFolder& program, const QByteArray& config) {
    // config.ini is written first because the script is given its path through PX_CONFIG_INI.
    writeFile(program.path + QStringLiteral("/config.ini"), config);
    QProcess cmake;
    // ForwardedChannels sends cmake's output straight to the test's own output.
    cmake.setProcessChannelMode(QProcess::ForwardedChannels);
    cmake.start(QStringLiteral(PX_CMAKE_COMMAND), {QStringLiteral("-DPX_CONFIG_INI=") + program.path + QStringLiteral("/config.ini"),
                                                   QStringLiteral("-DPX_OUTPUT_DIR=") + program.path, QStringLiteral("-P"),
                                                   QStringLiteral(PX_PACKAGE_FOLDERS_SCRIPT)});
    // Waits up to 60 s; a timeout or a non-zero exit fails the test.
    ASSERT_TRUE(cmake.waitForFinished(60000));
    ASSERT_EQ(cmake.exitCode(), 0);
    // The script writes the package folders, and each system folder then gets the tool built for
    // the tests, copied from the program directory.
    for (const char* folder : {"DRIVERX86", "DRIVERX64", "XP64"}) {
        const QString tool = QLatin1String(folder) + QStringLiteral("/DIFxCmd.exe");
        ASSERT_TRUE(QFile::copy(px::testing::programDir() + QLatin1Char('/') + tool, program.path + QLatin1Char('/') + tool)) << folder;
    }
}

// The certified road as shipped: the package the build writes from
// config.ini, installed by its own tool as a program into the emulated
// machine, adds the driver to the filter list that UpperFilter chooses.
TEST_F(InstallerTest, TheBuiltPackageWritesTheFilterListThatUpperFilterChooses) {
    // The shipped config must contain the UpperFilter=0 line, because each pass rewrites that line
    // to 0 or 1.
    const QByteArray shipped = readFile(px::testing::sourceDir() + QStringLiteral("/assets/config/config.ini"));
    ASSERT_TRUE(shipped.contains("\nUpperFilter=0"));
    // The variable points the built tool, which runs as its own process, at the same emulated
    // machine folder the test inspects.
    qputenv(setup::kEmulationVariable, m_.folder.toLocal8Bit());
    for (const int upper : {0, 1}) {
        // Each pass starts from an empty machine, so the second pass cannot see the first pass's
        // filter.
        QDir(m_.folder + QStringLiteral("/machine")).removeRecursively();
        m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId});
        QByteArray config = shipped;
        config.replace("\nUpperFilter=0", "\nUpperFilter=" + QByteArray::number(upper));
        ProgramFolder own;
        writeBuiltPackages(own, config);
        program_ = own;
        TDriverInfo info = ReadDriverInfoFromFolder(own.path);
        ASSERT_EQ(info.UpperFilter, upper);
        // WHQL is forced on so that the road calls the built tool rather than installing by hand.
        info.WHQL = 1;
        realTool_ = true;
        auto road = installer(info);
        EXPECT_TRUE(road.HidInstallDriver()) << "UpperFilter=" << upper << ": " << road.failedStep().toStdString();
        const auto device = m_.device(QStringLiteral("HID\\MOUSE\\1"));
        // The chosen list holds only the service, and the other list must never have been created.
        EXPECT_EQ(upper == 1 ? device.upperFilters : device.lowerFilters, QStringList{kService}) << upper;
        EXPECT_EQ(upper == 1 ? device.lowerFilters : device.upperFilters, std::nullopt) << upper;
    }
    qunsetenv(setup::kEmulationVariable);
}

TEST_F(InstallerTest, TwoListedDevicesRunTheCertifiedPackageToolOncePerDeviceInOrder) {
    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId});
    m_.add(QStringLiteral("HID\\KEYBOARD\\1"), QStringList{QStringLiteral("HID\\VID_046D&PID_C31C")});
    m_.add(QStringLiteral("HID\\MOUSE\\2"), QStringList{QStringLiteral("HID\\VID_1209&PID_0001&REV_0100&MI_00"), kListedId});
    auto road = installer(certified());
    EXPECT_TRUE(road.HidInstallDriver()) << road.failedStep().toStdString();
    // One call for each listed device in machine order. The keyboard is skipped, and the second
    // mouse counts even though kListedId is its second id. Every call uses the DRIVERX64 folder
    // with the silent and force flags.
    ASSERT_EQ(calls_.size(), 2u);
    for (const ToolCall& c : calls_) {
        EXPECT_EQ(c.folder, QDir(program_.path).filePath(QStringLiteral("DRIVERX64")));
        EXPECT_EQ(c.program, c.folder + QStringLiteral("/DIFxCmd.exe"));
        EXPECT_EQ(c.parameters, QStringLiteral("/i velmar00001.inf DRIVER_PACKAGE_SILENT DRIVER_PACKAGE_FORCE"));
    }
    EXPECT_EQ(m_.device(QStringLiteral("HID\\MOUSE\\1")).lowerFilters, QStringList{kService});
    EXPECT_EQ(m_.device(QStringLiteral("HID\\MOUSE\\2")).lowerFilters, QStringList{kService});
    EXPECT_EQ(m_.device(QStringLiteral("HID\\KEYBOARD\\1")).lowerFilters, std::nullopt);
    EXPECT_EQ(readFile(installedDriver()), QByteArray("driver of the package tool")) << "the tool's road copies nothing itself";
}

// On 32-bit Windows certification alone is not enough. With X32WHQL 0 the road copies by hand from
// DRIVERX86, and with 1 it runs the tool from DRIVERX86.
TEST_F(InstallerTest, ThirtyTwoBitWindowsTakesItsRoadFromTheX86Package) {
    m_.set32BitWindows7();
    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId});
    // Certified, but not for 32-bit systems: by hand.
    auto manual = installer(certified(0));
    EXPECT_TRUE(manual.HidInstallDriver()) << manual.failedStep().toStdString();
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(readFile(installedDriver()), QByteArray("driver of DRIVERX86"));

    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId});
    auto tool = installer(certified(1));
    EXPECT_TRUE(tool.HidInstallDriver()) << tool.failedStep().toStdString();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].folder, QDir(program_.path).filePath(QStringLiteral("DRIVERX86")));
}

// On XP x64 the tool comes from the XP64 folder and gets only the /i argument.
TEST_F(InstallerTest, XpX64RunsTheToolFromItsOwnFolderWithoutTheFlags) {
    m_.setXp64();
    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId});
    auto road = installer(certified());
    EXPECT_TRUE(road.HidInstallDriver()) << road.failedStep().toStdString();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].folder, QDir(program_.path).filePath(QStringLiteral("XP64")));
    EXPECT_EQ(calls_[0].parameters, QStringLiteral("/i velmar00001.inf"));
}

// An existing service is found even though its name is in upper case. It is changed in place
// rather than created a second time, and its display name then ends in _DisplayChange instead of
// _Display.
TEST_F(InstallerTest, AnExistingServiceIsReconfigured) {
    setup::ServiceConfig old;
    old.name = kService.toUpper();
    old.type = 2;
    old.startType = 4;
    old.errorControl = 0;
    old.imagePath = QStringLiteral("old.sys");
    old.displayName = QStringLiteral("old");
    ASSERT_TRUE(m_.machine.createService(old).ok());
    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId});
    auto road = installer();
    EXPECT_TRUE(road.HidInstallDriver()) << road.failedStep().toStdString();
    ASSERT_EQ(m_.machine.services()->size(), 1u);
    const auto s = m_.machine.service(kService);
    EXPECT_EQ(s->displayName, kService + QStringLiteral("_DisplayChange"));
    EXPECT_EQ(s->imagePath, installedDriver());
    EXPECT_EQ(s->type, 1u);
    EXPECT_EQ(s->startType, 3u);
    EXPECT_EQ(s->errorControl, 1u);
}

// Without a listed device the run says whether the mouse is there but not
// listed, or not there at all.
TEST_F(InstallerTest, NoListedDeviceIsAFailureThatSaysWhy) {
    // A device with no hardware ids at all must not break the search.
    m_.add(QStringLiteral("HID\\KEYBOARD\\1"), QStringList{QStringLiteral("HID\\VID_046D&PID_C31C")});
    m_.add(QStringLiteral("HID\\NOIDS\\1"), std::nullopt);
    struct Case {
        const char* what;
        QStringList listed;
        bool mouseConnected;
        const char* step;
    } const cases[] = {
        {"the mouse is there, config.ini lists other devices", {QStringLiteral("HID\\VID_FFFF&PID_FFFF")}, true,
         TDriverInstaller::kStepNotListed},
        {"config.ini lists no device at all", {}, false, TDriverInstaller::kStepNotListed},
        {"the mouse was unplugged", {kListedId}, false, TDriverInstaller::kStepNotConnected},
    };
    // With no listed device present, an empty list gives kStepNotListed even without a mouse. A
    // list naming the mouse gives kStepNotConnected once the mouse is unplugged.
    for (const Case& c : cases) {
        mouseConnected_ = c.mouseConnected;
        auto road = installer(TDriverInfo(), nullptr, c.listed);
        EXPECT_FALSE(road.HidInstallDriver()) << c.what;
        EXPECT_EQ(road.failedStep(), QString::fromLatin1(c.step)) << c.what;
    }
    auto road = installer();
    // Matching ignores letter case, and one matching id is enough; an empty id list matches
    // nothing.
    EXPECT_TRUE(road.HardwareIdsInConfigUsbList({QStringLiteral("x"), kListedId.toUpper()}));
    EXPECT_FALSE(road.HardwareIdsInConfigUsbList({}));
}

// Each way an install can go wrong is a failure, and says where.
TEST_F(InstallerTest, ARunSucceedsOnlyWhenEveryListedDeviceEndsReady) {
    struct Case {
        const char* what;
        std::function<void(InstallerTest&)> arrange;
        TDriverInfo info;
        const char* step;
    };
    TDriverInfo escaping;
    escaping.FileName = QStringLiteral("../velmar00001.sys");
    // Each case fails at a different step: the copy, the tool, the filter list, the list's length
    // or another filter's service.
    const Case cases[] = {
        {"the package folder lacks the driver file",
         [](InstallerTest& t) { QFile::remove(t.program_.path + QStringLiteral("/DRIVERX64/") + kDriverFile); }, TDriverInfo(),
         TDriverInstaller::kStepCopy},
        {"a driver file name that leaves its folder", [](InstallerTest&) {}, escaping, TDriverInstaller::kStepCopy},
        {"the package tool is missing", [](InstallerTest& t) {
             t.toolWrites_ = kWritesNothing;
             t.toolEnd_ = TDriverInstaller::ToolEnd::NotStarted;
         }, certified(), TDriverInstaller::kStepTool},
        {"the tool installs everything but the filter", [](InstallerTest& t) { t.toolWrites_ = kWritesFile | kWritesService; }, certified(),
         TDriverInstaller::kStepNotInList},
        {"a filter list too long for its buffer",
         [](InstallerTest& t) {
             // A 16380-character filter name makes the grown list too long for the road's buffer.
             t.m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId}, QStringList{QString(16380, QLatin1Char('f'))});
         },
         TDriverInfo(), TDriverInstaller::kStepFilterList},
        {"another filter of the device has no service",
         [](InstallerTest& t) { t.m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId}, std::nullopt, QStringList{QStringLiteral("ghost")}); },
         TDriverInfo(), TDriverInstaller::kStepProblem},
    };
    // Package folders, tool behaviour and the machine are reset for every case, because earlier
    // cases delete files or change the fake tool. Each case starts with one bare listed device and
    // one already filtered.
    for (const Case& c : cases) {
        program_.addAllPackages();
        toolWrites_ = kWritesAll;
        toolEnd_ = TDriverInstaller::ToolEnd::Finished;
        QDir(m_.folder + QStringLiteral("/machine")).removeRecursively();
        m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId});
        m_.add(QStringLiteral("HID\\MOUSE\\2"), QStringList{kListedId}, QStringList{kService});
        c.arrange(*this);
        auto road = installer(c.info);
        EXPECT_FALSE(road.HidInstallDriver()) << c.what;
        EXPECT_EQ(road.failedStep(), QString::fromLatin1(c.step)) << c.what;
    }
    // The escaping name would have resolved to System32, one folder above Drivers; nothing may be
    // written there.
    EXPECT_FALSE(QFile::exists(m_.machine.windowsFolder() + QStringLiteral("/System32/velmar00001.sys")));
}

// Success is read from the machine once the road is done: package tools
// that leave the driver half in place, or not at all, whatever they exit
// with, are failures that name what is missing.
TEST_F(InstallerTest, ASuccessNeedsTheDriverReallyInPlace) {
    // Every case here is certified, so the tool runs once, and the outcome is judged only from the
    // machine afterwards.
    struct Case {
        const char* what;
        std::function<void(InstallerTest&)> arrange;
        const char* step;
    };
    const Case cases[] = {
        {"a tool that writes nothing", [](InstallerTest& t) { t.toolWrites_ = kWritesNothing; }, TDriverInstaller::kStepFileMissing},
        {"a tool that writes only the filter", [](InstallerTest& t) { t.toolWrites_ = kWritesFilter; }, TDriverInstaller::kStepFileMissing},
        {"a tool that writes the file and the filter but no service",
         [](InstallerTest& t) { t.toolWrites_ = kWritesFile | kWritesFilter; }, TDriverInstaller::kStepServiceMissing},
        {"a service that points at another file",
         [](InstallerTest& t) {
             t.toolWrites_ = kWritesFile | kWritesFilter;
             setup::ServiceConfig s;
             s.name = kService;
             s.imagePath = t.m_.machine.windowsFolder() + QStringLiteral("/System32/Drivers/other.sys");
             writeFile(s.imagePath, "other");
             ASSERT_TRUE(t.m_.machine.createService(s).ok());
         },
         TDriverInstaller::kStepServiceMissing},
        {"a tool that exits 0 doing nothing", [](InstallerTest& t) { t.writeTool("exit 0"); }, TDriverInstaller::kStepFileMissing},
        {"a tool that exits 1", [](InstallerTest& t) { t.writeTool("exit 1"); }, TDriverInstaller::kStepFileMissing},
        {"the filter listed, no service, no file, a tool that writes nothing",
         [](InstallerTest& t) {
             // A filter already listed does not spare the check that the driver file exists.
             t.toolWrites_ = kWritesNothing;
             t.m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId}, QStringList{kService});
         },
         TDriverInstaller::kStepFileMissing},
        {"the device is gone when it should restart",
         [](InstallerTest& t) {
             // Marking the device not present after the tool has written everything makes the
             // restart step the one that fails.
             t.afterTool_ = [&t] {
                 auto gone = t.m_.device(QStringLiteral("HID\\MOUSE\\1"));
                 gone.present = false;
                 ASSERT_TRUE(t.m_.machine.putDevice(gone).ok());
             };
         },
         TDriverInstaller::kStepNotRestarted},
    };
    for (const Case& c : cases) {
        QDir(m_.folder + QStringLiteral("/machine")).removeRecursively();
        program_.addAllPackages();
        toolWrites_ = kWritesAll;
        realTool_ = false;
        afterTool_ = nullptr;
        m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId});
        c.arrange(*this);
        auto road = installer(certified());
        EXPECT_FALSE(road.HidInstallDriver()) << c.what;
        EXPECT_EQ(road.failedStep(), QString::fromLatin1(c.step)) << c.what;
        // Exactly one call per case, so each failure is found after a single tool run; calls_ is
        // emptied for the next case.
        EXPECT_EQ(calls_.size(), 1u) << c.what;
        calls_.clear();
    }
}

// The missing package file fails the copy, and the driver already installed stays as it was.
TEST_F(InstallerTest, AFailedCopyLeavesTheInstalledDriverInPlace) {
    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId});
    writeFile(installedDriver(), "working driver");
    QFile::remove(program_.path + QStringLiteral("/DRIVERX64/") + kDriverFile);
    auto road = installer();
    EXPECT_FALSE(road.HidInstallDriver());
    EXPECT_EQ(readFile(installedDriver()), QByteArray("working driver"));
}

// An Abandoned end stops the run after the first device, with the second device never tried, and
// abandoned() reports it.
TEST_F(InstallerTest, AGivenUpToolStopsTheRun) {
    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId});
    m_.add(QStringLiteral("HID\\MOUSE\\2"), QStringList{kListedId});
    toolWrites_ = kWritesNothing;
    toolEnd_ = TDriverInstaller::ToolEnd::Abandoned;
    auto road = installer(certified());
    EXPECT_FALSE(road.HidInstallDriver());
    EXPECT_TRUE(road.abandoned());
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(InstallerTest, ADeviceListThatCannotBeReadIsAFailure) {
    // A device list that cannot be parsed, here a lone "[", must fail at the device-list step.
    writeFile(m_.folder + QStringLiteral("/machine/devices.json"), "[");
    auto road = installer();
    EXPECT_FALSE(road.HidInstallDriver());
    EXPECT_EQ(road.failedStep(), QString::fromLatin1(TDriverInstaller::kStepDeviceList));
}

// A LinuxMachine over a temporary tree shaped like sysfs holds one HID device whose id is listed.
// The road still fails, with kStepNoDriverHere rather than a not-listed step.
TEST_F(InstallerTest, OnLinuxTheRunSaysThereIsNoDriverForThisSystem) {
    // A HID device of the kernel whose id is listed.
    const QString sys = px::testing::makeTempDir(QStringLiteral("sys"));
    const QString device = sys + QStringLiteral("/devices/virtual/0003:1209:0001.0001");
    // HID_ID gives bus, vendor and product, and vendor 1209 with product 0001 matches the listed
    // id.
    writeFile(device + QStringLiteral("/uevent"), "HID_ID=0005:00001209:00000001\n");
    writeFile(device + QStringLiteral("/report_descriptor"), QByteArray::fromHex("06a0ff0901a10175088506090196ff0fb1028507090195078102c0"));
    QDir().mkpath(sys + QStringLiteral("/bus/hid/devices"));
    // As in sysfs, the bus folder holds a link to the device's own folder.
    QFile::link(device, sys + QStringLiteral("/bus/hid/devices/0003:1209:0001.0001"));
    setup::LinuxMachine kernelMachine(sys);
    // The hooks are left empty; the road is expected to stop at the system check before it needs
    // any of them.
    TDriverInstaller::Hooks hooks;
    TDriverInstaller road(kernelMachine, program_.path, TDriverInfo(), {QStringLiteral("HID\\VID_1209&PID_0001")}, hooks);
    EXPECT_FALSE(road.HidInstallDriver());
    EXPECT_EQ(road.failedStep(), QString::fromLatin1(TDriverInstaller::kStepNoDriverHere));
}

}  // namespace
}  // namespace px
