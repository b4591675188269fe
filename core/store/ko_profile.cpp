/*
 * Keeps one byte blob in memory and moves it whole between memory, a file and a registry value.
 * Write, WriteZeros and Read copy at the blob's start. The load and save methods consult the
 * matching before-event, which may cancel, check the location, do the store work through the
 * atomic-file or registry helpers, then run the after-event. Each ends through fail, which records
 * lastError_ and returns false, or succeed, which clears it. A load assigns stream_ only once its
 * read has succeeded, so a failed load leaves the old blob in place. FilePath plus FileName name
 * the file; FileName alone names the value under RootKey and KeyPath.
 */
#include "core/store/ko_profile.h"

#include "platform/registry/atomic_file.h"

#include <QFileInfo>

#include <algorithm>

namespace px {

namespace {
// The character every non-empty FilePath ends with, so SaveStreamToFile can join FilePath and
// FileName with a plain +.
constexpr QChar kSeparator = QLatin1Char('/');
}

// Rejects any name that could reach outside its folder or key: "." and "..", any "/" or "\", and
// an embedded NUL. For example "a/b" fails and "Profile1.pfd" passes. The same check guards
// registry value names.
bool TkoProfile::isSafeFileName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

void TkoProfile::SetFilePath(const QString& path) {
    // An unchanged path returns at once, before the folder is checked on disk.
    if (path == filePath_) return;
    // Only a folder that exists now is taken; anything else keeps the old
    // value without a word, and a later save without a path then fails.
    if (path.isEmpty() || !QFileInfo(path).isDir()) return;
    // Example: "/data/p" becomes "/data/p/", while "/data/p/" is kept as given, so the separator
    // is never added twice.
    filePath_ = path.endsWith(kSeparator) ? path : path + kSeparator;
}

int TkoProfile::Write(std::span<const std::uint8_t> buffer) {
    // The blob only grows here. Writing 4 bytes into a 10-byte blob leaves bytes 4 to 9 as they
    // were.
    if (buffer.size() > stream_.size()) stream_.resize(buffer.size());
    std::copy(buffer.begin(), buffer.end(), stream_.begin());
    // size_ follows the whole blob, not the bytes written, so in that example Size() stays 10
    // while the call returns 4.
    size_ = static_cast<std::int64_t>(stream_.size());
    return static_cast<int>(buffer.size());
}

int TkoProfile::Write(const void* Buffer, int Count) {
    // A null buffer or a count of zero or less still goes through the span overload with nothing
    // to copy. That leaves the bytes alone, refreshes size_ from the blob and returns 0.
    if (!Buffer || Count <= 0) return Write(std::span<const std::uint8_t>{});
    return Write(std::span(static_cast<const std::uint8_t*>(Buffer), static_cast<std::size_t>(Count)));
}

int TkoProfile::WriteZeros(std::size_t count) {
    // Growing zero-fills the new bytes; only the kept ones are cleared.
    std::fill_n(stream_.begin(), std::min(count, stream_.size()), std::uint8_t{0});
    if (count > stream_.size()) stream_.resize(count);
    size_ = static_cast<std::int64_t>(stream_.size());
    // Returns the requested count in both cases, whether or not the blob grew.
    return static_cast<int>(count);
}

int TkoProfile::Read(std::span<std::uint8_t> buffer) const {
    // Copies the smaller of buffer and blob. A 6-byte buffer over a 4-byte blob gets 4 bytes and
    // keeps its last 2.
    const std::size_t n = std::min(buffer.size(), stream_.size());
    std::copy_n(stream_.begin(), n, buffer.begin());
    return static_cast<int>(n);
}

int TkoProfile::Read(void* Buffer, int Count) const {
    // A null buffer or a non-positive count reads nothing and returns 0.
    if (!Buffer || Count <= 0) return 0;
    return Read(std::span(static_cast<std::uint8_t*>(Buffer), static_cast<std::size_t>(Count)));
}

bool TkoProfile::askToContinue(const TkoProfileEvent& event) {
    // An unset handler means go on. A set one gets the live blob, and may change it before the
    // operation proceeds.
    if (!event) return true;
    // Starts true, so a handler that never touches the flag lets the operation run.
    bool bContinue = true;
    event(stream_, bContinue);
    return bContinue;
}

bool TkoProfile::fail(const QString& why) {
    // Every failure inside this class returns through here, so lastError_ names the reason for the
    // latest failure.
    lastError_ = why;
    return false;
}

bool TkoProfile::succeed() {
    // Clears the message so lastError() is empty after a successful load or save.
    lastError_.clear();
    return true;
}

// Passes no limit, so the whole file is read with kMaxBlobSize as the ceiling.
bool TkoProfile::LoadStreamFromFile(const QString& strFilewithpath) { return loadFile(strFilewithpath, std::nullopt); }

// The caller's limit is clamped in loadFile. For example, atMost 2'000'000 reads at most the first
// 1048576 bytes (kMaxBlobSize).
bool TkoProfile::LoadStreamFromFile(const QString& strFilewithpath, std::size_t atMost) { return loadFile(strFilewithpath, atMost); }

bool TkoProfile::loadFile(const QString& strFilewithpath, std::optional<std::size_t> atMost) {
    // The file is checked before the before-event, so a missing file fails without the handler
    // being asked.
    if (!QFileInfo(strFilewithpath).isFile()) return fail(QStringLiteral("File not found: \"%1\"").arg(strFilewithpath));
    if (!askToContinue(OnBeforeLoadFromFile)) return fail(QStringLiteral("Load cancelled"));
    // The handler may have moved or removed the file.
    if (!QFileInfo(strFilewithpath).isFile()) return fail(QStringLiteral("File not found: \"%1\"").arg(strFilewithpath));
    // Reads into a local so any failure leaves stream_ untouched; the move happens only after the
    // status is ok.
    Stream loaded;
    // With a limit, readFileStart takes up to min(atMost, kMaxBlobSize) leading bytes whatever the
    // file's length. Without one, readWholeFile gets kMaxBlobSize as its ceiling.
    const files::FileStatus status = atMost ? files::readFileStart(strFilewithpath, loaded, std::min(*atMost, kMaxBlobSize))
                                            : files::readWholeFile(strFilewithpath, loaded, kMaxBlobSize);
    if (!status.ok()) return fail(status.message);
    stream_ = std::move(loaded);
    if (OnAfterLoadFromFile) OnAfterLoadFromFile(stream_);
    return succeed();
}

bool TkoProfile::writeFile(const QString& path) {
    // A file that already holds these bytes is not written again: a save
    // costs two flushes to disk, and Apply saves every profile.
    Stream stored;
    // The read is capped at the blob's size, and only a successful read equal to the blob skips
    // the write. Any read error falls through to the write.
    if (files::readWholeFile(path, stored, stream_.size()).ok() && stored == stream_) return true;
    // Written through writeFileAtomically with mode 0600. Success returns true without calling
    // succeed; the public save methods call it after the after-event.
    const files::FileStatus status = files::writeFileAtomically(path, stream_, 0600);
    if (!status.ok()) return fail(status.message);
    return true;
}

bool TkoProfile::SaveStreamToFile() {
    // Order: before-event, folder set, name usable, write, after-event. A cancelled save fails
    // even when no folder is set.
    if (!askToContinue(OnBeforeSaveToFile)) return fail(QStringLiteral("Save cancelled"));
    if (filePath_.isEmpty()) return fail(QStringLiteral("No folder set for the file"));
    if (!isSafeFileName(fileName_)) return fail(QStringLiteral("Unusable file name: \"%1\"").arg(fileName_));
    // writeFile has already set lastError_ on failure, so its false is passed up unchanged.
    if (!writeFile(filePath_ + fileName_)) return false;
    if (OnAfterSaveToFile) OnAfterSaveToFile(stream_);
    return succeed();
}

bool TkoProfile::SaveStreamToFile(const QString& strFileWithPath) {
    // The path names the file directly, so FilePath and FileName are neither read nor changed
    // here.
    const QFileInfo target(strFileWithPath);
    // A path ending in a separator has an empty fileName and fails before anything on disk is
    // touched.
    if (target.fileName().isEmpty()) return fail(QStringLiteral("No file name in \"%1\"").arg(strFileWithPath));
    // One missing folder level is created; a deeper missing path is an error.
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        // The folder is made with mode 0700, and this happens before the before-event is asked.
        const files::FileStatus made = files::makeDirectory(folder, 0700);
        if (!made.ok()) return fail(made.message);
    }
    if (!askToContinue(OnBeforeSaveToFile)) return fail(QStringLiteral("Save cancelled"));
    if (!writeFile(strFileWithPath)) return false;
    if (OnAfterSaveToFile) OnAfterSaveToFile(stream_);
    return succeed();
}

