#pragma once
// TkoProfile: one blob of bytes kept in memory and persisted whole, either in
// a file or as a binary registry value. The blob has no structure of its own:
// the owner puts a fixed-size record in with Write, takes it out with Read and
// decides when to load or save; the component never interprets the bytes.
//
// One name serves both stores: FileName is the registry value's name and the
// file's name inside FilePath.
//
// Every operation reports failure through its result only and leaves the
// blob as it was; lastError() says what went wrong. Saves are atomic (another
// program reading the same value or file sees the old or the new blob) and
// durable; a file or value that already holds the blob's bytes is left as it
// is. Loads refuse anything larger than kMaxBlobSize, except a file load
// told how many bytes to take: it reads those and ignores the rest.

#include "platform/registry/registry.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace px {

class TkoProfile {
public:
    using Stream = std::vector<std::uint8_t>;

    // Fills the blob with the owner's default record.
    using TkoProfileOnRestoreToDefault = std::function<void(Stream& AStream)>;
    // Called before an operation with bContinue already true; leaving it false
    // cancels the operation, which then reports failure.
    using TkoProfileEvent = std::function<void(Stream& AStream, bool& bContinue)>;
    // Called after an operation succeeded.
    using TkoProfileEvent2 = std::function<void(Stream& AStream)>;

    // The largest file or registry value a load accepts. The largest record
    // this system stores is 109888 bytes.
    static constexpr std::size_t kMaxBlobSize = std::size_t{1} << 20;

    TkoProfile() = default;
    TkoProfile(const TkoProfile&) = delete;
    TkoProfile& operator=(const TkoProfile&) = delete;

    // --- location ---------------------------------------------------------
    registry::RootKey RootKey() const { return rootKey_; }
    void SetRootKey(registry::RootKey root) { rootKey_ = root; }
    const QString& KeyPath() const { return keyPath_; }
    void SetKeyPath(const QString& path) { keyPath_ = path; }
    const QString& FileName() const { return fileName_; }
    void SetFileName(const QString& name) { fileName_ = name; }
    // Empty, or a folder that existed when it was set, always ending with
    // "/". Setting a folder that does not exist keeps the old value.
    const QString& FilePath() const { return filePath_; }
    void SetFilePath(const QString& path);

    // The registry store the registry operations use. Unset (the default),
    // they use the process's current backend; an owner that must work on a
    // store of its own (a data module in a test, a tool) sets one here.
    const std::shared_ptr<registry::Backend>& RegistryBackend() const { return registryBackend_; }
    void SetRegistryBackend(std::shared_ptr<registry::Backend> backend) { registryBackend_ = std::move(backend); }

    // The blob size after the last Write (loads do not change it).
    std::int64_t Size() const { return size_; }

    // --- the blob -----------------------------------------------------------
    Stream& stream() { return stream_; }
    const Stream& stream() const { return stream_; }

    // Copies `buffer` to the start of the blob, growing it when needed; a
    // longer blob keeps its bytes behind the written ones. Returns the bytes
    // written.
    int Write(std::span<const std::uint8_t> buffer);
    int Write(const void* Buffer, int Count);
    // As Write() of `count` zero bytes (a record's blank start), without a
    // buffer of them.
    int WriteZeros(std::size_t count);
    // Copies up to buffer.size() bytes from the start of the blob; a shorter
    // blob leaves the rest of the buffer untouched. Returns the bytes read.
    int Read(std::span<std::uint8_t> buffer) const;
    int Read(void* Buffer, int Count) const;

    // --- persistence --------------------------------------------------------
    // Replaces the blob with the whole file.
    bool LoadStreamFromFile(const QString& strFilewithpath);
    // Replaces the blob with the first `atMost` bytes of the file, whatever
    // its size: a record of a known size is read without reading on.
    bool LoadStreamFromFile(const QString& strFilewithpath, std::size_t atMost);
    // Writes the blob to FilePath + FileName.
    bool SaveStreamToFile();
    // Writes the blob to the given path, creating its last folder level when
    // missing (its parent must exist).
    bool SaveStreamToFile(const QString& strFileWithPath);
    // Replaces the blob with the binary value FileName of RootKey\KeyPath.
    bool LoadStreamFromRegistry();
    // Writes the blob as the binary value FileName of RootKey\KeyPath.
    bool SaveStreamToRegistry();
    // Fires OnRestoreToDefault; the component itself never resets the blob.
    void RestoreToDefault();

    // Why the last failed operation failed; empty after a success.
    const QString& lastError() const { return lastError_; }

    // True for a FileName that can name both a registry value and a file in
    // FilePath: not empty, no "/" or "\", not "." or "..", no NUL.
    static bool isSafeFileName(const QString& name);

    // --- events ---------------------------------------------------------------
    TkoProfileOnRestoreToDefault OnRestoreToDefault;
    TkoProfileEvent OnBeforeSaveToRegistry;
    TkoProfileEvent OnBeforeSaveToFile;
    TkoProfileEvent OnBeforeLoadFromRegistry;
    TkoProfileEvent OnBeforeLoadFromFile;
    TkoProfileEvent2 OnAfterSaveToRegistry;
    TkoProfileEvent2 OnAfterSaveToFile;
    TkoProfileEvent2 OnAfterLoadFromRegistry;
    TkoProfileEvent2 OnAfterLoadFromFile;

private:
    bool askToContinue(const TkoProfileEvent& event);
    bool fail(const QString& why);
    bool succeed();
    bool registryLocationOk();
    bool writeFile(const QString& path);
    bool loadFile(const QString& path, std::optional<std::size_t> atMost);
    registry::Error openRegistryKey(registry::Key& key) const;

    Stream stream_;
    registry::RootKey rootKey_ = 0;
    QString keyPath_;
    QString fileName_;
    QString filePath_;
    std::shared_ptr<registry::Backend> registryBackend_;
    std::int64_t size_ = 0;
    QString lastError_;
};

}  // namespace px
