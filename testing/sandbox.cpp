#include "testing/sandbox.h"

#include "testing/sandbox_programs.h"

#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace px::testing {

namespace {

QString& root() {
    static QString r;
    return r;
}
std::atomic<int> counter{0};

std::vector<void (*)()>& resets() {
    static std::vector<void (*)()> r;
    return r;
}

// The folders of a fresh user under `path`, and this process's environment
// pointed at them: what the test run in it, and every program it starts,
// take for the user's own.
void enterSandbox(const QString& path) {
    for (const char* sub : {"home", "home/.config", "home/.local/share", "home/.cache", "home/Documents", "run"})
        QDir().mkpath(path + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(path + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto set = [&](const char* name, const char* sub) {
        setenv(name, QFile::encodeName(path + QLatin1Char('/') + QLatin1String(sub)).constData(), 1);
    };
    set("HOME", "home");
    set("XDG_CONFIG_HOME", "home/.config");
    set("XDG_DATA_HOME", "home/.local/share");
    set("XDG_CACHE_HOME", "home/.cache");
    set("XDG_RUNTIME_DIR", "run");
    // The programs' runtime folder does not follow XDG_RUNTIME_DIR: each
    // sandbox gets its own through the programs' own variable.
    set("PX740_RUNTIME_DIR", "run");
    set("XDG_DOCUMENTS_DIR", "home/Documents");
    // What a test before may have pointed elsewhere: the emulator, another
    // store.
    for (const char* moved : {"PX740_EMULATION", "PX740_REGISTRY", "PX740_MACHINE_REGISTRY"}) unsetenv(moved);
    root() = path;
    // The store a program uses is chosen from the environment once; the
    // next use chooses it in this sandbox.
    registry::resetBackend();
}

}  // namespace

QString sandboxRoot() { return root(); }

QString makeTempDir(const QString& prefix) {
    const QString path = root() + QStringLiteral("/%1-%2").arg(prefix).arg(counter++);
    QDir().mkpath(path);
    return path;
}

QString programDir() { return QStringLiteral(PX_TEST_PROGRAM_DIR); }
QString sourceDir() { return QStringLiteral(PX_TEST_SOURCE_DIR); }

bool resetBeforeEachTest(void (*reset)()) {
    if (std::find(resets().begin(), resets().end(), reset) == resets().end()) resets().push_back(reset);
    return true;
}

namespace {

// Gives each test a sandbox of its own below the process's: entered before
// the fixture is made, left and removed after it is gone, with whatever
// the test started and left running ended first.
class SandboxPerTest : public ::testing::EmptyTestEventListener {
public:
    explicit SandboxPerTest(QString processSandbox) : processSandbox_(std::move(processSandbox)) {}

    void OnTestStart(const ::testing::TestInfo&) override {
        testSandbox_ = processSandbox_ + QStringLiteral("/test-%1").arg(++tests_);
        enterSandbox(testSandbox_);
        for (void (*reset)() : resets()) reset();
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        // A program the test has just told to end (or a stand-in that only
        // notes its start) may still be on its way out: it is given a moment
        // to go by itself before it counts as left running.
        for (pid_t pid : sandboxPrograms({})) {
            const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
            if (waitForEnd(pid, 2000)) continue;
            std::fprintf(stderr, "ending program %d (%s), left running by %s.%s\n", static_cast<int>(pid), qPrintable(program),
                         test.test_suite_name(), test.name());
        }
        endSandboxPrograms();
        enterSandbox(processSandbox_);
        QDir(testSandbox_).removeRecursively();
    }

private:
    const QString processSandbox_;
    QString testSandbox_;
    int tests_ = 0;
};

}  // namespace

void giveEachTestASandbox(const QString& processSandbox) {
    enterSandbox(processSandbox);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SandboxPerTest(processSandbox));
}

}  // namespace px::testing