bool TkoProfile::registryLocationOk() {
    // Checks root, then key path, then value name, and the first failing check sets the message. A
    // root of 16, for example, is reported as "Unsupported registry root 0x10".
    if (!registry::isSupportedRoot(rootKey_)) return fail(QStringLiteral("Unsupported registry root 0x%1").arg(rootKey_, 0, 16));
    if (keyPath_.isEmpty()) return fail(QStringLiteral("No registry key set"));
    if (!isSafeFileName(fileName_)) return fail(QStringLiteral("Unusable value name: \"%1\"").arg(fileName_));
    return true;
}

registry::Error TkoProfile::openRegistryKey(registry::Key& key) const {
    // A backend set on this profile takes precedence; otherwise openKey uses the process's current
    // one. Both calls open in Create mode, for loads as well as saves.
    if (registryBackend_) return registry::openKey(registryBackend_, rootKey_, keyPath_, registry::OpenMode::Create, key);
    return registry::openKey(rootKey_, keyPath_, registry::OpenMode::Create, key);
}

bool TkoProfile::LoadStreamFromRegistry() {
    // Unlike the file load, the before-event runs before the location is checked.
    if (!askToContinue(OnBeforeLoadFromRegistry)) return fail(QStringLiteral("Load cancelled"));
    if (!registryLocationOk()) return false;
    registry::Key key;
    if (const auto e = openRegistryKey(key); e != registry::Error::None)
        return fail(QStringLiteral("Cannot open registry key \"%1\": %2").arg(keyPath_, QLatin1String(registry::errorText(e))));
    Stream loaded;
    // kMaxBlobSize bounds the value read, and any error from readBinary leaves the blob as it was.
    const auto e = key.readBinary(fileName_, loaded, kMaxBlobSize);
    if (e != registry::Error::None)
        return fail(QStringLiteral("Cannot load registry value \"%1\": %2").arg(fileName_, QLatin1String(registry::errorText(e))));
    stream_ = std::move(loaded);
    if (OnAfterLoadFromRegistry) OnAfterLoadFromRegistry(stream_);
    return succeed();
}

