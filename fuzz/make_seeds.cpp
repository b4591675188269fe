// Writes the seed corpora of the fuzz harnesses, one folder each under the
// folder given, from the project's own encoders and defaults:
//   fuzz_seeds <corpus folder>
#include "core/store/default_profiles.h"
#include "core/services/ko_local_format.h"
#include "core/records/profile_records.h"
#include "emulator/emulated_identity.h"
#include "platform/registry/file_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <span>
#include <vector>

namespace {

QString g_root;

bool put(const char* harness, const QString& name, const QByteArray& bytes) {
    const QString folder = g_root + QLatin1Char('/') + QLatin1String(harness);
    QDir().mkpath(folder);
    QFile f(folder + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", qPrintable(f.fileName()));
        return false;
    }
    return true;
}

QByteArray bytesOf(std::span<const std::uint8_t> b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

bool iniSeeds(const QString& configIni) {
    QFile shipped(configIni);
    bool ok = shipped.open(QIODevice::ReadOnly) && put("ini_file", QStringLiteral("config.ini"), shipped.readAll());
    ok &= put("ini_file", QStringLiteral("odd-names.ini"), QByteArray("[s]\n\x0bk=1\n\xc2\xa0nb=2\n[ t ]\r\ny = \"6\"\r\n"));
    QByteArray utf16("\xFF\xFE", 2);
    for (const char c : QByteArray("[IncludeHIDDeviceList]\r\nid1=HID\\VID_1209&PID_0001\r\n")) utf16.append(c).append('\0');
    ok &= put("ini_file", QStringLiteral("utf16.ini"), utf16);
    return ok;
}

bool koLocalSeeds() {
    px::kolocal::Contents contents;
    contents.sourceText = QStringLiteral("OK\r\nCancel\r\nReset All");
    for (const auto& [name, table] : {std::pair{"0409", "OK\r\nCancel\r\nReset All"}, std::pair{"0804", "\u786e\u5b9a\r\n\u53d6\u6d88\r\n\u5168\u90e8\u91cd\u7f6e"},
                                      std::pair{"0404", "\u78ba\u5b9a\r\n\u53d6\u6d88\r\n\u5168\u90e8\u91cd\u8a2d"}})
        contents.languages.push_back({QString::fromUtf8(name), QString::fromUtf8(table)});
    QByteArray image;
    return px::kolocal::encode(contents, image) && put("ko_local", QStringLiteral("three-languages.local"), image) &&
           put("ko_local", QStringLiteral("truncated.local"), image.left(image.size() / 2));
}

bool recordSeeds(const QString& scratch) {
    auto profile = std::make_unique<px::TMOUSEPROFILEINFO>();
    px::defaults::writeDefaultGameProfile(profile->view());
    auto group = std::make_unique<px::TProfileSettingGroup>();
    px::defaults::writeDefaultProfileSettingGroup(group->view(), scratch);
    auto all = std::make_unique<px::TALLGAMESINFO>();
    px::defaults::writeDefaultAllSettings(all->view(), QStringLiteral("0409"));
    return put("records", QStringLiteral("default-profile"), bytesOf(profile->bytes())) &&
           put("records", QStringLiteral("default-group"), bytesOf(group->bytes())) &&
           put("records", QStringLiteral("default-all-settings"), bytesOf(all->bytes()));
}

bool descriptorSeeds() {
    bool ok = true;
    int n = 0;
    for (const auto layout : {px::emulator::Layout::VendorOnly, px::emulator::Layout::MouseAndVendor, px::emulator::Layout::TwoInterfaces})
        for (const auto& itf : px::emulator::identityFor(layout).interfaces)
            ok &= put("report_descriptor", QStringLiteral("interface-%1").arg(n++), bytesOf(itf.descriptor));
    return ok;
}

bool registrySeeds(const QString& scratch) {
    px::registry::FileBackend backend(scratch + QStringLiteral("/user"), scratch + QStringLiteral("/machine"));
    px::registry::KeyPath path;
    px::registry::parseKeyPath(QStringLiteral("software\\RVMouseSeriesX740"), path);
    backend.openKey(px::registry::HKEY_CURRENT_USER, path, true);
    const std::uint8_t blob[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t number[] = {3, 0, 0, 0};
    backend.writeValue(px::registry::HKEY_CURRENT_USER, path, QStringLiteral("Profile1.pfd"), px::registry::ValueType::Binary, blob);
    backend.writeValue(px::registry::HKEY_CURRENT_USER, path, QStringLiteral("ProfileID"), px::registry::ValueType::Integer, number);
    bool ok = true;
    for (const char* name : {"Profile1.pfd", "ProfileID"}) {
        QFile f(backend.valueFile(px::registry::HKEY_CURRENT_USER, path, QString::fromLatin1(name)));
        ok &= f.open(QIODevice::ReadOnly) && put("registry_value", QString::fromLatin1(name), f.readAll());
    }
    return ok;
}

bool emulatorSeeds() {
    // op byte: bit 0 get, bits 1.. the report id - 1; then the report after its id.
    const auto report = [](std::uint8_t op, std::vector<std::uint8_t> body, std::size_t length) {
        QByteArray r;
        r.append(static_cast<char>(op));
        body.resize(length - 1, 0);
        r.append(bytesOf(body));
        return r;
    };
    QByteArray session;
    session += report(2, {6, 0, 0}, 16);                                       // open
    session += report(2, {2, 69, 0, 1, 0, 0xFA, 0xFA, 0x12}, 16);              // write one byte
    session += report(2, {3, 72, 0, 32, 0, 0xFA, 0xFA}, 16);                   // read the CPI table
    session += report(5, {}, 64);                                              // its answer
    session += report(2, {1, 1, 0}, 16);                                       // apply
    session += report(2, {6, 1, 0}, 16);                                       // close
    QByteArray big;
    big += report(6, {2, 144, 0, 65, 0, 0xFA, 0xFA, 1, 2, 3}, 1024);           // a button map
    return put("emulator_requests", QStringLiteral("session"), session) && put("emulator_requests", QStringLiteral("button-map"), big);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder> <config.ini>\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir scratch;
    if (!scratch.isValid()) return 1;
    const bool ok = iniSeeds(QString::fromLocal8Bit(argv[2])) && koLocalSeeds() && recordSeeds(scratch.path()) && descriptorSeeds() &&
                    registrySeeds(scratch.path()) && emulatorSeeds();
    return ok ? 0 : 1;
}
