// Test main shared by every test executable: sets up the per-process sandbox
// (HOME, XDG folders, runtime folder), then a QApplication on the offscreen
// platform so widget, timer and socket code runs as in the programs.
#include "testing/sandbox_programs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace px::testing {
void setSandboxRoot(const QString& path);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir sandbox(QDir::tempPath() + QStringLiteral("/px740-test-XXXXXX"));
    if (!sandbox.isValid()) return 2;
    const QString root = sandbox.path();
    for (const char* sub : {"home", "home/.config", "home/.local/share", "home/.cache", "home/Documents", "run"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto set = [&](const char* name, const QString& sub) {
        setenv(name, QString(root + QLatin1Char('/') + sub).toLocal8Bit().constData(), 1);
    };
    set("HOME", QStringLiteral("home"));
    set("XDG_CONFIG_HOME", QStringLiteral("home/.config"));
    set("XDG_DATA_HOME", QStringLiteral("home/.local/share"));
    set("XDG_CACHE_HOME", QStringLiteral("home/.cache"));
    set("XDG_RUNTIME_DIR", QStringLiteral("run"));
    // The programs' runtime folder does not follow XDG_RUNTIME_DIR: each
    // test process gets its own through the programs' own variable.
    set("PX740_RUNTIME_DIR", QStringLiteral("run"));
    set("XDG_DOCUMENTS_DIR", QStringLiteral("home/Documents"));
    unsetenv("PX740_EMULATION");
    // What this process and the programs it starts carry, so that the run's
    // last test knows them as this build's tests' (leftover_programs.sh).
    setenv("PX_TEST_RUN", PX_TEST_BUILD_DIR, 1);
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    px::testing::setSandboxRoot(root);

    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // What the tests' own processes started detached (Sentry's Tuner,
    // Tuner's Sentry) ends with the test process, whatever way the test
    // ended; the run's last test fails on anything that still escapes.
    for (pid_t pid : px::testing::endSandboxPrograms())
        std::fprintf(stderr, "ended program %d, left running by the test\n", static_cast<int>(pid));
    return result;
}
