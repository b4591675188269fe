#pragma once
// The per-user folder that holds the programs' message endpoints and their
// single-instance locks. Anyone who can write there can talk to Tuner and
// Sentry or block their start, so it belongs to the user alone: it is
// created with rights 0700, and a folder that is not ours, is a symbolic link
// or lets others in is either put right (when ours) or refused.

#include <QString>

namespace px::ipc {

// The variable that names another folder in place of the user's runtime
// folder: for tests and for side-by-side setups that are meant to be apart.
inline constexpr const char* kRuntimeVariable = "PX740_RUNTIME_DIR";

// One folder per user, wherever, however and whenever a program was
// started: Tuner and Sentry find each other there and keep to one instance
// each, so it must not follow what the environment of a start says
// (XDG_RUNTIME_DIR set by a desktop session and missing in a shell, HOME
// changed by sudo), nor what the system holds at that moment: the system's
// /run/user/<uid> comes with the user's first login and goes with the last
// logout, while Sentry may start before the one and run past the other.
// "<home>/.cache/px740-runtime" in the home folder of the password
// database; "$PX740_RUNTIME_DIR/px740" when that is set. Created on first
// use. Empty when no such folder can be made or trusted; callers then treat
// every endpoint as absent.
QString runtimeFolder();
// Why runtimeFolder() is empty, in English, for the user: one of the
// sentences below.
QString runtimeFolderProblem();

// The sentences a program shows (translated) of the runtime folder and of
// the locks in it; %1 is a path or a name, %2 the system's own error text.
namespace reason {
inline constexpr const char* kNotPrivate = "%1 cannot be a folder of this user's alone";
inline constexpr const char* kNoHome = "This user has no home folder for a private folder";
inline constexpr const char* kLockNotOpened = "Cannot open \"%1\": %2";
inline constexpr const char* kNotALockName = "\"%1\" cannot name a lock";
inline constexpr const char* kAll[] = {kNotPrivate, kNoHome, kLockNotOpened, kNotALockName};
}  // namespace reason

// True for the names that may become a file in the runtime folder: window
// class and lock names of 1 to 64 letters, digits, '_', '-' or '.', not
// starting with a dot.
bool isValidEndpointName(const QString& name);

}  // namespace px::ipc
