#include "testing/sandbox.h"

#include <QDir>
#include <QTemporaryDir>

#include <atomic>

namespace px::testing {

namespace {
QString& root() {
    static QString r;
    return r;
}
std::atomic<int> counter{0};
}  // namespace

void setSandboxRoot(const QString& path) { root() = path; }

QString sandboxRoot() { return root(); }

QString makeTempDir(const QString& prefix) {
    const QString path = root() + QStringLiteral("/%1-%2").arg(prefix).arg(counter++);
    QDir().mkpath(path);
    return path;
}

QString programDir() { return QStringLiteral(PX_TEST_PROGRAM_DIR); }
QString sourceDir() { return QStringLiteral(PX_TEST_SOURCE_DIR); }

}  // namespace px::testing
