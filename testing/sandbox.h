#pragma once
// Every test runs inside a sandbox of its own: a fresh temporary HOME with
// its XDG folders and runtime folder, made when the test starts and removed
// when it ends, so tests never touch the user's registry, documents or
// sockets and never see what another test stored, whether ctest runs them
// one per process or a developer runs a whole test program in any order.
// What a test program does outside its tests (a suite's set-up, such as the
// X server that a suite shares) runs in the sandbox of the process.
#include <QString>

namespace px::testing {

// The sandbox root of the running test (of the process outside a test).
QString sandboxRoot();

// A new empty folder inside the sandbox.
QString makeTempDir(const QString& prefix = QStringLiteral("t"));

// The build's program folder (bin/) and the source tree.
QString programDir();
QString sourceDir();

// Process-wide state of a part under test that a test would otherwise take
// over from the test before it (a picture cache moved to another program
// folder, a language table loaded): `reset` puts it back as a fresh process
// has it, before each test, in that test's sandbox. Returns true, for a
// variable of the part's test rig header to hold, so that every test
// program that uses the rig registers it (once: the same reset counts once).
bool resetBeforeEachTest(void (*reset)());

}  // namespace px::testing
