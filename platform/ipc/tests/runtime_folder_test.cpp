#include "platform/ipc/runtime_folder.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace px::ipc;

namespace {

unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Points XDG_RUNTIME_DIR at a fresh folder for one test.
class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        base_ = px::testing::makeTempDir(QStringLiteral("xdg"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base_));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }

    QByteArray saved_;
    QString base_;
};

}  // namespace

TEST_F(RuntimeFolderTest, IsCreatedForTheUserAlone) {
    const QString folder = runtimeFolder();
    EXPECT_EQ(folder, base_ + QStringLiteral("/px740"));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(runtimeFolder(), folder);  // stable across calls
}

TEST_F(RuntimeFolderTest, AnOwnFolderWithLooseRightsIsClosed) {
    QDir(base_).mkdir(QStringLiteral("px740"));
    ::chmod(QFile::encodeName(base_ + QStringLiteral("/px740")).constData(), 0777);
    EXPECT_EQ(runtimeFolder(), base_ + QStringLiteral("/px740"));
    EXPECT_EQ(modeOf(base_ + QStringLiteral("/px740")), 0700u);
}

TEST_F(RuntimeFolderTest, ALinkOrAFileInItsPlaceIsNotTrusted) {
    const QString elsewhere = px::testing::makeTempDir(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(elsewhere, base_ + QStringLiteral("/px740")));
    EXPECT_TRUE(runtimeFolder().isEmpty());

    QFile::remove(base_ + QStringLiteral("/px740"));
    QFile plain(base_ + QStringLiteral("/px740"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_TRUE(runtimeFolder().isEmpty());
}

TEST(EndpointNames, OnlyPlainNamesAreValid) {
    for (const char* name : {"TPX740CfgMain", "TPX740MonMain", "a-b_c.d"}) EXPECT_TRUE(isValidEndpointName(QString::fromLatin1(name))) << name;
    for (const char* name : {"", ".", "..", ".lock", "a/b", "../x", "a b", "\xC3\xA4"})
        EXPECT_FALSE(isValidEndpointName(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(isValidEndpointName(QString(65, QLatin1Char('x'))));
}

// Without XDG_RUNTIME_DIR every program of the user must land in the same
// folder, whatever the shared temporary folder holds at its start.
TEST(RuntimeFolderFallback, WithoutARuntimeFolderThePrivateCacheFolderServesWhateverTmpHolds) {
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    const QString tmp = px::testing::makeTempDir(QStringLiteral("tmp"));
    const QString cache = px::testing::makeTempDir(QStringLiteral("cache"));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    const QString shared = tmp + QStringLiteral("/px740-") + QString::number(::getuid());
    struct Case {
        const char* what;
        std::function<bool()> plant;
    };
    const QString elsewhere = px::testing::makeTempDir(QStringLiteral("elsewhere"));
    const Case cases[] = {
        {"nothing", [] { return true; }},
        {"a folder of the user's", [&] { return QDir().mkdir(shared) && ::chmod(QFile::encodeName(shared).constData(), 0700) == 0; }},
        {"a link to another folder", [&] { return QFile::link(elsewhere, shared); }},
        {"another user's folder",
         [&] {
             // Only root can make a folder that belongs to someone else.
             if (::getuid() != 0) return false;
             return QDir().mkdir(shared) && ::chown(QFile::encodeName(shared).constData(), 65534, 65534) == 0;
         }},
    };
    for (const char* runtime : {"", "/nonexistent-runtime-folder"}) {
        if (*runtime == 0) qunsetenv("XDG_RUNTIME_DIR");
        else qputenv("XDG_RUNTIME_DIR", runtime);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " with XDG_RUNTIME_DIR=" + runtime);
            QFile::remove(shared);
            QDir(shared).removeRecursively();
            if (!c.plant()) continue;
            const QString folder = runtimeFolder();
            EXPECT_EQ(folder, cache + QStringLiteral("/px740-runtime"));
            EXPECT_EQ(modeOf(folder), 0700u);
            EXPECT_EQ(runtimeFolder(), folder);
        }
    }
    // Nothing usable at all: the reason names the place tried.
    qunsetenv("XDG_RUNTIME_DIR");
    QDir(cache + QStringLiteral("/px740-runtime")).removeRecursively();
    ASSERT_TRUE(QFile::link(elsewhere, cache + QStringLiteral("/px740-runtime")));
    EXPECT_TRUE(runtimeFolder().isEmpty());
    EXPECT_TRUE(runtimeFolderProblem().contains(cache + QStringLiteral("/px740-runtime")));

    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("TMPDIR", savedTmp);
    qputenv("XDG_CACHE_HOME", savedCache);
}

// Started without HOME (and XDG_CACHE_HOME), the cache folder is still in the
// user's home, taken from the password database.
TEST(RuntimeFolderFallback, WithoutHomeTheHomeOfThePasswordDatabaseIsUsed) {
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qunsetenv("HOME");
    qunsetenv("XDG_CACHE_HOME");
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(userCacheFolder(), QFile::decodeName(user->pw_dir) + QStringLiteral("/.cache"));
    qputenv("HOME", "relative/home");
    EXPECT_EQ(userCacheFolder(), QFile::decodeName(user->pw_dir) + QStringLiteral("/.cache"));
    qputenv("XDG_CACHE_HOME", "/somewhere/cache");
    EXPECT_EQ(userCacheFolder(), QStringLiteral("/somewhere/cache"));
    qputenv("HOME", savedHome);
    qputenv("XDG_CACHE_HOME", savedCache);
}
