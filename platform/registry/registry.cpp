/*
 * Picks the process's backend and gives callers the Key handle over it. The backend sits in one
 * shared slot behind a mutex: currentBackend fills it from the environment on first use, and
 * setBackend and ScopedBackend replace it. openKey checks the root and parses the path, asks the
 * backend to open or create the key, and only then fills the Key. From then on the Key sends each
 * call to that same backend after checking the value name.
 */
#include "platform/registry/registry.h"

#include "platform/registry/file_backend.h"
#include "platform/registry/memory_backend.h"
#include "platform/emulation/emulation_folder.h"

#include <QDir>

#include <cstdlib>
#include <mutex>

namespace px::registry {

namespace {

// Windows allows key names of up to 255 characters; value names are kept to
// the same length here so that an encoded name always fits a file name.
constexpr qsizetype kMaxNameLength = 255;

// Function-local statics are built on first call, so any caller, even one running during static
// initialisation, finds the mutex and the slot ready.
std::mutex& backendMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<Backend>& backendSlot() {
    static std::shared_ptr<Backend> b;
    return b;
}

QString envPath(const char* name) {
    // Unset and set-but-empty both give an empty string, so an empty variable counts as unset.
    const char* v = std::getenv(name);
    return v && *v ? QString::fromLocal8Bit(v) : QString();
}

QString configHome() {
    const QString xdg = envPath("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

std::shared_ptr<Backend> backendFromEnvironment() {
    // Only the exact, case-sensitive text "memory" picks the memory store.
    if (envPath("PX740_REGISTRY") == QStringLiteral("memory")) return makeMemoryBackend();
    return makeFileBackend(defaultUserRoot(), defaultMachineRoot());
}

}  // namespace

const char* errorText(Error error) {
    switch (error) {
        case Error::None: return "no error";
        case Error::InvalidRoot: return "unsupported registry root";
        case Error::InvalidName: return "invalid key or value name";
        case Error::KeyNotFound: return "registry key not found";
        case Error::ValueNotFound: return "registry value not found";
        case Error::WrongType: return "registry value has another type";
        case Error::TooLarge: return "registry value too large";
        case Error::Corrupt: return "registry value is damaged";
        case Error::Io: return "registry store cannot be read or written";
    }
    return "unknown registry error";
}

Error parseKeyPath(const QString& text, KeyPath& out) {
    KeyPath parsed;
    // SkipEmptyParts drops leading, trailing and doubled backslashes: "\a\\b\" gives the segments
    // a and b, and an empty text gives no segments, which is the root key itself.
    for (const QString& segment : text.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (segment.size() > kMaxNameLength || segment.contains(QChar(0))) return Error::InvalidName;
        parsed.segments.append(segment);
    }
    // out is only replaced on success; on failure it keeps what the caller had.
    out = std::move(parsed);
    return Error::None;
}

QString defaultUserRoot() { return configHome() + QStringLiteral("/px740/registry"); }

QString defaultMachineRoot() {
    const QString moved = envPath("PX740_MACHINE_REGISTRY");
    // An explicit variable wins over the emulation folder, which in turn wins over the per-user
    // default.
    if (!moved.isEmpty()) return moved;
    // The emulated machine's registry only in an emulation folder that can
    // be trusted; the machine registry of this user's otherwise.
    if (const auto chosen = emulation::selection(); chosen.trusted()) return chosen.folder + QStringLiteral("/registry");
    return configHome() + QStringLiteral("/px740/machine-registry");
}

std::shared_ptr<Backend> currentBackend() {
    std::lock_guard lock(backendMutex());
    auto& slot = backendSlot();
    // Made under the lock, so threads racing on first use share one backend.
    if (!slot) slot = backendFromEnvironment();
    // The caller gets its own reference, so a later setBackend does not destroy a backend the
    // caller is still using.
    return slot;
}

void setBackend(std::shared_ptr<Backend> backend) {
    std::lock_guard lock(backendMutex());
    // A null backend here makes the next currentBackend build one from the environment;
    // resetBackend relies on this.
    backendSlot() = std::move(backend);
}

void resetBackend() { setBackend(nullptr); }

ScopedBackend::ScopedBackend(std::shared_ptr<Backend> backend) {
    std::lock_guard lock(backendMutex());
    // The previous backend is taken in the same locked step in which the new one is installed;
    // nested scopes restore the right backend only when they are destroyed in reverse order of
    // construction.
    previous_ = std::exchange(backendSlot(), std::move(backend));
}

ScopedBackend::~ScopedBackend() {
    std::lock_guard lock(backendMutex());
    backendSlot() = std::move(previous_);
}

// --- Key ---------------------------------------------------------------------

namespace {
// The same limits as a key segment; the empty name passes.
bool validValueName(const QString& name) { return name.size() <= kMaxNameLength && !name.contains(QChar(0)); }
}  // namespace

void Key::close() {
    backend_.reset();
    root_ = 0;
    path_ = {};
}

bool Key::valueExists(const QString& name) const {
    ValueInfo info;
    return valueInfo(name, info) == Error::None;
}

Error Key::valueInfo(const QString& name, ValueInfo& info) const {
    if (!backend_) return Error::KeyNotFound;
    if (!validValueName(name)) return Error::InvalidName;
    return backend_->queryValue(root_, path_, name, info);
}

Error Key::readBinary(const QString& name, std::vector<std::uint8_t>& data, std::size_t maxSize) const {
    if (!backend_) return Error::KeyNotFound;
    if (!validValueName(name)) return Error::InvalidName;
    ValueType type{};
    // Read into a local vector so that data is left untouched on WrongType or any other failure.
    std::vector<std::uint8_t> bytes;
    const Error e = backend_->readValue(root_, path_, name, type, bytes, maxSize);
    if (e != Error::None) return e;
    if (type != ValueType::Binary) return Error::WrongType;
    data = std::move(bytes);
    return Error::None;
}

Error Key::writeBinary(const QString& name, std::span<const std::uint8_t> data) {
    if (!backend_) return Error::KeyNotFound;
    if (!validValueName(name)) return Error::InvalidName;
    return backend_->writeValue(root_, path_, name, ValueType::Binary, data);
}

Error Key::readInteger(const QString& name, std::int32_t& value) const {
    if (!backend_) return Error::KeyNotFound;
    if (!validValueName(name)) return Error::InvalidName;
    ValueType type{};
    std::vector<std::uint8_t> bytes;
    const Error e = backend_->readValue(root_, path_, name, type, bytes, kDefaultMaxValueSize);
    if (e != Error::None) return e;
    if (type != ValueType::Integer) return Error::WrongType;
    // An integer must be exactly four bytes; anything else is Corrupt rather than padded or cut.
    if (bytes.size() != 4) return Error::Corrupt;
    // Little-endian assembly: the bytes FE FF FF FF give 0xFFFFFFFE, which reads back as -2.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                      (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                      (static_cast<std::uint32_t>(bytes[3]) << 24));
    return Error::None;
}

Error Key::writeInteger(const QString& name, std::int32_t value) {
    if (!backend_) return Error::KeyNotFound;
    if (!validValueName(name)) return Error::InvalidName;
    // The cast to unsigned is modular, so -2 becomes 0xFFFFFFFE and is stored as FE FF FF FF.
    const auto u = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                   static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    return backend_->writeValue(root_, path_, name, ValueType::Integer, bytes);
}

Error Key::deleteValue(const QString& name) {
    if (!backend_) return Error::KeyNotFound;
    if (!validValueName(name)) return Error::InvalidName;
    return backend_->deleteValue(root_, path_, name);
}

Error Key::valueNames(QStringList& names) const {
    if (!backend_) return Error::KeyNotFound;
    return backend_->valueNames(root_, path_, names);
}

Error Key::keepCopy(const QString& name, KeptCopy& kept) const {
    if (!backend_) return Error::KeyNotFound;
    if (!validValueName(name)) return Error::InvalidName;
    return backend_->keepCopy(root_, path_, name, kept);
}

QString Key::location(const QString& name) const {
    if (!backend_ || !validValueName(name)) return QString();
    return backend_->location(root_, path_, name);
}

// Stores that do not override keepCopy refuse it with Io, and location then reports no place.
Error Backend::keepCopy(RootKey, const KeyPath&, const QString&, KeptCopy&) { return Error::Io; }

QString Backend::location(RootKey, const KeyPath&, const QString&) const { return QString(); }

Error openKey(const std::shared_ptr<Backend>& backend, RootKey root, const QString& path, OpenMode mode, Key& key) {
    // Closed first, so every early return below leaves the key closed.
    key.close();
    if (!isSupportedRoot(root)) return Error::InvalidRoot;
    if (!backend) return Error::Io;
    KeyPath parsed;
    if (const Error e = parseKeyPath(path, parsed); e != Error::None) return e;
    if (const Error e = backend->openKey(root, parsed, mode == OpenMode::Create); e != Error::None) return e;
    key.backend_ = backend;
    key.root_ = root;
    key.path_ = std::move(parsed);
    return Error::None;
}

Error openKey(RootKey root, const QString& path, OpenMode mode, Key& key) {
    // The backend is taken once here; the Key keeps it even if the current backend is replaced
    // later.
    return openKey(currentBackend(), root, path, mode, key);
}

}  // namespace px::registry
