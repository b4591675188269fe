#include "refit/installer/driver_installer.h"

#include "platform/setup/linux_machine.h"
#include "refit/tests/refit_fixture.h"

#include <gtest/gtest.h>

namespace px {
namespace {

using namespace refit_testing;

struct ToolCall {
    QString program;
    QString parameters;
    QString folder;
};

class InstallerTest : public ::testing::Test {
public:
    void SetUp() override { program_.addAllPackages(); }

    // The installer over the test's machine. The package tool records its
    // calls; `toolInstalls` makes each run add the driver to the first
    // listed device that lacks it, as a tool serving the device at hand.
    TDriverInstaller installer(TDriverInfo info = TDriverInfo(), setup::Machine* machine = nullptr) {
        TDriverInstaller::Hooks hooks;
        hooks.showProgress = [this](const QString& text) { progress_ << text; };
        hooks.runTool = [this](const QString& program, const QString& parameters, const QString& folder) {
            calls_.push_back({program, parameters, folder});
            if (toolInstalls_) installForFirstDeviceLacking();
            return toolEnd_;
        };
        hooks.sleep = [this](std::chrono::milliseconds d) { slept_ += d; };
        return TDriverInstaller(machine ? *machine : m_.machine, program_.path, std::move(info), {kListedId.toLower()}, std::move(hooks));
    }

    void installForFirstDeviceLacking() {
        for (const QString& id : m_.machine.presentDevices(QString::fromLatin1(setup::kHidClassGuid)).value_or(QStringList())) {
            const auto lower = m_.machine.deviceStrings(id, setup::DeviceProperty::LowerFilters).value_or(QStringList());
            const auto ids = m_.machine.deviceStrings(id, setup::DeviceProperty::HardwareId).value_or(QStringList());
            if (!ids.contains(kListedId) || lower.contains(kService)) continue;
            m_.machine.setDeviceStrings(id, setup::DeviceProperty::LowerFilters, setup::withFilter(lower, kService));
            return;
        }
    }

    QString installedDriver() { return m_.machine.windowsFolder() + QStringLiteral("/System32/Drivers/") + kDriverFile; }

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
    bool toolInstalls_ = true;
    TDriverInstaller::ToolEnd toolEnd_ = TDriverInstaller::ToolEnd::Finished;
    std::chrono::milliseconds slept_{0};
};

TEST_F(InstallerTest, ADeviceWithTheDriverAndNoProblemGetsNothingInstalled) {
    // The service name in another letter case counts as present.
    for (const QString& name : {kService, kService.toUpper()}) {
        m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId}, QStringList{name});
        auto road = installer();
        EXPECT_TRUE(road.HidInstallDriver()) << name.toStdString();
        EXPECT_TRUE(road.failedStep().isEmpty());
        EXPECT_EQ(progress_, (QStringList{QStringLiteral("searching drivers..."), QStringLiteral("driver exists,checking problem...")}));
        EXPECT_EQ(m_.machine.services()->size(), 0u);
        EXPECT_FALSE(QFile::exists(installedDriver()));
        EXPECT_EQ(m_.device(QStringLiteral("HID\\MOUSE\\1")).lowerFilters, QStringList{name});
        progress_.clear();
    }
}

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

TEST_F(InstallerTest, TheLowerListKeepsItsEntries) {
    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId}, QStringList{QStringLiteral("kbdfilter")});
    m_.addWorkingService(QStringLiteral("kbdfilter"));
    auto road = installer();
    EXPECT_TRUE(road.HidInstallDriver()) << road.failedStep().toStdString();
    EXPECT_EQ(m_.device(QStringLiteral("HID\\MOUSE\\1")).lowerFilters, (QStringList{QStringLiteral("kbdfilter"), kService}));
}

TEST_F(InstallerTest, TwoListedDevicesRunTheCertifiedPackageToolOncePerDeviceInOrder) {
    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId});
    m_.add(QStringLiteral("HID\\KEYBOARD\\1"), QStringList{QStringLiteral("HID\\VID_046D&PID_C31C")});
    m_.add(QStringLiteral("HID\\MOUSE\\2"), QStringList{QStringLiteral("HID\\VID_1209&PID_0001&REV_0100&MI_00"), kListedId});
    auto road = installer(certified());
    EXPECT_TRUE(road.HidInstallDriver()) << road.failedStep().toStdString();
    ASSERT_EQ(calls_.size(), 2u);
    for (const ToolCall& c : calls_) {
        EXPECT_EQ(c.folder, QDir(program_.path).filePath(QStringLiteral("DRIVERX64")));
        EXPECT_EQ(c.program, c.folder + QStringLiteral("/DIFxCmd.exe"));
        EXPECT_EQ(c.parameters, QStringLiteral("/i velmar00001.inf DRIVER_PACKAGE_SILENT DRIVER_PACKAGE_FORCE"));
    }
    EXPECT_EQ(m_.device(QStringLiteral("HID\\MOUSE\\1")).lowerFilters, QStringList{kService});
    EXPECT_EQ(m_.device(QStringLiteral("HID\\MOUSE\\2")).lowerFilters, QStringList{kService});
    EXPECT_EQ(m_.device(QStringLiteral("HID\\KEYBOARD\\1")).lowerFilters, std::nullopt);
    EXPECT_FALSE(QFile::exists(installedDriver())) << "the tool's road copies nothing itself";
}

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

