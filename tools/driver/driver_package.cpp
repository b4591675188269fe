/*
 * Reads a driver INF into named sections, then follows the chain Manufacturer, model sections,
 * install section, its .HW AddReg and .Services sections, and the service section to fill a
 * DriverPackage. installDriverPackage then works in a fixed order: copy the driver file, create or
 * update the service, and finally add the service to the filter list of each matching present HID
 * device and restart that device. Any failure before the device loop returns zero devices with a
 * reason. InfText is loaded once and only queried afterwards, and section names are lower-cased
 * both when stored and when looked up.
 */
#include "tools/driver/driver_package.h"

#include "platform/registry/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace px::driver {

namespace {

// An INF larger than 1 MiB is refused before it is parsed. Reading a driver file is capped at 64
// MiB.
constexpr qint64 kMaxInf = 1024 * 1024;
constexpr std::size_t kMaxDriverFile = 64 * 1024 * 1024;

// The INF's sections, each as its lines (comments and blank lines dropped),
// by lower-case name; the first section of a name wins.
class InfText {
public:
    bool load(const QString& path, QString* error) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
            return false;
        }
        if (f.size() > kMaxInf) {
            *error = QStringLiteral("%1 is too large for an INF").arg(path);
            return false;
        }
        QString current;
        bool skip = false;
        // Lines are split on LF, and trimming removes a CR before it. Lines that come before the
        // first section header are dropped because current is still empty.
        for (QString line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                current = line.mid(1, line.size() - 2).trimmed().toLower();
                // A repeated header turns on skip, so the lines under it are ignored and the first
                // section of that name keeps its contents. A new name gets an empty entry, so
                // has() finds it even when the section has no lines.
                skip = sections_.count(current) != 0;
                if (!skip) sections_[current];
                continue;
            }
            if (!current.isEmpty() && !skip) sections_[current] << line;
        }
        return true;
    }

    QStringList lines(const QString& section) const {
        const auto it = sections_.find(section.toLower());
        return it == sections_.end() ? QStringList() : it->second;
    }
    bool has(const QString& section) const { return sections_.count(section.toLower()) != 0; }

    // The value of the first "key=value" line of the section with that key.
    QString value(const QString& section, const QString& key) const {
        for (const QString& line : lines(section)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // `eq > 0` rules out an empty key. The value is trimmed and loses one pair of
            // surrounding quotes.
            if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return unquote(line.mid(eq + 1).trimmed());
        }
        return QString();
    }

    // %name% replaced from [Strings]; %12% is the driver folder.
    QString expand(QString text) const {
        // After each replacement the search resumes past the inserted text, so a '%' inside a
        // replacement is not expanded again. For example, "%12%\\f.sys" becomes
        // "System32/Drivers\\f.sys". A name missing from [Strings] expands to nothing, and a lone
        // '%' ends the expansion.
        for (qsizetype start = text.indexOf(QLatin1Char('%')); start >= 0; start = text.indexOf(QLatin1Char('%'), start)) {
            const qsizetype end = text.indexOf(QLatin1Char('%'), start + 1);
            if (end < 0) break;
            const QString name = text.mid(start + 1, end - start - 1);
            const QString replacement = name == QStringLiteral("12") ? QStringLiteral("System32/Drivers") : value(QStringLiteral("Strings"), name);
            text.replace(start, end - start + 1, replacement);
            start += replacement.size();
        }
        return text;
    }

    static QString unquote(QString v) {
        // A single '"' or a value quoted at one end only is left as it is.
        if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) v = v.mid(1, v.size() - 2);
        return v;
    }

    static QStringList fields(const QString& text) {
        QStringList out;
        // Splits on every comma, including commas inside quotes.
        for (const QString& f : text.split(QLatin1Char(','))) out << unquote(f.trimmed());
        return out;
    }

private:
    std::map<QString, QStringList> sections_;
};

QString afterEquals(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1).trimmed();
}

