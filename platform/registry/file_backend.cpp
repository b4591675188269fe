/*
 * Stores registry-style keys and values on disk, one folder per key and one file per value, under
 * a user root and a machine root chosen by `RootKey`. `keyFolder` and `valueFile` turn a key path
 * and value name into a file path through `encodeName`; an empty result means the name cannot be
 * stored and becomes `InvalidName`. Each value file starts with a 16-byte header and the value's
 * name, followed by its data. Every write goes through `files::writeFileAtomically`, and every
 * read through the `files` read functions. Their `FileStatus` codes are mapped to registry
 * `Error`s, with `NotFound` split into `ValueNotFound` or `KeyNotFound` by whether the key folder
 * exists.
 */
#include "platform/registry/file_backend.h"

#include "platform/registry/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace px::registry {

namespace {

// The header is the four bytes "PXRV", then the version, the type and the name's UTF-8 length,
// each a little-endian u32; the name and then the data follow it.
constexpr std::size_t kHeaderSize = 16;
constexpr std::uint32_t kVersion = 1;
// An encoded name must leave room for its suffix inside the 255 bytes of a
// file name.
constexpr qsizetype kMaxEncodedLength = 240;
// UTF-8 of the longest allowed name (255 UTF-16 units, at most 3 bytes each).
constexpr std::size_t kMaxNameBytes = 255 * 3;

// The suffixes keep a key folder and a value file of the same name apart inside one folder.
const QString kKeySuffix = QStringLiteral(".k");
const QString kValueSuffix = QStringLiteral(".v");

void putU32(QByteArray& out, std::uint32_t v) {
    // Writes little-endian: 0x01020304 appends the bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads 4 bytes at `p`; `parseHeader` checks that 16 bytes are present before calling this.
std::uint32_t getU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Header {
    ValueType type = ValueType::Binary;
    // The data begins at kHeaderSize + nameBytes.
    std::size_t nameBytes = 0;
    QString name;
};

// Checks the header at the start of `bytes` (`size` bytes available).
bool parseHeader(const std::uint8_t* bytes, std::size_t size, Header& header) {
    if (size < kHeaderSize || bytes[0] != 'P' || bytes[1] != 'X' || bytes[2] != 'R' || bytes[3] != 'V') return false;
    // Any other version, type or magic makes callers report `Corrupt`.
    if (getU32(bytes + 4) != kVersion) return false;
    const std::uint32_t type = getU32(bytes + 8);
    if (type != static_cast<std::uint32_t>(ValueType::Binary) && type != static_cast<std::uint32_t>(ValueType::Integer))
        return false;
    const std::uint32_t nameBytes = getU32(bytes + 12);
    // Keeps the name inside the bytes at hand. Reads of the start take at most 16 + 765 bytes, so
    // any header that passes this check has its whole name in them.
    if (nameBytes > kMaxNameBytes || kHeaderSize + nameBytes > size) return false;
    header.type = static_cast<ValueType>(type);
    header.nameBytes = nameBytes;
    header.name = QString::fromUtf8(reinterpret_cast<const char*>(bytes + kHeaderSize), static_cast<qsizetype>(nameBytes));
    return true;
}

bool isDir(const QString& path) { return QFileInfo(path).isDir(); }

}  // namespace

std::shared_ptr<Backend> makeFileBackend(const QString& userRoot, const QString& machineRoot) {
    return std::make_shared<FileBackend>(userRoot, machineRoot);
}

FileBackend::FileBackend(QString userRoot, QString machineRoot)
    : userRoot_(std::move(userRoot)), machineRoot_(std::move(machineRoot)) {}

// Case-folds the name, then keeps a-z, 0-9, '_', '-' and non-leading '.' and writes every other
// UTF-8 byte as %XX. For example, "Run Once" becomes "run%20once". Names that differ only in case
// therefore share one file.
QString FileBackend::encodeName(const QString& name) {
    // '@' is never plain, so no non-empty name can encode to "@".
    if (name.isEmpty()) return QStringLiteral("@");
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = name.toCaseFolded().toUtf8();
    QString out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // A leading '.' is escaped, so an encoded name is never ".", "..", hidden, or starting
        // with the temporary-file prefix.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || (c == '.' && i > 0);
        if (plain) {
            out += QLatin1Char(static_cast<char>(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xF]);
        }
    }
    // An empty result marks the name as too long. The 240-character limit leaves room for the
    // suffix.
    if (out.size() > kMaxEncodedLength) return {};
    return out;
}

