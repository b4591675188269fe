#pragma once
// Every test process runs inside its own sandbox: a fresh temporary HOME with
// its XDG folders and runtime folder, so tests never touch the user's
// registry, documents or sockets and never see each other's.
#include <QString>

namespace px::testing {

// The sandbox root of this test process (created by the test main).
QString sandboxRoot();

// A new empty folder inside the sandbox.
QString makeTempDir(const QString& prefix = QStringLiteral("t"));

// The build's program folder (bin/) and the source tree.
QString programDir();
QString sourceDir();

}  // namespace px::testing