bool TkoProfile::SaveStreamToRegistry() {
    if (!askToContinue(OnBeforeSaveToRegistry)) return fail(QStringLiteral("Save cancelled"));
    if (!registryLocationOk()) return false;
    registry::Key key;
    if (const auto e = openRegistryKey(key); e != registry::Error::None)
        return fail(QStringLiteral("Cannot open registry key \"%1\": %2").arg(keyPath_, QLatin1String(registry::errorText(e))));
    // A value that already holds these bytes is not written again.
    Stream stored;
    // The read is capped at the blob's size, and any error reading it counts as changed, so the
    // value is then written.
    const bool unchanged = key.readBinary(fileName_, stored, stream_.size()) == registry::Error::None && stored == stream_;
    // When unchanged, the error is None and writeBinary is skipped; otherwise writeBinary's result
    // decides the outcome.
    if (const auto e = unchanged ? registry::Error::None : key.writeBinary(fileName_, stream_); e != registry::Error::None)
        return fail(QStringLiteral("Cannot save registry value \"%1\": %2").arg(fileName_, QLatin1String(registry::errorText(e))));
    if (OnAfterSaveToRegistry) OnAfterSaveToRegistry(stream_);
    return succeed();
}

void TkoProfile::RestoreToDefault() {
    // Only forwards to OnRestoreToDefault. Without a handler nothing changes and lastError_ is
    // left as it is.
    if (OnRestoreToDefault) OnRestoreToDefault(stream_);
}

}  // namespace px