QString FileBackend::keyFolder(RootKey root, const KeyPath& path) const {
    QString folder;
    if (root == HKEY_CURRENT_USER)
        folder = userRoot_;
    else if (root == HKEY_LOCAL_MACHINE)
        folder = machineRoot_;
    else
        return {};
    // An empty folder path stands for an unsupported root, an unset root or an unencodable
    // segment.
    if (folder.isEmpty()) return {};
    for (const QString& segment : path.segments) {
        const QString encoded = encodeName(segment);
        if (encoded.isEmpty()) return {};
        folder += QLatin1Char('/') + encoded + kKeySuffix;
    }
    return folder;
}

QString FileBackend::valueFile(RootKey root, const KeyPath& path, const QString& name) const {
    const QString folder = keyFolder(root, path);
    const QString encoded = encodeName(name);
    if (folder.isEmpty() || encoded.isEmpty()) return {};
    return folder + QLatin1Char('/') + encoded + kValueSuffix;
}

Error FileBackend::openKey(RootKey root, const KeyPath& path, bool create) {
    if (!isSupportedRoot(root)) return Error::InvalidRoot;
    const QString folder = keyFolder(root, path);
    if (folder.isEmpty()) return Error::InvalidName;
    if (isDir(folder)) return Error::None;
    if (!create) return Error::KeyNotFound;
    // The root and every key folder are private to the user.
    const QString base = root == HKEY_CURRENT_USER ? userRoot_ : machineRoot_;
    if (!files::makeDirectories(base, 0700).ok()) return Error::Io;
    QString current = base;
    for (const QString& segment : path.segments) {
        // `encodeName` cannot fail here: `keyFolder` already encoded these same segments
        // successfully.
        current += QLatin1Char('/') + encodeName(segment) + kKeySuffix;
        if (!files::makeDirectory(current, 0700).ok()) return Error::Io;
    }
    return Error::None;
}

Error FileBackend::queryValue(RootKey root, const KeyPath& path, const QString& name, ValueInfo& info) {
    if (!isSupportedRoot(root)) return Error::InvalidRoot;
    const QString file = valueFile(root, path, name);
    if (file.isEmpty()) return Error::InvalidName;
    std::vector<std::uint8_t> head;
    std::uint64_t size = 0;
    const files::FileStatus status = files::readFileStart(file, head, kHeaderSize + kMaxNameBytes, &size);
    // A missing file means a missing value only when the key folder exists.
    if (status.code == files::FileStatus::Code::NotFound)
        return isDir(keyFolder(root, path)) ? Error::ValueNotFound : Error::KeyNotFound;
    // A folder, a pipe or a device where the value's file should be is there
    // but cannot be read.
    if (!status.ok()) return Error::Io;
    Header header;
    if (!parseHeader(head.data(), head.size(), header)) return Error::Corrupt;
    info.type = header.type;
    // The file may have grown between its size and its read.
    info.size = std::max<std::uint64_t>(size, head.size()) - kHeaderSize - header.nameBytes;
    return Error::None;
}

Error FileBackend::readValue(RootKey root, const KeyPath& path, const QString& name, ValueType& type,
                             std::vector<std::uint8_t>& data, std::size_t maxSize) {
    if (!isSupportedRoot(root)) return Error::InvalidRoot;
    const QString file = valueFile(root, path, name);
    if (file.isEmpty()) return Error::InvalidName;
    const std::size_t overhead = kHeaderSize + kMaxNameBytes;
    // The limit saturates instead of wrapping. For example, maxSize 100 allows files of up to 881
    // bytes to be read, whatever the name's length.
    const std::size_t limit = maxSize > SIZE_MAX - overhead ? SIZE_MAX : maxSize + overhead;
    std::vector<std::uint8_t> bytes;
    const files::FileStatus status = files::readWholeFile(file, bytes, limit);
    switch (status.code) {
        case files::FileStatus::Code::Ok: break;
        case files::FileStatus::Code::NotFound:
            return isDir(keyFolder(root, path)) ? Error::ValueNotFound : Error::KeyNotFound;
        case files::FileStatus::Code::TooLarge: return Error::TooLarge;
        default: return Error::Io;
    }
    Header header;
    if (!parseHeader(bytes.data(), bytes.size(), header)) return Error::Corrupt;
    const std::size_t offset = kHeaderSize + header.nameBytes;
    // Applies the exact limit on the data alone. For example, a 10-byte name, maxSize 100 and a
    // 127-byte file leave 101 data bytes, which is `TooLarge`.
    if (bytes.size() - offset > maxSize) return Error::TooLarge;
    type = header.type;
    data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
    return Error::None;
}

