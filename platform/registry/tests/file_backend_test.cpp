// The on-disk side of the registry: where names land, who may read them, and
// what another program sees while a value is being replaced.
#include "platform/registry/file_backend.h"

#include "platform/registry/atomic_file.h"
#include "testing/pipe_release.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include <sys/stat.h>

using namespace px::registry;

namespace {

std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0xFFFF;
    return st.st_mode & 0777;
}

QStringList allEntries(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) out.append(it.next());
    return out;
}

class FileBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = px::testing::makeTempDir(QStringLiteral("fb"));
        userRoot = dir + QStringLiteral("/store/user");
        machineRoot = dir + QStringLiteral("/store/machine");
        backend = makeFileBackend(userRoot, machineRoot);
    }
    void TearDown() override { px::files::setBeforeRenameHookForTesting({}); }

    Key open(const QString& path, const std::shared_ptr<Backend>& on) {
        Key key;
        EXPECT_EQ(openKey(on, HKEY_CURRENT_USER, path, OpenMode::Create, key), Error::None);
        return key;
    }

    QString dir, userRoot, machineRoot;
    std::shared_ptr<Backend> backend;
};

TEST_F(FileBackendTest, KeysAreFoldersAndValuesArePrivateFiles) {
    Key key = open(QStringLiteral("software\\RVMouseSeriesX740"), backend);
    ASSERT_EQ(key.writeBinary(QStringLiteral("ProfileSettingGroup.pfd"), randomBytes(30964, 1)), Error::None);
    const QString keyDir = userRoot + QStringLiteral("/software.k/rvmouseseriesx740.k");
    const QString file = keyDir + QStringLiteral("/profilesettinggroup.pfd.v");
    ASSERT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(modeOf(userRoot), 0700u);
    EXPECT_EQ(modeOf(userRoot + QStringLiteral("/software.k")), 0700u);
    EXPECT_EQ(modeOf(keyDir), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    // Header, name, then the data unchanged.
    const qint64 nameBytes = QByteArray("ProfileSettingGroup.pfd").size();
    EXPECT_EQ(QFileInfo(file).size(), 16 + nameBytes + 30964);
    // A value and a sub-key of one name do not collide.
    Key sub = open(QStringLiteral("software\\RVMouseSeriesX740\\ProfileSettingGroup.pfd"), backend);
    ASSERT_EQ(sub.writeInteger(QStringLiteral("x"), 1), Error::None);
    std::vector<std::uint8_t> back;
    ASSERT_EQ(key.readBinary(QStringLiteral("ProfileSettingGroup.pfd"), back), Error::None);
    EXPECT_EQ(back, randomBytes(30964, 1));
}

TEST_F(FileBackendTest, NoNameLeavesItsKeyFolder) {
    // Value names may hold any character in the registry, key segments any
    // but "\": each must come back as itself and stay inside its key.
    const QStringList hostile = {QStringLiteral(".."),        QStringLiteral("."),
                                 QStringLiteral("../../escape"), QStringLiteral("/etc/passwd"),
                                 QStringLiteral("a/b"),       QStringLiteral("C:\\evil"),
                                 QStringLiteral("%2E%2E"),    QStringLiteral("%25"),
                                 QStringLiteral(".hidden"),   QStringLiteral("Ärger ü"),
                                 QStringLiteral("@"),         QString(),
                                 QStringLiteral("x.k"),       QStringLiteral(".px-tmp-x")};
    Key key = open(QStringLiteral("software\\target"), backend);
    const QString keyDir = userRoot + QStringLiteral("/software.k/target.k");
    for (int i = 0; i < hostile.size(); ++i)
        ASSERT_EQ(key.writeInteger(hostile[i], i), Error::None) << hostile[i].toStdString();
    for (int i = 0; i < hostile.size(); ++i) {
        std::int32_t v = -1;
        ASSERT_EQ(key.readInteger(hostile[i], v), Error::None) << hostile[i].toStdString();
        EXPECT_EQ(v, i) << "collision for " << hostile[i].toStdString();
    }
    QStringList names;
    ASSERT_EQ(key.valueNames(names), Error::None);
    EXPECT_EQ(names.size(), hostile.size());

    for (const QString& segment : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("a/../.."),
                                   QStringLiteral("/abs")}) {
        Key k;
        ASSERT_EQ(openKey(backend, HKEY_CURRENT_USER, QStringLiteral("software\\") + segment, OpenMode::Create, k),
                  Error::None)
            << segment.toStdString();
        ASSERT_EQ(k.writeInteger(QStringLiteral("v"), 1), Error::None);
    }

    // Nothing outside the store, and every value of the hostile key inside it.
    for (const QString& entry : allEntries(dir))
        EXPECT_TRUE(entry == dir + QStringLiteral("/store") || entry == userRoot || entry.startsWith(userRoot + QLatin1Char('/')))
            << entry.toStdString();
    for (const QString& entry : allEntries(keyDir)) EXPECT_EQ(QFileInfo(entry).absolutePath(), keyDir) << entry.toStdString();
}

