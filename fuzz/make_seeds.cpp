// Writes the seed corpora of the fuzz harnesses, one folder each under the
// folder given, from the project's own encoders and defaults:
//   fuzz_seeds <corpus folder> <config.ini> <package INF template>
#include "core/store/default_profiles.h"
#include "core/services/ko_local_format.h"
#include "core/records/profile_records.h"
#include "emulator/emulated_identity.h"
#include "platform/driver/driver_wire.h"
#include "platform/hid/emulator_wire.h"
#include "platform/input/pointer_server.h"
#include "platform/input/pointer_settings.h"
#include "platform/ipc/message_frame.h"
#include "platform/registry/file_backend.h"
#include "platform/setup/emulated_machine.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <span>
#include <vector>

namespace {

// Corpus root, set once from the first argument in main before any seed function runs; put builds
// every output path from it.
QString g_root;

// Writes one seed to <root>/<harness>/<name>, creating the harness folder as needed. It returns
// false after a message on stderr when the file cannot be opened or fewer bytes land than were
// given; QFile::write returns -1 on error, so the size comparison catches that case too.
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

// Views a byte span as a QByteArray of the same length; the pointer-and-size constructor copies
// the bytes, so the span may end before the result does.
QByteArray bytesOf(std::span<const std::uint8_t> b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// The shipped config is copied as it is, beside two hand-made files. Because &= does not
// short-circuit, the other two are still written when the shipped file cannot be opened, though
// the function then returns false.
bool iniSeeds(const QString& configIni) {
    QFile shipped(configIni);
    bool ok = shipped.open(QIODevice::ReadOnly) && put("ini_file", QStringLiteral("config.ini"), shipped.readAll());
    // Keys preceded by a control byte and by a non-ASCII space, a section name padded with spaces,
    // mixed LF and CRLF line ends, and a quoted value.
    ok &= put("ini_file", QStringLiteral("odd-names.ini"), QByteArray("[s]\n\x0bk=1\n\xc2\xa0nb=2\n[ t ]\r\ny = \"6\"\r\n"));
    // A little-endian UTF-16 file: the byte-order mark, then each ASCII byte of the text followed
    // by a zero byte. Iterating the QByteArray stops before its terminating NUL.
    QByteArray utf16("\xFF\xFE", 2);
    for (const char c : QByteArray("[IncludeHIDDeviceList]\r\nid1=HID\\VID_1209&PID_0001\r\n")) utf16.append(c).append('\0');
    ok &= put("ini_file", QStringLiteral("utf16.ini"), utf16);
    return ok;
}

// Encodes a source text and three translation tables, then writes the image whole and cut to its
// first half, so the decoder sees both a valid file and one that ends early. The half is written
// only when encoding and the whole seed succeed.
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

// Each record is built by the project's default writers and seeded as its raw bytes. The group
// writer also takes the scratch folder, which main deletes on exit.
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

// n runs on across all three layouts, so files are named interface-0, interface-1 and so on in
// layout order and never overwrite each other.
bool descriptorSeeds() {
    bool ok = true;
    int n = 0;
    for (const auto layout : {px::emulator::Layout::VendorOnly, px::emulator::Layout::MouseAndVendor, px::emulator::Layout::TwoInterfaces})
        for (const auto& itf : px::emulator::identityFor(layout).interfaces)
            ok &= put("report_descriptor", QStringLiteral("interface-%1").arg(n++), bytesOf(itf.descriptor));
    return ok;
}

// Writes a binary value and an integer value through a file-backed registry in scratch, then seeds
// the files the backend stored for them, so the corpus holds the backend's own value format rather
// than a hand-made imitation of it.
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

// The seeds follow the emulator_requests harness's decoding, so each record lines up with the next
// only when its length equals what featureReportLength gives for its id.
bool emulatorSeeds() {
    // op byte: bit 0 get, bits 1.. the report id - 1; then the report after its id.
    const auto report = [](std::uint8_t op, std::vector<std::uint8_t> body, std::size_t length) {
        // One record: the op byte, then the body zero-padded or cut to length - 1 bytes, making
        // length bytes in all.
        QByteArray r;
        r.append(static_cast<char>(op));
        body.resize(length - 1, 0);
        r.append(bytesOf(body));
        return r;
    };
    QByteArray session;
    // Op 2 decodes as a set (bit 0 clear) of report (2 >> 1) % 6 + 1 = 2: the op byte, then 6, 0,
    // 0 and twelve zeros, 16 bytes in all. Op 5 is a get of report 3 and op 6 a set of report 4.
    // Bits 6 and 7 are clear in all three, so no record is shortened and no button is pressed.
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

// Gives an empty array when the file cannot be opened, so the seed is then written empty instead
// of failing.
QByteArray fileContent(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each seed is one or more encoded frames; the last joins two, so the decoder must go on past a
// first complete frame.
bool frameSeeds() {
    namespace frame = px::ipc::frame;
    const auto bytes = [](frame::Kind kind, std::uint32_t message, std::uint32_t w, std::int32_t l) {
        return bytesOf(frame::encode({kind, {message, w, l}}));
    };
    return put("window_frames", QStringLiteral("post"), bytes(frame::Kind::Post, px::ipc::WM_SETTINGS_APPLIED, 1, 0)) &&
           put("window_frames", QStringLiteral("send"), bytes(frame::Kind::Send, px::ipc::WM_DEVICE_EVENT, 0, -1)) &&
           put("window_frames", QStringLiteral("activate-then-more"),
               bytes(frame::Kind::Activate, 0, 0, 0) + bytes(frame::Kind::Post, px::ipc::WM_MONITOR_EXIT, 0, 0));
}

// The seed is whatever the settings file holds after the four setters; it is empty if nothing was
// written there.
bool pointerSeeds(const QString& scratch) {
    const QString file = scratch + QStringLiteral("/pointer-settings");
    px::input::PointerSettings settings(file, nullptr);
    settings.setPointerSpeed(14);
    settings.setAcceleration({4, 12, 2});
    settings.setWheelScrollLines(20);
    settings.setDoubleClickTime(700);
    return put("pointer_settings", QStringLiteral("all-set"), fileContent(file));
}

bool sysfsSeeds() {
    const auto descriptor = px::emulator::identityFor(px::emulator::Layout::VendorOnly).interfaces.front().descriptor;
    const QByteArray separator("\n@@\n");
    // Six text parts joined by the separator, with the descriptor of the first vendor-only
    // interface as the fifth part.
    const QByteArray usb = QByteArray("0100\n") + separator + " 1\n" + separator + "00\n" + separator +
                           "DRIVER=hid-generic\nHID_ID=0003:00001209:00000001\nHID_NAME=Test\n" + separator + bytesOf(descriptor) +
                           separator + "MAJOR=241\nMINOR=0\nDEVNAME=hidraw0\n";
    return put("sysfs_hid_tree", QStringLiteral("usb-vendor"), usb);
}

// The answers are in the order the emulated_hid_replies harness asks: enumerate, open, get
// feature, set feature. The server sends the input report together with the set-feature reply that
// follows it, so the harness's read loop finds it already queued.
bool hidReplySeeds() {
    namespace wire = px::hid::wire;
    const auto identity = px::emulator::identityFor(px::emulator::Layout::VendorOnly);
    const auto& itf = identity.interfaces.front();
    wire::InterfaceRecord record;
    record.identity = px::emulator::hidIdentity(identity, itf);
    record.descriptor = itf.descriptor;
    std::vector<std::uint8_t> enumerate{wire::EnumerateReply, 1};
    wire::appendRecord(enumerate, record);
    std::vector<std::uint8_t> open{wire::OpenReply};
    wire::appendI32(open, 0);
    wire::appendRecord(open, record);
    std::vector<std::uint8_t> get{wire::GetFeatureReply};
    wire::appendI32(get, 0);
    get.resize(get.size() + 16, 0x11);
    std::vector<std::uint8_t> input{wire::Input, 7, 1, 2, 3, 4, 5, 6, 7};
    std::vector<std::uint8_t> set{wire::SetFeatureReply};
    wire::appendI32(set, 0);
    QByteArray answers;
    for (const auto& a : {enumerate, open, get, input, set}) {
        // Each answer is prefixed by its size as a little-endian u16, the framing the harness
        // splits its input on.
        answers.append(static_cast<char>(a.size() & 0xFF)).append(static_cast<char>(a.size() >> 8));
        answers += bytesOf(a);
    }
    return put("emulated_hid_replies", QStringLiteral("session"), answers);
}

// Builds an emulated machine in scratch through its own API (facts, a device, the service manager,
// then a service), so the seeds are files it really writes. The calls run in order and stop at the
// first failure, which fails the whole seed set.
bool machineSeeds(const QString& scratch) {
    const QString folder = scratch + QStringLiteral("/emulation");
    QDir().mkpath(folder);
    px::setup::EmulatedMachine machine(folder);
    px::setup::EmulatedDevice device;
    device.instanceId = QStringLiteral("HID\\VID_1209&PID_0001\\1&0&0000");
    device.hardwareIds = QStringList{QStringLiteral("HID\\VID_1209&PID_0001")};
    device.upperFilters = QStringList{QStringLiteral("velmar")};
    device.problem = 31;
    px::setup::ServiceConfig service;
    service.name = QStringLiteral("velmar");
    service.imagePath = folder + QStringLiteral("/machine/Windows/System32/Drivers/velmar.sys");
    service.displayName = QStringLiteral("Filter");
    if (!machine.setFacts(px::setup::EmulatedMachine::defaultFacts()).ok() || !machine.putDevice(device).ok() ||
        !machine.openServiceManager().ok() || !machine.createService(service).ok())
        return false;
    bool ok = true;
    char which = 0;
    // The selector bytes 0, 1 and 2 come in the same order as the harness's kFiles, whose data[0]
    // % 3 then picks the very file each content came from.
    for (const char* name : {"facts.json", "devices.json", "services.json"}) {
        ok &= put("emulated_machine", QString::fromLatin1(name),
                  QByteArray(1, which++) + fileContent(folder + QStringLiteral("/machine/") + QLatin1String(name)));
    }
    return ok;
}

// Two encoded requests, one with a name other than the first, and one encoded reply.
bool driverSeeds() {
    namespace dw = px::driver::wire;
    const auto bytes = [](const char* name, std::uint32_t code, std::vector<std::uint8_t> buffer) {
        return bytesOf(dw::encodeRequest({QString::fromLatin1(name), code, std::move(buffer)}));
    };
    return put("driver_requests", QStringLiteral("served"), bytes("velmar00001", 0x80002004, {1, 0, 0, 0, 5, 0, 0, 0})) &&
           put("driver_requests", QStringLiteral("unknown-name"), bytes("other", 0x80002008, {})) &&
           put("driver_requests", QStringLiteral("reply"), bytesOf(dw::encodeReply({0, {1, 2, 3}})));
}

bool controlSeeds() {
    // The harness splits on newlines, so the trailing newline also yields an empty last command,
    // which must be answered with ok or error as well.
    return put("emulator_control", QStringLiteral("session"),
               "status\nplug\npress 3\nrelease 3\ncpi\nmode\ninput 0701020304\nfail 1\ngarble 2\ndump 0 16\nunplug\nquit\n");
}

// The package INF as the build writes it, with its placeholders filled in.
bool packageSeeds(const QString& infTemplate) {
    QFile f(infTemplate);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray inf = f.readAll();
    // Each placeholder is replaced wherever it occurs.
    const std::pair<const char*, const char*> fills[] = {
        {"@PX_PACKAGE_ARCH@", "x64"},
        {"@PX_DRIVER_VER@", "01/01/2026,1.0.0.0"},
        {"@PX_PACKAGE_DECORATION@", "NTamd64"},
        {"@PX_PACKAGE_MODELS@", "%MouseDesc%=FilterInstall,HID\\VID_1209&PID_0001&MI_00,HID\\VID_1209&PID_0001\r\n"},
        {"@PX_DRIVER_FILE@", "velmar.sys"},
        {"@PX_SERVICE_NAME@", "velmar"},
    };
    for (const auto& [from, to] : fills) inf.replace(from, to);
    // Runs after the fills, since removing every '@' first would stop their keys from matching;
    // any placeholder not listed is left as its bare name.
    inf.replace("@", "");
    return put("driver_package", QStringLiteral("filter_driver.inf"), inf);
}

// A 238-byte payload, a two-byte payload, and an empty reply with a nonzero status.
bool driverReplySeeds() {
    namespace dw = px::driver::wire;
    std::vector<std::uint8_t> record(238, 0);
    record[0] = 0x3C;
    return put("driver_replies", QStringLiteral("record-back"), bytesOf(dw::encodeReply({0, record}))) &&
           put("driver_replies", QStringLiteral("level-back"), bytesOf(dw::encodeReply({0, {7, 0}}))) &&
           put("driver_replies", QStringLiteral("not-ready"), bytesOf(dw::encodeReply({21, {}})));
}

bool hotplugSeeds() {
    namespace wire = px::hid::wire;
    const auto identity = px::emulator::identityFor(px::emulator::Layout::VendorOnly);
    const auto& itf = identity.interfaces.front();
    wire::InterfaceRecord record;
    record.identity = px::emulator::hidIdentity(identity, itf);
    record.descriptor = itf.descriptor;
    QByteArray messages;
    // An arrival and then a removal of the same interface, each with its u16 length in front. The
    // hotplug harness adds the path and then erases it, ending with nothing present.
    for (const std::uint8_t kind : {std::uint8_t{wire::Arrival}, std::uint8_t{wire::Removal}}) {
        std::vector<std::uint8_t> m{kind};
        wire::appendRecord(m, record);
        messages.append(static_cast<char>(m.size() & 0xFF)).append(static_cast<char>(m.size() >> 8));
        messages += bytesOf(m);
    }
    return put("hotplug_events", QStringLiteral("arrival-removal"), messages);
}

// The replies of a level read as the mouse gives them: the selector (0, the
// first mode) in report 2, then the first mode's CPI table (four levels, the
// third current) in report 3, each after the echoed header.
QByteArray levelReadReplies() {
    // Fifteen bytes for the selector (7 header bytes and 8 zeros) and 63 for the table (9 and 54),
    // 78 in all. The table header repeats the CPI-table read request in emulatorSeeds.
    const char selectorHeader[] = {3, 64, 0, 1, 0, char(0xFA), char(0xFA)};
    const QByteArray selector = QByteArray(selectorHeader, sizeof selectorHeader) + QByteArray(8, '\0');
    const char tableHeader[] = {3, 72, 0, 32, 0, char(0xFA), char(0xFA), 4, 2};
    const QByteArray table = QByteArray(tableHeader, sizeof tableHeader) + QByteArray(54, '\0');
    return selector + table;
}

bool replySeeds() {
    // Sentry: the level read's part first, taken as long as its length (the
    // last byte) says; then one level report (id and length from the end).
    QByteArray sentry = levelReadReplies() + QByteArray(6, '\0');
    // A single byte, so this prefix must stay below 256 bytes for the length at the end to match
    // it.
    const auto readLength = static_cast<char>(sentry.size());
    // The explicit sizes keep the embedded zero bytes, which would otherwise end the literal.
    sentry += QByteArray("\x02\x05\0\0\0\0\0", 7);
    sentry += QByteArray("\x07\x08", 2);  // length 7, id 8, taken from the end
    sentry += readLength;
    // Tuner: every request taken, the level read answered as above.
    const QByteArray tuner = levelReadReplies() + QByteArray(96, '\0');
    return put("sentry_replies", QStringLiteral("level-and-report"), sentry) && put("tuner_replies", QStringLiteral("taken"), tuner);
}

bool profileFileSeeds() {
    auto profile = std::make_unique<px::TMOUSEPROFILEINFO>();
    px::defaults::writeDefaultGameProfile(profile->view());
    const QByteArray whole = bytesOf(profile->bytes());
    // The whole record, its first third, and the whole with its first 100 bytes appended again: a
    // file of the right size, one too short and one too long.
    return put("profile_store_files", QStringLiteral("default-profile"), whole) &&
           put("profile_store_files", QStringLiteral("cut-short"), whole.left(whole.size() / 3)) &&
           put("profile_store_files", QStringLiteral("grown"), whole + whole.left(100));
}

// The first byte says which skin file the rest is: 1 the style file, 0 a picture.
bool skinSeeds() {
    // A small semi-transparent picture, encoded as PNG into memory so the seed holds real PNG
    // bytes.
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(QColor(40, 120, 200, 180));
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!image.save(&png, "PNG")) return false;
    const QByteArray style = "QWidget { background: #202228; color: #e0e0e0; font-size: 9pt; }\n"
                             "QPushButton { border-image: url(skin:controls/button.png) 4 4 4 4; padding: 2px 6px; }\n"
                             "QMenu::item:selected { background-color: #3c7cd0; }\n";
    // QByteArray(1, c) puts the selector byte in front of the file's content.
    return put("skin_files", QStringLiteral("picture"), QByteArray(1, '\0') + png.data()) &&
           put("skin_files", QStringLiteral("style"), QByteArray(1, '\1') + style);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Exit code 2 for wrong usage, kept apart from 1 for a failed run.
    if (argc != 4) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder> <config.ini> <package INF template>\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    // QTemporaryDir removes the scratch folder when main returns, so seeds built there are copied
    // into the corpus first.
    QTemporaryDir scratch;
    if (!scratch.isValid()) return 1;
    // The && chain stops at the first seed function that fails; the folders of the later harnesses
    // are then not written.
    const bool ok = iniSeeds(QString::fromLocal8Bit(argv[2])) && koLocalSeeds() && recordSeeds(scratch.path()) && descriptorSeeds() &&
                    registrySeeds(scratch.path()) && emulatorSeeds() && frameSeeds() &&
                    pointerSeeds(scratch.path()) && sysfsSeeds() && hidReplySeeds() && machineSeeds(scratch.path()) && driverSeeds() &&
                    controlSeeds() && packageSeeds(QString::fromLocal8Bit(argv[3])) && driverReplySeeds() && hotplugSeeds() &&
                    replySeeds() && profileFileSeeds() && skinSeeds();
    return ok ? 0 : 1;
}
