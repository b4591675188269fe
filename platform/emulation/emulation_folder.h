#pragma once
// The folder that PX740_EMULATION names holds the emulated mouse's sockets,
// the emulated driver, the emulated machine Refit installs into and the
// machine's registry. Whoever can write there can answer for the mouse,
// take the sockets over or, through a planted link, have our programs write
// the user's files elsewhere. So every program trusts the folder only as the
// emulator does: it and everything in it belong to this user, nothing in it
// is writable by group or others, and nothing in it is a symbolic link.
// A folder that fails is not used at all: the programs then run as without
// a mouse and say why.

#include <QString>

namespace px::emulation {

// The environment variable whose value, a folder, selects the emulation.
inline constexpr const char* kVariable = "PX740_EMULATION";

// The sentences of the reasons below, in English, as a notice shows them
// beneath its text (translated there); %1 and %2 are paths and the system's
// own error texts. In kAll a sentence comes before those that would match
// it too, and one whose place holds another sentence of the list comes
// before that one, so that a reader matching them in order finds the whole.
namespace reason {
inline constexpr const char* kFolderEntry = "The emulation folder: %1";
inline constexpr const char* kInFolder = "In the emulation folder: %1";
inline constexpr const char* kNotAbsolute = "The emulation folder \"%1\" is not an absolute path";
inline constexpr const char* kCannotBeUsed = "The emulation folder %1 cannot be used: %2";
inline constexpr const char* kNotAFolder = "The emulation folder %1 is not a folder";
inline constexpr const char* kPeerUnknown = "The emulation folder: who serves %1 cannot be told: %2";
inline constexpr const char* kPeerForeign = "The emulation folder: %1 is served by a process of another user";
inline constexpr const char* kSymbolicLink = "%1 is a symbolic link";
inline constexpr const char* kOtherOwner = "%1 belongs to another user";
inline constexpr const char* kOthersWrite = "%1 can be changed by other users";
inline constexpr const char* kUnreadable = "%1 cannot be read: %2";
inline constexpr const char* kTooMany = "%1 holds too many files for an emulation folder";
inline constexpr const char* kTooDeep = "%1 is nested too deep for an emulation folder";
inline constexpr const char* kAll[] = {kPeerUnknown, kPeerForeign, kFolderEntry, kInFolder, kNotAbsolute, kCannotBeUsed, kNotAFolder,
                                       kSymbolicLink, kOtherOwner, kOthersWrite, kUnreadable, kTooMany, kTooDeep};
}  // namespace reason

// Why `folder` may not serve as this user's emulation folder, in English;
// empty when it may.
QString folderProblem(const QString& folder);

struct Selection {
    enum class State { Off, Trusted, Refused };
    State state = State::Off;
    QString folder;   // as the variable names it
    QString problem;  // why it is refused

    bool trusted() const { return state == State::Trusted; }
    bool refused() const { return state == State::Refused; }
};

// The emulation of this process's environment, checked now. A named folder
// that does not exist yet is made, for this user alone.
Selection selection();

// The folder is checked when a program starts; whoever can swap it later
// (through a parent folder others can write) could serve its sockets from a
// process of their own. So every connection to a socket of the emulation
// folder is checked too: the process at its other end must run as this
// user. Why the peer of `fd`, a connection to the socket `path`, may not
// serve; empty when it may.
QString peerProblem(int fd, const QString& path);

// Refuses the connection `fd` to `path` when its peer may not serve: the
// reason is kept (lastPeerProblem) and said once on standard error, as the
// folder's own refusal is, and false is returned. The caller then treats the
// socket as absent: no emulator, no mouse.
bool acceptPeer(int fd, const QString& path);

// The reason of the last connection refused by acceptPeer, empty when none.
QString lastPeerProblem();

}  // namespace px::emulation