TEST_F(InstallerTest, XpX64RunsTheToolFromItsOwnFolderWithoutTheFlags) {
    m_.setXp64();
    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId});
    auto road = installer(certified());
    EXPECT_TRUE(road.HidInstallDriver()) << road.failedStep().toStdString();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].folder, QDir(program_.path).filePath(QStringLiteral("XP64")));
    EXPECT_EQ(calls_[0].parameters, QStringLiteral("/i velmar00001.inf"));
}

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

TEST_F(InstallerTest, NoListedDeviceIsAFailureWithoutAStep) {
    m_.add(QStringLiteral("HID\\KEYBOARD\\1"), QStringList{QStringLiteral("HID\\VID_046D&PID_C31C")});
    m_.add(QStringLiteral("HID\\NOIDS\\1"), std::nullopt);
    auto road = installer();
    EXPECT_FALSE(road.HidInstallDriver());
    EXPECT_TRUE(road.failedStep().isEmpty());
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
    const Case cases[] = {
        {"the package folder lacks the driver file",
         [](InstallerTest& t) { QFile::remove(t.program_.path + QStringLiteral("/DRIVERX64/") + kDriverFile); }, TDriverInfo(),
         TDriverInstaller::kStepCopy},
        {"a driver file name that leaves its folder", [](InstallerTest&) {}, escaping, TDriverInstaller::kStepCopy},
        {"the package tool is missing", [](InstallerTest& t) {
             t.toolInstalls_ = false;
             t.toolEnd_ = TDriverInstaller::ToolEnd::NotStarted;
         }, certified(), TDriverInstaller::kStepTool},
        {"the tool ends without installing", [](InstallerTest& t) { t.toolInstalls_ = false; }, certified(),
         TDriverInstaller::kStepNotInList},
        {"a filter list too long for its buffer",
         [](InstallerTest& t) {
             t.m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId}, QStringList{QString(16380, QLatin1Char('f'))});
         },
         TDriverInfo(), TDriverInstaller::kStepFilterList},
        {"another filter of the device has no service",
         [](InstallerTest& t) { t.m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId}, std::nullopt, QStringList{QStringLiteral("ghost")}); },
         TDriverInfo(), TDriverInstaller::kStepProblem},
    };
    for (const Case& c : cases) {
        program_.addAllPackages();
        toolInstalls_ = true;
        toolEnd_ = TDriverInstaller::ToolEnd::Finished;
        QDir(m_.folder + QStringLiteral("/machine")).removeRecursively();
        m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId});
        m_.add(QStringLiteral("HID\\MOUSE\\2"), QStringList{kListedId}, QStringList{kService});
        c.arrange(*this);
        auto road = installer(c.info);
        EXPECT_FALSE(road.HidInstallDriver()) << c.what;
        EXPECT_EQ(road.failedStep(), QString::fromLatin1(c.step)) << c.what;
    }
    EXPECT_FALSE(QFile::exists(m_.machine.windowsFolder() + QStringLiteral("/System32/velmar00001.sys")));
}

TEST_F(InstallerTest, AFailedCopyLeavesTheInstalledDriverInPlace) {
    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId});
    writeFile(installedDriver(), "working driver");
    QFile::remove(program_.path + QStringLiteral("/DRIVERX64/") + kDriverFile);
    auto road = installer();
    EXPECT_FALSE(road.HidInstallDriver());
    EXPECT_EQ(readFile(installedDriver()), QByteArray("working driver"));
}

TEST_F(InstallerTest, AGivenUpToolStopsTheRun) {
    m_.add(QStringLiteral("HID\\MOUSE\\1"), QStringList{kListedId});
    m_.add(QStringLiteral("HID\\MOUSE\\2"), QStringList{kListedId});
    toolInstalls_ = false;
    toolEnd_ = TDriverInstaller::ToolEnd::Abandoned;
    auto road = installer(certified());
    EXPECT_FALSE(road.HidInstallDriver());
    EXPECT_TRUE(road.abandoned());
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(InstallerTest, ADeviceListThatCannotBeReadIsAFailure) {
    writeFile(m_.folder + QStringLiteral("/machine/devices.json"), "[");
    auto road = installer();
    EXPECT_FALSE(road.HidInstallDriver());
    EXPECT_EQ(road.failedStep(), QString::fromLatin1(TDriverInstaller::kStepDeviceList));
}

TEST_F(InstallerTest, OnLinuxTheListedDeviceIsMetAndTheRunFailsHonestly) {
    // A HID device of the kernel whose id is listed.
    const QString sys = px::testing::makeTempDir(QStringLiteral("sys"));
    const QString device = sys + QStringLiteral("/devices/virtual/0003:1209:0001.0001");
    writeFile(device + QStringLiteral("/uevent"), "HID_ID=0005:00001209:00000001\n");
    writeFile(device + QStringLiteral("/report_descriptor"), QByteArray::fromHex("06a0ff0901a10175088506090196ff0fb1028507090195078102c0"));
    QDir().mkpath(sys + QStringLiteral("/bus/hid/devices"));
    QFile::link(device, sys + QStringLiteral("/bus/hid/devices/0003:1209:0001.0001"));
    setup::LinuxMachine kernelMachine(sys);
    TDriverInstaller::Hooks hooks;
    TDriverInstaller road(kernelMachine, program_.path, TDriverInfo(), {QStringLiteral("HID\\VID_1209&PID_0001")}, hooks);
    EXPECT_FALSE(road.HidInstallDriver());
    EXPECT_EQ(road.failedStep(), QString::fromLatin1(TDriverInstaller::kStepCopy));
}

}  // namespace
}  // namespace px