TEST_F(FileBackendTest, TwoStoresOnOneFolderSeeWholeValues) {
    // Tuner and Sentry each hold their own backend on the same folder.
    auto other = makeFileBackend(userRoot, machineRoot);
    Key writer = open(QStringLiteral("software\\RVMouseSeriesX740"), backend);
    Key reader = open(QStringLiteral("software\\RVMouseSeriesX740"), other);
    const auto first = randomBytes(109888, 11);
    const auto second = randomBytes(109888, 12);
    ASSERT_EQ(writer.writeBinary(QStringLiteral("Profile1.pfd"), first), Error::None);
    std::vector<std::uint8_t> seen;
    ASSERT_EQ(reader.readBinary(QStringLiteral("Profile1.pfd"), seen), Error::None);
    EXPECT_EQ(seen, first);

    // A save that dies between writing and renaming leaves the old value for
    // the other program, and its leftover is no value.
    int calls = 0;
    px::files::setBeforeRenameHookForTesting([&](const QString&) { return ++calls > 1; });
    EXPECT_EQ(writer.writeBinary(QStringLiteral("Profile1.pfd"), second), Error::Io);
    ASSERT_EQ(reader.readBinary(QStringLiteral("Profile1.pfd"), seen), Error::None);
    EXPECT_EQ(seen, first);
    QStringList names;
    ASSERT_EQ(reader.valueNames(names), Error::None);
    EXPECT_EQ(names, QStringList{QStringLiteral("Profile1.pfd")});

    // The next save goes through and the other side reads it whole.
    ASSERT_EQ(writer.writeBinary(QStringLiteral("Profile1.pfd"), second), Error::None);
    ASSERT_EQ(reader.readBinary(QStringLiteral("Profile1.pfd"), seen), Error::None);
    EXPECT_EQ(seen, second);
}

TEST_F(FileBackendTest, DamagedValueFilesAreReportedNotTrusted) {
    Key key = open(QStringLiteral("k"), backend);
    ASSERT_EQ(key.writeBinary(QStringLiteral("v"), randomBytes(64, 3)), Error::None);
    const QString file = userRoot + QStringLiteral("/k.k/v.v");
    struct Damage {
        const char* what;
        QByteArray bytes;
    };
    const Damage cases[] = {
        {"empty file", QByteArray()},
        {"cut header", QByteArray("PXRV\x01\x00", 6)},
        {"foreign magic", QByteArray("ABCD\x01\0\0\0\x03\0\0\0\x01\0\0\0v", 17)},
        {"unknown type", QByteArray("PXRV\x01\0\0\0\x07\0\0\0\x01\0\0\0v", 17)},
        {"name past the end", QByteArray("PXRV\x01\0\0\0\x03\0\0\0\xFF\0\0\0v", 17)},
    };
    for (const Damage& d : cases) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(d.bytes);
        f.close();
        std::vector<std::uint8_t> data{1};
        ValueInfo info;
        EXPECT_EQ(key.readBinary(QStringLiteral("v"), data), Error::Corrupt) << d.what;
        EXPECT_EQ(key.valueInfo(QStringLiteral("v"), info), Error::Corrupt) << d.what;
        EXPECT_EQ(data, std::vector<std::uint8_t>{1}) << d.what;
    }
    // An oversized file is refused before it is read.
    ASSERT_EQ(key.writeBinary(QStringLiteral("big"), std::vector<std::uint8_t>(kDefaultMaxValueSize + 1)), Error::None);
    std::vector<std::uint8_t> data;
    EXPECT_EQ(key.readBinary(QStringLiteral("big"), data), Error::TooLarge);
}

// A damaged value's file is kept beside it as it is, once however often it
// is found, where no reader takes it for a value; a write of the value then
// leaves the copy alone.
TEST_F(FileBackendTest, ADamagedValueIsKeptBesideItOnce) {
    Key key = open(QStringLiteral("k"), backend);
    ASSERT_EQ(key.writeBinary(QStringLiteral("v"), randomBytes(64, 3)), Error::None);
    const QString file = userRoot + QStringLiteral("/k.k/v.v");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray damaged("PXRV\x09garbage", 12);
    f.write(damaged);
    f.close();

    KeptCopy kept, again;
    ASSERT_EQ(key.keepCopy(QStringLiteral("v"), kept), Error::None);
    ASSERT_EQ(key.keepCopy(QStringLiteral("v"), again), Error::None);
    const QString keptAt = kept.at;
    EXPECT_EQ(again.at, keptAt);
    EXPECT_TRUE(QFileInfo(keptAt).fileName().startsWith(QStringLiteral("v.v.damaged-"))) << keptAt.toStdString();
    EXPECT_EQ(QFileInfo(keptAt).absolutePath(), QFileInfo(file).absolutePath());
    EXPECT_EQ(key.location(QStringLiteral("V")), file) << "what the user is shown of the value";
    QFile copy(keptAt);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);
    EXPECT_EQ(QFileInfo(keptAt).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    ASSERT_EQ(key.writeBinary(QStringLiteral("v"), randomBytes(8, 4)), Error::None);
    QStringList names;
    ASSERT_EQ(key.valueNames(names), Error::None);
    EXPECT_EQ(names, QStringList{QStringLiteral("v")});
    EXPECT_TRUE(QFileInfo::exists(keptAt));
    KeptCopy none;
    EXPECT_EQ(key.keepCopy(QStringLiteral("absent"), none), Error::ValueNotFound);
}

}  // namespace

