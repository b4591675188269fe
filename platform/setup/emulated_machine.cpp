/*
 * Emulates the machine that setup code inspects and changes, keeping its state as JSON files in a
 * machine folder inside the emulation folder. Machine facts, stored device nodes and services each
 * live in their own file. Every call reads its file again, and each change is a read-modify-write
 * of the whole file through an atomic write. The devices reported as present combine the stored
 * nodes with the interfaces that a HID backend enumerates at call time. A missing file reads as an
 * empty store, while an unreadable one makes the queries return nullopt and the changes return
 * Failed.
 */
#include "platform/setup/emulated_machine.h"

#include "platform/hid/emulated_backend.h"
#include "platform/registry/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace px::setup {

namespace {

const QString kMachineFolder = QStringLiteral("machine");
const QString kFactsFile = QStringLiteral("facts.json");
const QString kDevicesFile = QStringLiteral("devices.json");
const QString kServicesFile = QStringLiteral("services.json");
// The size limit, 4 MiB or 4194304 bytes, passed to readWholeFile for every store file.
constexpr std::size_t kMaxStoreFile = 4 * 1024 * 1024;

// A stored file: missing (nullopt document, no error), or its JSON object.
struct Loaded {
    bool missing = false;
    std::optional<QJsonObject> object;  // nullopt with !missing: unreadable
    QString error;
};

// A NotFound file yields an empty object, so a missing store behaves like an empty one. A read
// error or text that is not a JSON object yields no object, together with a message.
Loaded loadObject(const QString& path) {
    std::vector<std::uint8_t> bytes;
    const auto status = files::readWholeFile(path, bytes, kMaxStoreFile);
    if (status.code == files::FileStatus::Code::NotFound) return {true, QJsonObject(), {}};
    if (!status.ok()) return {false, std::nullopt, status.message};
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())), &parseError);
    if (!doc.isObject()) return {false, std::nullopt, QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString())};
    return {false, doc.object(), {}};
}

