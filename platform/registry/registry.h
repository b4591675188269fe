#pragma once
// The settings store that plays the Windows registry: keys below two roots
// (the user's and the machine's), each key holding named binary and integer
// values. Tuner and Sentry share it across processes, so every write replaces
// a value whole and a reader sees either the old or the new bytes, never a mix.
//
// Key and value names compare without regard to case. Key paths use "\" as
// the separator ("software\RVMouseSeriesX740"); empty path segments are
// ignored. Names are stored encoded, so no name can reach outside its key.
//
// Callers use openKey() and the Key handle; the backend behind them (a folder
// tree of files, or memory for tests) is picked once per process and can be
// replaced with setBackend()/ScopedBackend.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace px::registry {

// Root handles carry the Windows values, so a root left at 0 is recognisably
// "not set" rather than silently meaning one of the two.
using RootKey = std::uint32_t;
inline constexpr RootKey HKEY_CURRENT_USER = 0x80000001u;
inline constexpr RootKey HKEY_LOCAL_MACHINE = 0x80000002u;

constexpr bool isSupportedRoot(RootKey root) { return root == HKEY_CURRENT_USER || root == HKEY_LOCAL_MACHINE; }

// The numbers of the Windows value types, kept so stored types read the same.
enum class ValueType : std::uint32_t {
    Binary = 3,   // REG_BINARY
    Integer = 4,  // REG_DWORD: a 32-bit little-endian integer
};

enum class Error {
    None = 0,
    InvalidRoot,    // neither HKEY_CURRENT_USER nor HKEY_LOCAL_MACHINE
    InvalidName,    // a key or value name that cannot be stored
    KeyNotFound,
    ValueNotFound,
    WrongType,      // the value exists with another type
    TooLarge,       // the value is larger than the caller's limit
    Corrupt,        // the stored value cannot be decoded
    Io,             // the underlying store failed (permissions, full disk, ...)
};

// A short English description of an error, for messages.
const char* errorText(Error error);

struct ValueInfo {
    ValueType type = ValueType::Binary;
    std::uint64_t size = 0;  // data bytes
};

// Reads larger than this are refused unless the caller asks for more: no
// value of this system comes near it, and a damaged store must not make a
// program allocate without bound.
inline constexpr std::size_t kDefaultMaxValueSize = std::size_t{1} << 20;

// Where Backend::keepCopy kept a value's bytes.
struct KeptCopy {
    QString at;              // for the user; empty when no copy was made or found
    bool bytesRead = false;  // no copy although the value was read: the copy could not be written
};

// A key path split into its segments, in the case the caller gave.
struct KeyPath {
    QStringList segments;
};

// Splits "a\b\c" into its segments. Fails on a segment that is too long or
// holds a NUL character.
Error parseKeyPath(const QString& text, KeyPath& out);

// What a store must provide. Every call is complete on return: a written
// value is visible to every other backend on the same store at once.
class Backend {
public:
    virtual ~Backend() = default;

    // Succeeds when the key exists; with `create`, makes the missing keys.
    virtual Error openKey(RootKey root, const KeyPath& path, bool create) = 0;
    virtual Error queryValue(RootKey root, const KeyPath& path, const QString& name, ValueInfo& info) = 0;
    // Replaces `data` with the value's bytes; a value larger than `maxSize` is
    // refused with TooLarge and `data` is left as it was.
    virtual Error readValue(RootKey root, const KeyPath& path, const QString& name, ValueType& type,
                            std::vector<std::uint8_t>& data, std::size_t maxSize) = 0;
    virtual Error writeValue(RootKey root, const KeyPath& path, const QString& name, ValueType type,
                             std::span<const std::uint8_t> data) = 0;
    virtual Error deleteValue(RootKey root, const KeyPath& path, const QString& name) = 0;
    // The value names of a key, in the case they were last written with.
    virtual Error valueNames(RootKey root, const KeyPath& path, QStringList& names) = 0;
    // Keeps the stored bytes of a value that cannot be used, exactly as they
    // are stored, beside it under a name that no reader takes for a value, so
    // that a later write of the value loses nothing; `kept` says where, for
    // the user. A copy of the same bytes kept before is reused. A store that
    // cannot keep copies refuses with Io.
    virtual Error keepCopy(RootKey root, const KeyPath& path, const QString& name, KeptCopy& kept);
    // Where the value is kept, for the user (the file store: its file);
    // empty when the store has no such place.
    virtual QString location(RootKey root, const KeyPath& path, const QString& name) const;
};

// The file store: one folder per key, one file per value, below `userRoot`
// for HKEY_CURRENT_USER and `machineRoot` for HKEY_LOCAL_MACHINE. Folders are
// created 0700, value files 0600, and every write is atomic.
std::shared_ptr<Backend> makeFileBackend(const QString& userRoot, const QString& machineRoot);

// A store that lives in this process only (tests, tools).
std::shared_ptr<Backend> makeMemoryBackend();

// Where the file store lives by default: $XDG_CONFIG_HOME/px740/registry
// (XDG_CONFIG_HOME defaults to ~/.config). The machine root is
// $PX740_MACHINE_REGISTRY when set, else the "registry" folder of the
// emulated machine ($PX740_EMULATION/registry) when emulation is on, else
// $XDG_CONFIG_HOME/px740/machine-registry.
QString defaultUserRoot();
QString defaultMachineRoot();

// The backend of this process. On first use it is made from the environment:
// PX740_REGISTRY=memory gives a memory store, anything else the file store at
// the default roots.
std::shared_ptr<Backend> currentBackend();
void setBackend(std::shared_ptr<Backend> backend);
// Forget the current backend, so the next use makes one from the environment.
void resetBackend();

// Installs a backend for the lifetime of the object and restores the previous
// one afterwards (tests).
class ScopedBackend {
public:
    explicit ScopedBackend(std::shared_ptr<Backend> backend);
    ~ScopedBackend();
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
    std::shared_ptr<Backend> previous_;
};

enum class OpenMode { Existing, Create };

// An open key. It keeps the backend it was opened on, so a later
// setBackend() does not redirect a key that is already open.
class Key {
public:
    Key() = default;

    bool isOpen() const { return backend_ != nullptr; }
    void close();

    bool valueExists(const QString& name) const;
    Error valueInfo(const QString& name, ValueInfo& info) const;

    Error readBinary(const QString& name, std::vector<std::uint8_t>& data,
                     std::size_t maxSize = kDefaultMaxValueSize) const;
    Error writeBinary(const QString& name, std::span<const std::uint8_t> data);

    Error readInteger(const QString& name, std::int32_t& value) const;
    Error writeInteger(const QString& name, std::int32_t value);

    Error deleteValue(const QString& name);
    Error valueNames(QStringList& names) const;
    // See Backend::keepCopy and Backend::location.
    Error keepCopy(const QString& name, KeptCopy& kept) const;
    QString location(const QString& name) const;

private:
    friend Error openKey(RootKey, const QString&, OpenMode, Key&);
    friend Error openKey(const std::shared_ptr<Backend>&, RootKey, const QString&, OpenMode, Key&);

    std::shared_ptr<Backend> backend_;
    RootKey root_ = 0;
    KeyPath path_;
};

// Opens `path` below `root` on the current backend (or the given one). On
// failure `key` is closed.
Error openKey(RootKey root, const QString& path, OpenMode mode, Key& key);
Error openKey(const std::shared_ptr<Backend>& backend, RootKey root, const QString& path, OpenMode mode, Key& key);

}  // namespace px::registry
