#include "platform/ipc/runtime_folder.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <utility>
#include <vector>

using namespace px::ipc;

namespace {

unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Points the programs' runtime folder at a fresh folder for one test.
class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = qgetenv(kRuntimeVariable);
        base_ = px::testing::makeTempDir(QStringLiteral("runtime"));
        qputenv(kRuntimeVariable, QFile::encodeName(base_));
    }
    void TearDown() override { qputenv(kRuntimeVariable, saved_); }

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

namespace {

// Variables to set, or to remove (a null value).
using Settings = std::vector<std::pair<const char*, const char*>>;

// Sets or removes environment variables for one scope.
class Variables {
public:
    explicit Variables(const Settings& values) {
        for (const auto& [name, value] : values) {
            saved_.emplace_back(name, qgetenv(name));
            if (value == nullptr) qunsetenv(name);
            else qputenv(name, value);
        }
    }
    ~Variables() {
        for (const auto& [name, value] : saved_) {
            if (value.isNull()) qunsetenv(name);
            else qputenv(name, value);
        }
    }

private:
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

// The folder every start of this user's programs lands in: in the home
// folder of the password database, whether the system keeps /run/user for
// the user at this moment or not.
QString theUsersFolder() {
    const passwd* user = ::getpwuid(::geteuid());
    return user == nullptr ? QString() : QFile::decodeName(user->pw_dir) + QStringLiteral("/.cache/px740-runtime");
}

}  // namespace

// One folder per user whatever the environment of a start says: a session's
// XDG_RUNTIME_DIR or none, another HOME or cache folder, another TMPDIR, or
// what the shared temporary folder holds. Two Sentries started from two
// such environments would otherwise both run and double every report.
TEST(RuntimeFolderOfTheUser, IsTheSameWhateverTheEnvironmentOfTheStart) {
    const QString expected = theUsersFolder();
    ASSERT_FALSE(expected.isEmpty());
    const QByteArray elsewhere = QFile::encodeName(px::testing::makeTempDir(QStringLiteral("elsewhere")));
    const QByteArray tmp = QFile::encodeName(px::testing::makeTempDir(QStringLiteral("tmp")));
    // What another user might keep in the shared temporary folder.
    const QString shared = QFile::decodeName(tmp) + QStringLiteral("/px740-") + QString::number(::getuid());
    ASSERT_TRUE(QFile::link(QFile::decodeName(elsewhere), shared));
    struct Case {
        const char* what;
        Settings variables;
    };
    const Case cases[] = {
        {"a session's runtime folder", {{"XDG_RUNTIME_DIR", elsewhere.constData()}}},
        {"no runtime folder", {{"XDG_RUNTIME_DIR", nullptr}}},
        {"a runtime folder that is not there", {{"XDG_RUNTIME_DIR", "/nonexistent-runtime-folder"}}},
        {"another home and cache folder", {{"XDG_RUNTIME_DIR", nullptr}, {"HOME", elsewhere.constData()}, {"XDG_CACHE_HOME", elsewhere.constData()}}},
        {"no home at all", {{"XDG_RUNTIME_DIR", nullptr}, {"HOME", nullptr}, {"XDG_CACHE_HOME", nullptr}}},
        {"a relative home", {{"HOME", "relative/home"}}},
        {"another temporary folder", {{"XDG_RUNTIME_DIR", nullptr}, {"TMPDIR", tmp.constData()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings variables = c.variables;
        variables.emplace_back(kRuntimeVariable, nullptr);
        const Variables set(variables);
        const QString folder = runtimeFolder();
        EXPECT_EQ(folder, expected);
        EXPECT_EQ(modeOf(folder), 0700u);
    }
    // Only the programs' own variable moves it (the tests' sandboxes).
    const Variables set(Settings{{kRuntimeVariable, elsewhere.constData()}});
    EXPECT_EQ(runtimeFolder(), QFile::decodeName(elsewhere) + QStringLiteral("/px740"));
}

// A chosen folder that cannot be used: the reason names the place tried.
TEST(RuntimeFolderOfTheUser, AFolderThatCannotBeUsedIsSaid) {
    const QString chosen = px::testing::makeTempDir(QStringLiteral("chosen"));
    ASSERT_TRUE(QFile::link(px::testing::makeTempDir(QStringLiteral("elsewhere")), chosen + QStringLiteral("/px740")));
    const QByteArray chosenPath = QFile::encodeName(chosen);
    const Variables set(Settings{{kRuntimeVariable, chosenPath.constData()}});
    EXPECT_TRUE(runtimeFolder().isEmpty());
    EXPECT_EQ(runtimeFolderProblem(), QString::fromLatin1(reason::kNotPrivate).arg(chosen + QStringLiteral("/px740")));
}
