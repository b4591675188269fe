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

// One folder per user, wherever and however a program was started: Tuner
// and Sentry find each other there and keep to one instance each, so it
// must not follow what the environment of a start says (XDG_RUNTIME_DIR set
// by a desktop session and missing in a shell, HOME changed by sudo).
// "/run/user/<uid>/px740" when the system keeps that folder for the user,
// else "<home>/.cache/px740-runtime" in the home folder of the password
// database; "$PX740_RUNTIME_DIR/px740" when that is set. Created on first
// use. Empty when no such folder can be made or trusted; callers then treat
// every endpoint as absent.
QString runtimeFolder();
// Why runtimeFolder() is empty, in English, for the user.
QString runtimeFolderProblem();

// True for the names that may become a file in the runtime folder: window
// class and lock names of 1 to 64 letters, digits, '_', '-' or '.', not
// starting with a dot.
bool isValidEndpointName(const QString& name);

}  // namespace px::ipc
