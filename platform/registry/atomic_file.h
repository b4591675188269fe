#pragma once
// Whole-file reads and writes for everything this system stores: registry
// values, profile blobs, macro files. Another program (Tuner or Sentry) may
// read a file at any moment, and a crash or a full disk may strike in the
// middle of a save, so a write goes to a temporary file in the same folder,
// is flushed to disk and only then renamed over the target. Readers see the
// old content or the new one, never a mix, and a failed save leaves the old
// content in place.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace px::files {

struct FileStatus {
    enum class Code {
        Ok,
        NotFound,           // the file (or the folder of a new file) does not exist
        NotAFile,           // a folder, device or pipe where a regular file was expected
        TooLarge,           // larger than the caller's limit; nothing was read
        Interrupted,        // the write stopped before the rename (test seam)
        LinkOfAnotherUser,  // the way to the file leads through a link of another user: nothing written
        Failed,             // the system refused: permissions, full disk, ...
    };
    Code code = Code::Ok;
    int sysError = 0;  // errno of the failing call, 0 when none
    QString message;   // what failed and why, in English

    bool ok() const { return code == Code::Ok; }
};

// Replaces `path` with `data`. A new file gets `newFileMode`; a file that is
// replaced keeps its permission bits. The folder must exist. Symbolic links
// on the way, the file's own included, are followed only where this user or
// root owns them; a link of anyone else is refused (LinkOfAnotherUser) and
// nothing is written. A file kept behind a link of this user's stays a link:
// its final target is replaced. Temporary files
// that earlier writes left in the folder when they were killed before their
// rename (their process is gone, or they are a minute old) are removed first.
FileStatus writeFileAtomically(const QString& path, std::span<const std::uint8_t> data, unsigned newFileMode = 0600);

// The first link of another user that a write of `path` would meet on its
// way (and refuse), empty when there is none: what to tell the user when a
// save was refused.
QString linkOfAnotherUserOnTheWay(const QString& path);

// Reads the whole regular file `path` into `out`. A file larger than
// `maxSize` is refused without reading it. On failure `out` is unchanged.
FileStatus readWholeFile(const QString& path, std::vector<std::uint8_t>& out, std::size_t maxSize);

// Reads the first `atMost` bytes of the regular file `path` into `out` (the
// whole file when it is shorter); the rest of a longer file is not read,
// whatever its size. `fileSize`, when given, gets the file's whole size. On
// failure `out` is unchanged.
FileStatus readFileStart(const QString& path, std::vector<std::uint8_t>& out, std::size_t atMost,
                         std::uint64_t* fileSize = nullptr);

// Where keepCopyBeside kept a file's bytes.
struct KeptCopy {
    QString path;             // the copy; empty when none was made or found
    FileStatus status;        // why not, when not
    bool bytesRead = false;   // not kept although the file was read: the copy could not be written
};

// Keeps the bytes of the regular file `path` (up to `maxSize` of them) beside
// it as "<path>.damaged-<UTC time>", exactly as they are: a copy of the same
// bytes kept there before is taken instead. Whoever keeps copies in one
// folder does so in turn, so that two programs finding the same damage at
// once make one copy between them.
KeptCopy keepCopyBeside(const QString& path, std::size_t maxSize);
// The largest file whose bytes are kept beside it when it is found damaged.
inline constexpr std::size_t kMaxKeptCopy = std::size_t{64} << 20;

// Creates one folder level with `mode` (its parent must exist). A folder that
// already exists is success.
FileStatus makeDirectory(const QString& path, unsigned mode = 0700);

// Creates the folder and every missing parent with `mode`.
FileStatus makeDirectories(const QString& path, unsigned mode = 0700);

// Test seam: called after the temporary file is complete and synced, right
// before the rename. Returning false abandons the write there, as a crash
// would: the temporary file stays behind and the target is untouched.
// An empty function removes the hook.
void setBeforeRenameHookForTesting(std::function<bool(const QString& targetPath)> hook);

// True for the names of the temporary files a write uses, so that folder
// listings can skip what an interrupted write left behind.
bool isTemporaryName(const QString& fileName);

}  // namespace px::files