// Creates the folder with mode 0700 if needed, then writes indented JSON through
// writeFileAtomically.
Result storeObject(const QString& folder, const QString& name, const QJsonObject& object) {
    const auto made = files::makeDirectories(folder, 0700);
    if (!made.ok()) return {Status::Failed, made.message};
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    const auto status = files::writeFileAtomically(
        QDir(folder).filePath(name),
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    if (!status.ok()) return {Status::Failed, status.message};
    return Result::success();
}

QJsonArray toArray(const QStringList& list) { return QJsonArray::fromStringList(list); }

// Yields nullopt when the key is absent or is not an array, so "not set" stays distinct from an
// empty list. Non-string elements are dropped silently.
std::optional<QStringList> optionalList(const QJsonObject& o, const QString& key) {
    if (!o.contains(key) || !o.value(key).isArray()) return std::nullopt;
    QStringList out;
    for (const QJsonValue& v : o.value(key).toArray())
        if (v.isString()) out << v.toString();
    return out;
}

// Accepts only JSON numbers from 0 to 4294967295 and truncates any fraction, so 3.7 gives 3.
// Negative numbers, larger numbers, strings, booleans and a missing key all give fallback.
std::uint32_t unsignedOf(const QJsonObject& o, const QString& key, std::uint32_t fallback) {
    const QJsonValue v = o.value(key);
    if (!v.isDouble() || v.toDouble() < 0 || v.toDouble() > 0xFFFFFFFFu) return fallback;
    return static_cast<std::uint32_t>(v.toDouble());
}

// Missing fields take the defaults enabled, present and problem 0, with statusQueryFails and
// mouseInterface false. A missing instanceId becomes an empty string, which storedDevices then
// discards.
EmulatedDevice deviceFrom(const QJsonObject& o) {
    EmulatedDevice d;
    d.instanceId = o.value(QStringLiteral("instanceId")).toString();
    d.hardwareIds = optionalList(o, QStringLiteral("hardwareIds"));
    d.upperFilters = optionalList(o, QStringLiteral("upperFilters"));
    d.lowerFilters = optionalList(o, QStringLiteral("lowerFilters"));
    d.problem = unsignedOf(o, QStringLiteral("problem"), 0);
    d.enabled = o.value(QStringLiteral("enabled")).toBool(true);
    d.statusQueryFails = o.value(QStringLiteral("statusQueryFails")).toBool(false);
    d.mouseInterface = o.value(QStringLiteral("mouseInterface")).toBool(false);
    d.present = o.value(QStringLiteral("present")).toBool(true);
    return d;
}

// Writes the three flags only when they differ from deviceFrom's defaults, and the lists only when
// set, so writing and then reading back gives the same device.
QJsonObject objectOf(const EmulatedDevice& d) {
    QJsonObject o;
    o.insert(QStringLiteral("instanceId"), d.instanceId);
    if (d.hardwareIds) o.insert(QStringLiteral("hardwareIds"), toArray(*d.hardwareIds));
    if (d.upperFilters) o.insert(QStringLiteral("upperFilters"), toArray(*d.upperFilters));
    if (d.lowerFilters) o.insert(QStringLiteral("lowerFilters"), toArray(*d.lowerFilters));
    o.insert(QStringLiteral("problem"), static_cast<double>(d.problem));
    o.insert(QStringLiteral("enabled"), d.enabled);
    if (d.statusQueryFails) o.insert(QStringLiteral("statusQueryFails"), true);
    if (d.mouseInterface) o.insert(QStringLiteral("mouseInterface"), true);
    if (!d.present) o.insert(QStringLiteral("present"), false);
    return o;
}

ServiceConfig serviceFrom(const QJsonObject& o) {
    ServiceConfig s;
    s.name = o.value(QStringLiteral("name")).toString();
    s.type = unsignedOf(o, QStringLiteral("type"), 0);
    s.startType = unsignedOf(o, QStringLiteral("startType"), 0);
    s.errorControl = unsignedOf(o, QStringLiteral("errorControl"), 0);
    s.imagePath = o.value(QStringLiteral("imagePath")).toString();
    s.displayName = o.value(QStringLiteral("displayName")).toString();
    return s;
}

QJsonObject objectOf(const ServiceConfig& s) {
    QJsonObject o;
    o.insert(QStringLiteral("name"), s.name);
    o.insert(QStringLiteral("type"), static_cast<double>(s.type));
    o.insert(QStringLiteral("startType"), static_cast<double>(s.startType));
    o.insert(QStringLiteral("errorControl"), static_cast<double>(s.errorControl));
    o.insert(QStringLiteral("imagePath"), s.imagePath);
    o.insert(QStringLiteral("displayName"), s.displayName);
    return o;
}

// Every lookup of device instance ids, service names and the class GUID goes through this
// case-insensitive comparison.
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// State lives in emulationFolder/machine. If no HID backend is given, an EmulatedBackend over the
// same emulation folder is created and owned here. Otherwise the given backend is used and must
// outlive this object.
EmulatedMachine::EmulatedMachine(QString emulationFolder, hid::HidBackend* hidBackend)
    : folder_(QDir(emulationFolder).filePath(kMachineFolder)), hidBackend_(hidBackend) {
    if (!hidBackend_) {
        ownBackend_ = std::make_unique<hid::EmulatedBackend>(emulationFolder);
        hidBackend_ = ownBackend_.get();
    }
}

EmulatedMachine::~EmulatedMachine() = default;

// The values used for any field that the facts file leaves out, and the answer when the file is
// missing.
MachineFacts EmulatedMachine::defaultFacts() {
    MachineFacts f;
    f.platformId = 2;
    f.majorVersion = 6;
    f.minorVersion = 1;
    f.servicePack = QStringLiteral("Service Pack 1");
    f.productType = kProductWorkstation;
    f.serverR2 = 0;
    f.nativeArchitecture = kArchitectureAmd64;
    f.processIsWow64 = true;
    return f;
}

// Derives the id from the first hardware id. For example, {"HID\\ABC"} gives
// "HID\\ABC\\EMULATED&0", and an empty list gives "HID\\UNKNOWN\\EMULATED&0".
QString EmulatedMachine::mouseInstanceId(const QStringList& hardwareIds) {
    return (hardwareIds.isEmpty() ? QStringLiteral("HID\\UNKNOWN") : hardwareIds.first()) + QStringLiteral("\\EMULATED&0");
}

// Starts from defaultFacts and overrides each field that the file sets. The three optional fields
// can be cleared by an explicit JSON null, and an absent key keeps the default. A missing file
// therefore gives exactly defaultFacts.
MachineFacts EmulatedMachine::facts() {
    MachineFacts f = defaultFacts();
    const Loaded loaded = loadObject(QDir(folder_).filePath(kFactsFile));
    // Unreadable facts describe no system: every check gives its negative answer.
    if (!loaded.object) return MachineFacts();
    const QJsonObject& o = *loaded.object;
    f.platformId = unsignedOf(o, QStringLiteral("platformId"), f.platformId);
    f.majorVersion = unsignedOf(o, QStringLiteral("majorVersion"), f.majorVersion);
    f.minorVersion = unsignedOf(o, QStringLiteral("minorVersion"), f.minorVersion);
    if (o.contains(QStringLiteral("servicePack"))) f.servicePack = o.value(QStringLiteral("servicePack")).toString();
    if (o.contains(QStringLiteral("productType"))) {
        const QJsonValue v = o.value(QStringLiteral("productType"));
        if (v.isNull()) f.productType.reset();
        else f.productType = static_cast<std::uint8_t>(unsignedOf(o, QStringLiteral("productType"), 0));
    }
    f.serverR2 = static_cast<std::int32_t>(unsignedOf(o, QStringLiteral("serverR2"), static_cast<std::uint32_t>(f.serverR2)));
    if (o.contains(QStringLiteral("nativeArchitecture"))) {
        const QJsonValue v = o.value(QStringLiteral("nativeArchitecture"));
        if (v.isNull()) f.nativeArchitecture.reset();
        else f.nativeArchitecture = static_cast<std::uint16_t>(unsignedOf(o, QStringLiteral("nativeArchitecture"), 0));
    }
    if (o.contains(QStringLiteral("processIsWow64"))) {
        const QJsonValue v = o.value(QStringLiteral("processIsWow64"));
        if (v.isNull()) f.processIsWow64.reset();
        else f.processIsWow64 = v.toBool();
    }
    return f;
}

// The emulated machine stands for the system the package is for, whatever
// release its facts name.
bool EmulatedMachine::takesDriverPackages() { return true; }

// Writes every field, using JSON null for unset optionals, so facts() reads back the unset state
// instead of the default.
Result EmulatedMachine::setFacts(const MachineFacts& f) {
    QJsonObject o;
    o.insert(QStringLiteral("platformId"), static_cast<double>(f.platformId));
    o.insert(QStringLiteral("majorVersion"), static_cast<double>(f.majorVersion));
    o.insert(QStringLiteral("minorVersion"), static_cast<double>(f.minorVersion));
    o.insert(QStringLiteral("servicePack"), f.servicePack);
    o.insert(QStringLiteral("productType"), f.productType ? QJsonValue(static_cast<double>(*f.productType)) : QJsonValue());
    o.insert(QStringLiteral("serverR2"), static_cast<double>(f.serverR2));
    o.insert(QStringLiteral("nativeArchitecture"), f.nativeArchitecture ? QJsonValue(static_cast<double>(*f.nativeArchitecture)) : QJsonValue());
    o.insert(QStringLiteral("processIsWow64"), f.processIsWow64 ? QJsonValue(*f.processIsWow64) : QJsonValue());
    return storeObject(folder_, kFactsFile, o);
}

// Non-object entries and devices without an instanceId are skipped. A file without a "devices"
// array gives an empty list.
std::optional<std::vector<EmulatedDevice>> EmulatedMachine::storedDevices() {
    const Loaded loaded = loadObject(QDir(folder_).filePath(kDevicesFile));
    if (!loaded.object) return std::nullopt;
    std::vector<EmulatedDevice> out;
    for (const QJsonValue& v : loaded.object->value(QStringLiteral("devices")).toArray()) {
        if (!v.isObject()) continue;
        EmulatedDevice d = deviceFrom(v.toObject());
        if (!d.instanceId.isEmpty()) out.push_back(std::move(d));
    }
    return out;
}

std::optional<EmulatedDevice> EmulatedMachine::storedDevice(const QString& instanceId) {
    const auto devices = storedDevices();
    if (!devices) return std::nullopt;
    for (const auto& d : *devices)
        if (sameName(d.instanceId, instanceId)) return d;
    return std::nullopt;
}

Result EmulatedMachine::storeDevices(const std::vector<EmulatedDevice>& devices) {
    QJsonArray list;
    for (const auto& d : devices) list.append(objectOf(d));
    QJsonObject o;
    o.insert(QStringLiteral("devices"), list);
    return storeObject(folder_, kDevicesFile, o);
}

// Replaces the stored device with the same id, compared without case, or appends it. The
// replacement also takes the new id spelling.
Result EmulatedMachine::putDevice(const EmulatedDevice& device) {
    auto devices = storedDevices();
    if (!devices) return {Status::Failed, QStringLiteral("the device store cannot be read")};
    auto it = std::find_if(devices->begin(), devices->end(), [&](const EmulatedDevice& d) { return sameName(d.instanceId, device.instanceId); });
    if (it != devices->end()) *it = device;
    else devices->push_back(device);
    return storeDevices(*devices);
}

// Returns the stored ordinary nodes that are present, followed by one node per interface the HID
// backend reports now. Stored mouse-interface entries only lend their remembered state, such as
// filters or enabled, to an interface with the same derived id. They are not listed otherwise.
std::optional<std::vector<EmulatedDevice>> EmulatedMachine::presentNodes() {
    const auto stored = storedDevices();
    if (!stored) return std::nullopt;
    std::vector<EmulatedDevice> out;
    for (const auto& d : *stored)
        if (!d.mouseInterface && d.present) out.push_back(d);
    // The mouse's interfaces, with what the store remembers of each node.
    for (const auto& itf : hidBackend_->enumerate()) {
        const QString id = mouseInstanceId(itf.hardwareIds);
        auto known = std::find_if(stored->begin(), stored->end(), [&](const EmulatedDevice& d) { return d.mouseInterface && sameName(d.instanceId, id); });
        EmulatedDevice node;
        if (known != stored->end()) node = *known;
        // These three fields are always taken from the enumeration, overriding whatever the store
        // held for the node.
        node.instanceId = id;
        node.mouseInterface = true;
        node.hardwareIds = itf.hardwareIds;
        out.push_back(std::move(node));
    }
    return out;
}

std::optional<EmulatedDevice> EmulatedMachine::presentNode(const QString& instanceId) {
    const auto nodes = presentNodes();
    if (!nodes) return std::nullopt;
    for (const auto& d : *nodes)
        if (sameName(d.instanceId, instanceId)) return d;
    return std::nullopt;
}

std::optional<QStringList> EmulatedMachine::presentDevices(const QString& classGuid) {
    // Any class other than the HID class has no devices here, which gives an empty list rather
    // than nullopt.
    if (!sameName(classGuid, QString::fromLatin1(kHidClassGuid))) return QStringList();
    const auto nodes = presentNodes();
    if (!nodes) return std::nullopt;
    QStringList ids;
    for (const auto& d : *nodes) ids << d.instanceId;
    return ids;
}

// Yields nullopt when the device is not present, and also when the property was never set on the
// node.
std::optional<QStringList> EmulatedMachine::deviceStrings(const QString& device, DeviceProperty property) {
    const auto node = presentNode(device);
    if (!node) return std::nullopt;
    switch (property) {
    case DeviceProperty::HardwareId: return node->hardwareIds;
    case DeviceProperty::UpperFilters: return node->upperFilters;
    case DeviceProperty::LowerFilters: return node->lowerFilters;
    }
    return std::nullopt;
}

Result EmulatedMachine::setDeviceStrings(const QString& device, DeviceProperty property, const QStringList& strings) {
    auto node = presentNode(device);
    if (!node) return {Status::NotFound, QStringLiteral("no present device %1").arg(device)};
    switch (property) {
    // The hardware ids come from the node itself (from the HID backend for mouse interfaces), so
    // they cannot be changed here. The filter lists can.
    case DeviceProperty::HardwareId: return {Status::Failed, QStringLiteral("hardware ids are read-only")};
    case DeviceProperty::UpperFilters: node->upperFilters = strings; break;
    case DeviceProperty::LowerFilters: node->lowerFilters = strings; break;
    }
    // For a mouse interface, this also records the node in the store with mouseInterface set, so
    // presentNodes picks up its filters next time.
    return putDevice(*node);
}

// The checks run in order: a node marked statusQueryFails answers nothing, then a disabled node
// reports kProblemDisabled, then a stored problem code, and only otherwise the node counts as
// started.
std::optional<DeviceStatus> EmulatedMachine::deviceStatus(const QString& device) {
    const auto node = presentNode(device);
    if (!node || node->statusQueryFails) return std::nullopt;
    if (!node->enabled) return DeviceStatus{kNodeHasProblem, kProblemDisabled};
    if (node->problem != 0) return DeviceStatus{kNodeHasProblem, node->problem};
    return DeviceStatus{kNodeStarted, 0};
}

// Checks upper filters and then lower filters. Each must name a service whose imagePath is an
// existing file. The first that does not makes the start fail with kProblemFailedAdd, and no
// filters at all gives 0. An unreadable service store fails any filter.
std::uint32_t EmulatedMachine::problemAfterStart(const EmulatedDevice& device) {
    QStringList filters = device.upperFilters.value_or(QStringList());
    filters += device.lowerFilters.value_or(QStringList());
    for (const QString& name : filters) {
        const auto s = service(name);
        if (!s || s->imagePath.isEmpty() || !QFileInfo(s->imagePath).isFile()) return kProblemFailedAdd;
    }
    return 0;
}

Result EmulatedMachine::changeDeviceState(const QString& device, bool enable) {
    auto node = presentNode(device);
    if (!node) return {Status::NotFound, QStringLiteral("no present device %1").arg(device)};
    node->enabled = enable;
    // Only enabling recomputes the problem. Disabling keeps the stored code, which deviceStatus
    // hides behind kProblemDisabled until the node is enabled again.
    if (enable) node->problem = problemAfterStart(*node);
    return putDevice(*node);
}

// Succeeds whenever the service store can be read. A missing services file counts as readable,
// being an empty list.
Result EmulatedMachine::openServiceManager() {
    if (!services()) return {Status::Failed, QStringLiteral("the service store cannot be read")};
    return Result::success();
}

std::optional<std::vector<ServiceConfig>> EmulatedMachine::services() {
    const Loaded loaded = loadObject(QDir(folder_).filePath(kServicesFile));
    if (!loaded.object) return std::nullopt;
    std::vector<ServiceConfig> out;
    for (const QJsonValue& v : loaded.object->value(QStringLiteral("services")).toArray())
        if (v.isObject()) out.push_back(serviceFrom(v.toObject()));
    return out;
}

Result EmulatedMachine::storeServices(const std::vector<ServiceConfig>& list) {
    QJsonArray array;
    for (const auto& s : list) array.append(objectOf(s));
    QJsonObject o;
    o.insert(QStringLiteral("services"), array);
    return storeObject(folder_, kServicesFile, o);
}

std::optional<ServiceConfig> EmulatedMachine::service(const QString& name) {
    const auto list = services();
    if (!list) return std::nullopt;
    for (const auto& s : *list)
        if (sameName(s.name, name)) return s;
    return std::nullopt;
}

Result EmulatedMachine::createService(const ServiceConfig& config) {
    auto list = services();
    if (!list) return {Status::Failed, QStringLiteral("the service store cannot be read")};
    // Rejects an empty name, then a name that matches an existing one without case. The message
    // quotes the stored spelling of that name.
    if (config.name.isEmpty()) return {Status::Failed, QStringLiteral("a service needs a name")};
    for (const auto& s : *list)
        if (sameName(s.name, config.name)) return {Status::Exists, QStringLiteral("the service %1 exists").arg(s.name)};
    list->push_back(config);
    return storeServices(*list);
}

Result EmulatedMachine::changeServiceConfig(const ServiceConfig& config) {
    auto list = services();
    if (!list) return {Status::Failed, QStringLiteral("the service store cannot be read")};
    for (auto& s : *list) {
        if (!sameName(s.name, config.name)) continue;
        const QString storedName = s.name;
        // Every field is replaced, but the stored spelling of the name is kept, so a call using a
        // different case does not rename the service.
        s = config;
        s.name = storedName;
        return storeServices(*list);
    }
    return {Status::NotFound, QStringLiteral("no service %1").arg(config.name)};
}

// Creates Windows/System32/Drivers under the machine folder, so callers can place driver files
// there. Returns the Windows folder, or an empty string if the folders could not be made.
QString EmulatedMachine::windowsFolder() {
    const QString windows = QDir(folder_).filePath(QStringLiteral("Windows"));
    if (!files::makeDirectories(windows + QStringLiteral("/System32/Drivers"), 0700).ok()) return QString();
    return windows;
}

}  // namespace px::setup
