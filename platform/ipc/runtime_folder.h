#pragma once
// The per-user folder that holds the programs' message endpoints and their
// single-instance locks. Anyone who can write there can talk to Tuner and
// Sentry or block their start, so it belongs to the user alone: it is
// created with rights 0700, and a folder that is not ours, is a symbolic link
// or lets others in is either put right (when ours) or refused.

#include <QString>

namespace px::ipc {

// "$XDG_RUNTIME_DIR/px740" when the runtime folder is set, else always
// "<cache>/px740-runtime" in the user's own cache folder (see
// userCacheFolder), so that every program of the user finds the same one.
// Created on first use. Empty when no such folder can be made or trusted;
// callers then treat every endpoint as absent.
QString runtimeFolder();
// Why runtimeFolder() is empty, in English, for the user.
QString runtimeFolderProblem();

// $XDG_CACHE_HOME, else the home folder's ".cache" (the home from the
// password database when HOME is unset); empty when there is neither.
QString userCacheFolder();

// True for the names that may become a file in the runtime folder: window
// class and lock names of 1 to 64 letters, digits, '_', '-' or '.', not
// starting with a dot.
bool isValidEndpointName(const QString& name);

}  // namespace px::ipc
