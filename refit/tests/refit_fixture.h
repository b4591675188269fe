#pragma once
// What Refit's tests stand on: a program folder of the test's own (config.ini
// written by the test, ko.local and the driver packages of the build, or
// package folders the test makes), and an emulated machine in a folder of
// the sandbox whose HID devices the test adds.

#include "core/device/driver_info.h"
#include "platform/hid/loopback_backend.h"
#include "platform/setup/emulated_machine.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace px::refit_testing {

inline const QString kListedId = QStringLiteral("HID\\VID_1209&PID_0001&MI_00");
inline const QString kService = QStringLiteral("velmar00001");
inline const QString kDriverFile = QStringLiteral("velmar00001.sys");

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ProgramFolder {
public:
    QString path = px::testing::makeTempDir(QStringLiteral("program"));

    // A package folder with a driver file whose bytes name the folder.
    void addPackage(const QString& folder) {
        writeFile(path + QLatin1Char('/') + folder + QLatin1Char('/') + kDriverFile, ("driver of " + folder).toLatin1());
    }
    void addAllPackages() {
        for (const char* f : {"DRIVERX86", "DRIVERX64", "XP64"}) addPackage(QString::fromLatin1(f));
    }
    // The build's packages, tools and language file, by link.
    void linkBuiltPackages() {
        for (const char* f : {"DRIVERX86", "DRIVERX64", "XP64", "ko.local", "Images"})
            QFile::link(px::testing::programDir() + QLatin1Char('/') + QLatin1String(f), path + QLatin1Char('/') + QLatin1String(f));
    }
    void writeConfig(const QByteArray& text) { writeFile(path + QStringLiteral("/config.ini"), text); }
};

class Machine {
public:
    QString folder = px::testing::makeTempDir(QStringLiteral("emulation"));
    hid::LoopbackBackend hid;
    setup::EmulatedMachine machine{folder, &hid};

    // Adds a present device with these ids and lists.
    void add(const QString& instance, std::optional<QStringList> ids, std::optional<QStringList> lower = std::nullopt,
             std::optional<QStringList> upper = std::nullopt, std::uint32_t problem = 0) {
        setup::EmulatedDevice d;
        d.instanceId = instance;
        d.hardwareIds = std::move(ids);
        d.lowerFilters = std::move(lower);
        d.upperFilters = std::move(upper);
        d.problem = problem;
        ASSERT_TRUE(machine.putDevice(d).ok());
    }
    // A service whose driver file is in place, as the machine's own filters have.
    void addWorkingService(const QString& name) {
        setup::ServiceConfig s;
        s.name = name;
        s.imagePath = machine.windowsFolder() + QStringLiteral("/System32/Drivers/") + name + QStringLiteral(".sys");
        writeFile(s.imagePath, "driver");
        ASSERT_TRUE(machine.createService(s).ok());
    }
    setup::EmulatedDevice device(const QString& instance) { return machine.storedDevice(instance).value_or(setup::EmulatedDevice()); }

    // The facts of other systems.
    void setFacts(std::uint32_t major, std::uint32_t minor, std::uint16_t architecture, bool wow64) {
        setup::MachineFacts f = setup::EmulatedMachine::defaultFacts();
        f.majorVersion = major;
        f.minorVersion = minor;
        f.nativeArchitecture = architecture;
        f.processIsWow64 = wow64;
        ASSERT_TRUE(machine.setFacts(f).ok());
    }
    void set32BitWindows7() { setFacts(6, 1, setup::kArchitectureX86, false); }
    void setXp64() { setFacts(5, 2, setup::kArchitectureAmd64, true); }
};

}  // namespace px::refit_testing