// Tuner and Sentry start together and both find the same damage: between
// them, and however their steps interleave, one copy is made.
TEST_F(FileBackendTest, TwoProgramsFindingTheSameDamageAtOnceKeepOneCopy) {
    constexpr int kPrograms = 4;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const QString name = QStringLiteral("v%1").arg(round);
        Key key = open(QStringLiteral("k"), backend);
        ASSERT_EQ(key.writeBinary(name, randomBytes(64, 5)), Error::None);
        const QString file = userRoot + QStringLiteral("/k.k/") + name + QStringLiteral(".v");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("PXRV\x09garbage", 12));
        f.close();

        std::array<KeptCopy, kPrograms> kept;
        std::array<Error, kPrograms> result{};
        std::atomic<int> ready{0};
        std::vector<std::thread> programs;
        for (int i = 0; i < kPrograms; ++i) {
            programs.emplace_back([&, i] {
                Key own;
                const auto store = makeFileBackend(userRoot, machineRoot);
                if (openKey(store, HKEY_CURRENT_USER, QStringLiteral("k"), OpenMode::Existing, own) != Error::None) return;
                // All start at one moment.
                ++ready;
                while (ready.load() < kPrograms) std::this_thread::yield();
                result[static_cast<std::size_t>(i)] = own.keepCopy(name, kept[static_cast<std::size_t>(i)]);
            });
        }
        for (std::thread& t : programs) t.join();
        const QStringList copies = QDir(userRoot + QStringLiteral("/k.k")).entryList({name + QStringLiteral(".v.damaged-*")}, QDir::Files);
        ASSERT_EQ(copies.size(), 1) << copies.join(QLatin1Char(' ')).toStdString();
        for (int i = 0; i < kPrograms; ++i) {
            EXPECT_EQ(result[static_cast<std::size_t>(i)], Error::None);
            EXPECT_EQ(QFileInfo(kept[static_cast<std::size_t>(i)].at).fileName(), copies.first());
        }
    }
}

// A pipe, a folder or a device in the place of a value's file: every read of
// the store refuses it at once (a pipe would block a plain open for ever), no
// listing takes it for a value, and it is said to be there but unreadable,
// its bytes not kept because there are none to read.
TEST_F(FileBackendTest, AValueThatIsNoRegularFileIsRefusedAtOnceByEveryRead) {
    struct Case {
        const char* what;
        std::function<bool(const QString&)> make;
    };
    const Case cases[] = {
        {"a named pipe", [](const QString& at) { return ::mkfifo(QFile::encodeName(at).constData(), 0600) == 0; }},
        {"a folder", [](const QString& at) { return QDir().mkdir(at); }},
        {"a link to a device", [](const QString& at) { return QFile::link(QStringLiteral("/dev/zero"), at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Key key = open(QStringLiteral("k"), backend);
        ASSERT_EQ(key.writeBinary(QStringLiteral("good"), randomBytes(8, 6)), Error::None);
        const QString file = userRoot + QStringLiteral("/k.k/v.v");
        QFile::remove(file);
        QDir(file).removeRecursively();
        ASSERT_TRUE(c.make(file));

        px::testing::PipeRelease release({file});
        ValueInfo info;
        std::vector<std::uint8_t> data{1};
        QStringList names;
        KeptCopy kept;
        EXPECT_EQ(key.valueInfo(QStringLiteral("v"), info), Error::Io);
        EXPECT_EQ(key.readBinary(QStringLiteral("v"), data), Error::Io);
        EXPECT_EQ(key.valueNames(names), Error::None);
        EXPECT_EQ(key.keepCopy(QStringLiteral("v"), kept), Error::Io);
        EXPECT_TRUE(release.finished()) << "a read waited on the pipe";

        EXPECT_EQ(data, std::vector<std::uint8_t>{1});
        EXPECT_EQ(names, QStringList{QStringLiteral("good")});
        EXPECT_TRUE(kept.at.isEmpty());
        EXPECT_FALSE(kept.bytesRead);
        EXPECT_TRUE(QFileInfo(file).exists() || QFileInfo(file).isSymLink()) << "left as it is";
        QFile::remove(file);
        QDir(file).removeRecursively();
    }
}