// Base 0 accepts C-style prefixes, so "0x1" gives 1. Empty or unparsable text gives the fallback.
std::uint32_t numberOf(const QString& text, std::uint32_t fallback) {
    bool ok = false;
    const std::uint32_t v = text.toUInt(&ok, 0);
    return ok ? v : fallback;
}

// Reads the whole source file into memory and writes it atomically with mode 0644. Either failure
// is returned with its message.
setup::Result copyFile(const QString& from, const QString& to) {
    std::vector<std::uint8_t> bytes;
    const auto read = files::readWholeFile(from, bytes, kMaxDriverFile);
    if (!read.ok()) return {setup::Status::Failed, read.message};
    const auto written = files::writeFileAtomically(to, bytes, 0644);
    if (!written.ok()) return {setup::Status::Failed, written.message};
    return setup::Result::success();
}

}  // namespace

std::optional<DriverPackage> readDriverPackage(const QString& infPath, QString* error) {
    InfText inf;
    if (!inf.load(infPath, error)) return std::nullopt;
    DriverPackage package;
    QString install;
    // Every model section of every manufacturer, with its decorations.
    for (const QString& line : inf.lines(QStringLiteral("Manufacturer"))) {
        const QStringList parts = InfText::fields(afterEquals(line));
        if (parts.isEmpty() || parts[0].isEmpty()) continue;
        QStringList sections{parts[0]};
        for (qsizetype i = 1; i < parts.size(); ++i) sections << parts[0] + QLatin1Char('.') + parts[i];
        for (const QString& section : sections) {
            for (const QString& model : inf.lines(section)) {
                const QStringList f = InfText::fields(afterEquals(model));
                if (f.size() < 2) continue;
                // Only the first model line decides the install section. Hardware ids are
                // collected from all model lines, each kept once.
                if (install.isEmpty()) install = f[0];
                for (qsizetype i = 1; i < f.size(); ++i)
                    if (!f[i].isEmpty() && !setup::containsName(package.hardwareIds, f[i])) package.hardwareIds << f[i];
            }
        }
    }
    if (package.hardwareIds.isEmpty() || install.isEmpty()) {
        *error = QStringLiteral("%1 lists no device").arg(infPath);
        return std::nullopt;
    }
    // The .NT-decorated section is preferred when it exists; the services section is chosen the
    // same way.
    const QString hw = inf.has(install + QStringLiteral(".NT.HW")) ? install + QStringLiteral(".NT.HW") : install + QStringLiteral(".HW");
    bool filterFound = false;
    for (const QString& addReg : InfText::fields(inf.value(hw, QStringLiteral("AddReg")))) {
        for (const QString& line : inf.lines(addReg)) {
            const QStringList f = InfText::fields(line);
            // Only HKR lines with at least five fields count: field 2 names the filter list and
            // field 4 the service. Once set, upperFilter stays true, while the service name comes
            // from the last matching line.
            if (f.size() < 5 || f[0].compare(QStringLiteral("HKR"), Qt::CaseInsensitive) != 0) continue;
            if (f[2].compare(QStringLiteral("UpperFilters"), Qt::CaseInsensitive) == 0) package.upperFilter = true;
            else if (f[2].compare(QStringLiteral("LowerFilters"), Qt::CaseInsensitive) != 0) continue;
            package.service.name = f[4];
            filterFound = true;
        }
    }
    const QString services = inf.has(install + QStringLiteral(".NT.Services")) ? install + QStringLiteral(".NT.Services") : install + QStringLiteral(".Services");
    const QStringList addService = InfText::fields(inf.value(services, QStringLiteral("AddService")));
    // The AddService entry must name the same service as the filter line (ignoring case); its
    // third field is the service section.
    if (!filterFound || addService.size() < 3 || addService[0].compare(package.service.name, Qt::CaseInsensitive) != 0) {
        *error = QStringLiteral("%1 adds no filter service").arg(infPath);
        return std::nullopt;
    }
    // Missing values fall back to a kernel driver with demand start and normal error control.
    const QString serviceSection = addService[2];
    package.service.type = numberOf(inf.value(serviceSection, QStringLiteral("ServiceType")), setup::kServiceKernelDriver);
    package.service.startType = numberOf(inf.value(serviceSection, QStringLiteral("StartType")), setup::kServiceDemandStart);
    package.service.errorControl = numberOf(inf.value(serviceSection, QStringLiteral("ErrorControl")), setup::kServiceErrorNormal);
    package.service.displayName = inf.expand(inf.value(serviceSection, QStringLiteral("DisplayName")));
    // Backslashes become slashes so that fileName() takes the last component: "%12%\\f.sys"
    // becomes "System32/Drivers/f.sys", and driverFile becomes "f.sys".
    const QString binary = inf.expand(inf.value(serviceSection, QStringLiteral("ServiceBinary"))).replace(QLatin1Char('\\'), QLatin1Char('/'));
    package.driverFile = QFileInfo(binary).fileName();
    package.service.imagePath = binary;
    // A binary ending in "..", such as "%12%\\..", gives the file name ".." and is refused, as is
    // an empty name.
    if (package.driverFile.isEmpty() || package.driverFile.contains(QStringLiteral(".."))) {
        *error = QStringLiteral("%1 names no driver file").arg(infPath);
        return std::nullopt;
    }
    return package;
}

