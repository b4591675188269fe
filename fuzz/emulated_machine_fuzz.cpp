// The emulated machine's files as a crash, another tool or the user may have
// left them: the first byte picks facts.json, devices.json or
// services.json, the rest is its content. Whatever it holds, every call
// answers without a fault, a change reads back as made, and a file that
// cannot be read is never replaced by a guess.
#include "platform/setup/emulated_machine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

const char* const kFiles[] = {"facts.json", "devices.json", "services.json"};

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static QTemporaryDir dir;
    static const QString machineFolder = dir.path() + QStringLiteral("/machine");
    QDir(machineFolder).removeRecursively();
    QDir().mkpath(machineFolder);
    const QString file = machineFolder + QLatin1Char('/') + QLatin1String(kFiles[data[0] % 3]);
    const QByteArray content(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(content);
    }

    px::setup::EmulatedMachine machine(dir.path());
    (void)machine.facts();
    (void)machine.windowsFolder();
    (void)machine.openServiceManager();
    const auto services = machine.services();
    if (services)
        for (const auto& s : *services) (void)machine.service(s.name);

    const auto stored = machine.storedDevices();
    const auto present = machine.presentDevices(QString::fromLatin1(px::setup::kHidClassGuid));
    if (present) {
        for (const QString& device : *present) {
            using px::setup::DeviceProperty;
            for (const auto p : {DeviceProperty::HardwareId, DeviceProperty::UpperFilters, DeviceProperty::LowerFilters})
                (void)machine.deviceStrings(device, p);
            (void)machine.deviceStatus(device);
            const QStringList filters{QStringLiteral("fuzzfilter")};
            if (machine.setDeviceStrings(device, DeviceProperty::UpperFilters, filters).ok() &&
                machine.deviceStrings(device, DeviceProperty::UpperFilters) != std::optional<QStringList>(filters))
                std::abort();
            (void)machine.changeDeviceState(device, false);
            (void)machine.changeDeviceState(device, true);
        }
    }
    px::setup::EmulatedDevice added;
    added.instanceId = QStringLiteral("HID\\FUZZ\\1");
    added.hardwareIds = QStringList{QStringLiteral("HID\\VID_1209&PID_FFFF")};
    const bool put = machine.putDevice(added).ok();
    if (!stored && (put || contentOf(file) != content)) std::abort();
    if (put && !machine.storedDevice(added.instanceId)) std::abort();
    return 0;
}
