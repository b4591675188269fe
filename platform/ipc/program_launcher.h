#pragma once
// Starting the other program: Tuner starts Sentry and Sentry starts Tuner,
// each from its own program folder, with that folder as working folder, no
// arguments, and detached, so that neither waits for nor outlives the other.

#include <QString>

namespace px::ipc {

// Starts `fileName` of `folder`. The name is a plain file name: one with a
// path separator, "." or ".." is refused, so nothing outside the folder can
// be started. False when the file is missing, not executable or fails to
// start; callers that do not report the failure may ignore the result.
bool startProgram(const QString& folder, const QString& fileName);

}  // namespace px::ipc