Error FileBackend::writeValue(RootKey root, const KeyPath& path, const QString& name, ValueType type,
                              std::span<const std::uint8_t> data) {
    if (!isSupportedRoot(root)) return Error::InvalidRoot;
    const QString file = valueFile(root, path, name);
    if (file.isEmpty()) return Error::InvalidName;
    // Writing a value never creates its key; `openKey` with `create` must have done so.
    if (!isDir(keyFolder(root, path))) return Error::KeyNotFound;
    const QByteArray utf8Name = name.toUtf8();
    QByteArray image;
    image.reserve(static_cast<qsizetype>(kHeaderSize + utf8Name.size() + data.size()));
    image.append("PXRV", 4);
    putU32(image, kVersion);
    putU32(image, static_cast<std::uint32_t>(type));
    putU32(image, static_cast<std::uint32_t>(utf8Name.size()));
    image.append(utf8Name);
    image.append(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(image.constData()), static_cast<std::size_t>(image.size()));
    const files::FileStatus status = files::writeFileAtomically(file, bytes, 0600);
    if (status.ok()) return Error::None;
    // A `NotFound` status here means the key folder is gone.
    return status.code == files::FileStatus::Code::NotFound ? Error::KeyNotFound : Error::Io;
}

Error FileBackend::deleteValue(RootKey root, const KeyPath& path, const QString& name) {
    if (!isSupportedRoot(root)) return Error::InvalidRoot;
    const QString file = valueFile(root, path, name);
    if (file.isEmpty()) return Error::InvalidName;
    if (::unlink(QFile::encodeName(file).constData()) == 0) return Error::None;
    if (errno != ENOENT) return Error::Io;
    return isDir(keyFolder(root, path)) ? Error::ValueNotFound : Error::KeyNotFound;
}

Error FileBackend::valueNames(RootKey root, const KeyPath& path, QStringList& names) {
    if (!isSupportedRoot(root)) return Error::InvalidRoot;
    const QString folder = keyFolder(root, path);
    if (folder.isEmpty()) return Error::InvalidName;
    if (!isDir(folder)) return Error::KeyNotFound;
    QStringList result;
    // Names are taken from the headers, because file names are case-folded and escaped. Files that
    // cannot be read or parsed are left out without failing the listing.
    const QStringList entries = QDir(folder).entryList({QStringLiteral("*") + kValueSuffix}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& entry : entries) {
        if (files::isTemporaryName(entry)) continue;
        std::vector<std::uint8_t> head;
        if (!files::readFileStart(folder + QLatin1Char('/') + entry, head, kHeaderSize + kMaxNameBytes).ok()) continue;
        Header header;
        if (parseHeader(head.data(), head.size(), header)) result.append(header.name);
    }
    names = std::move(result);
    return Error::None;
}

Error FileBackend::keepCopy(RootKey root, const KeyPath& path, const QString& name, KeptCopy& kept) {
    if (!isSupportedRoot(root)) return Error::InvalidRoot;
    const QString file = valueFile(root, path, name);
    if (file.isEmpty()) return Error::InvalidName;
    // No value of this system comes near this; a larger file is not copied.
    const files::KeptCopy copy = files::keepCopyBeside(file, files::kMaxKeptCopy);
    kept.at = copy.path;
    kept.bytesRead = copy.bytesRead;
    switch (copy.status.code) {
        case files::FileStatus::Code::Ok: return Error::None;
        case files::FileStatus::Code::NotFound:
            // The bytes were read, so this `NotFound` comes from writing the copy, not from a
            // missing value.
            if (copy.bytesRead) return Error::Io;
            return isDir(keyFolder(root, path)) ? Error::ValueNotFound : Error::KeyNotFound;
        case files::FileStatus::Code::TooLarge: return Error::TooLarge;
        default: return Error::Io;
    }
}

// Returns an empty string for names or roots that cannot be stored.
QString FileBackend::location(RootKey root, const KeyPath& path, const QString& name) const {
    return valueFile(root, path, name);
}

}  // namespace px::registry
