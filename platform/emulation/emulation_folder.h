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