InstallOutcome installDriverPackage(setup::Machine& machine, const DriverPackage& package, const QString& packageFolder) {
    InstallOutcome outcome;
    const QString windows = machine.windowsFolder();
    if (windows.isEmpty()) return {0, QStringLiteral("this machine has no system folder")};
    // The copy goes into System32/Drivers under the machine's windows folder, whatever path the
    // INF gave.
    const QString target = QDir(windows).filePath(QStringLiteral("System32/Drivers/") + package.driverFile);
    if (const auto copied = copyFile(QDir(packageFolder).filePath(package.driverFile), target); !copied.ok())
        return {0, QStringLiteral("the driver file was not copied: ") + copied.message};

    setup::ServiceConfig service = package.service;
    // The service points at the full path of the copied file rather than the package's relative
    // path.
    service.imagePath = target;
    setup::Result made = machine.createService(service);
    // If the service already exists, its configuration is updated instead, so a repeated install
    // still succeeds.
    if (made.status == setup::Status::Exists) made = machine.changeServiceConfig(service);
    if (!made.ok()) return {0, QStringLiteral("the service was not set up: ") + made.message};

    const auto devices = machine.presentDevices(QString::fromLatin1(setup::kHidClassGuid));
    if (!devices) return {0, QStringLiteral("the device list cannot be read")};
    const setup::DeviceProperty list = package.upperFilter ? setup::DeviceProperty::UpperFilters : setup::DeviceProperty::LowerFilters;
    for (const QString& device : *devices) {
        const QStringList ids = machine.deviceStrings(device, setup::DeviceProperty::HardwareId).value_or(QStringList());
        // A device matches when any of its hardware ids is in the package list according to
        // containsName. The tests show that a lower-cased id still matches.
        const bool listed = std::any_of(ids.begin(), ids.end(), [&](const QString& id) { return setup::containsName(package.hardwareIds, id); });
        if (!listed) continue;
        const QStringList filters = machine.deviceStrings(device, list).value_or(QStringList());
        // withFilter merges the service into the existing list; the tests show that existing
        // entries stay and a repeat install adds nothing. A failed write keeps only the latest
        // message and moves on to the next device.
        if (const auto written = machine.setDeviceStrings(device, list, setup::withFilter(filters, service.name)); !written.ok()) {
            outcome.error = QStringLiteral("the filter list of %1 was not written: %2").arg(device, written.message);
            continue;
        }
        // Disabling and then enabling the device restarts it with its new filter list.
        machine.changeDeviceState(device, false);
        machine.changeDeviceState(device, true);
        ++outcome.devices;
    }
    // devices can be non-zero while error is set, and DIFxCmd maps that combination to exit code
    // 4.
    return outcome;
}

}  // namespace px::driver
