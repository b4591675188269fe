// Test main shared by every test executable: sets up the sandboxes (the
// process's, and one per test, each with its HOME, XDG folders and runtime
// folder), then a QApplication on the offscreen platform so widget, timer
// and socket code runs as in the programs.
#include "testing/sandbox_programs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace px::testing {
void giveEachTestASandbox(const QString& processSandbox);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir sandbox(QDir::tempPath() + QStringLiteral("/px740-test-XXXXXX"));
    if (!sandbox.isValid()) return 2;
    px::testing::giveEachTestASandbox(sandbox.path());
    // What this process and the programs it starts carry, so that the run's
    // last test knows them as this build's tests' (leftover_programs.sh).
    setenv("PX_TEST_RUN", PX_TEST_BUILD_DIR, 1);
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Without any locale (a login with no LANG, as `su -` gives on a machine
    // that sets none) Xlib writes and reads the old window title, WM_NAME,
    // in ASCII, and every title outside it comes out garbled. UTF-8
    // characters then, for this process and the programs it starts; the
    // language of the texts stays the one LANG would give.
    const auto unset = [](const char* name) { return getenv(name) == nullptr || *getenv(name) == '\0'; };
    if (unset("LC_ALL") && unset("LC_CTYPE") && unset("LANG")) setenv("LC_CTYPE", "C.UTF-8", 1);

    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // What a suite's own set-up started detached ends with the test process,
    // whatever way the tests ended (each test's own ends with the test); the
    // run's last test fails on anything that still escapes.
    for (pid_t pid : px::testing::endSandboxPrograms())
        std::fprintf(stderr, "ended program %d, left running by the test\n", static_cast<int>(pid));
    return result;
}
