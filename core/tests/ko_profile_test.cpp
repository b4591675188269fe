/*
 * Tests TkoProfile, a byte blob that Write grows and overwrites and Read copies out, and that is
 * saved to and loaded from files and a registry-like store. The fixture makes the process use a
 * file-backed store in a fresh temporary folder for each test and clears the rename hook before
 * releasing it. The tests cover the size rules of Write and Read, which folders, paths and store
 * locations are taken, the before and after handlers and how a before handler cancels, the size
 * limit, a save interrupted before its rename, a profile's own store, RestoreToDefault and
 * WriteZeros. Others save through symbolic links, both owned ones and links given to another user,
 * which the root-only test expects to be refused.
 */
#include "core/store/ko_profile.h"

#include "platform/registry/atomic_file.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <random>

#include <unistd.h>

using px::TkoProfile;
namespace reg = px::registry;

namespace {

// Every store value in these tests lives under this key path.
const QString kKey = QStringLiteral("software\\RVMouseSeriesX740");

// The same size and seed always give the same bytes, so a test rebuilds expected content by
// calling again instead of keeping a copy.
std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

// An open failure gives an empty vector, which reads the same as an empty file.
std::vector<std::uint8_t> fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return {b.begin(), b.end()};
}

// ASSERT in a void helper returns from the helper only; the calling test goes on.
void writeRaw(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

class KoProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own folders, so files from one never meet another.
        dir = px::testing::makeTempDir(QStringLiteral("prof"));
        const QString store = px::testing::makeTempDir(QStringLiteral("registry"));
        userRoot = store + QStringLiteral("/user");
        machineRoot = store + QStringLiteral("/machine");
        // User and machine roots sit under one store folder; ScopedBackend makes this file backend
        // the one store calls use while `scoped` lives.
        scoped = std::make_unique<reg::ScopedBackend>(reg::makeFileBackend(userRoot, machineRoot));
    }
    void TearDown() override {
        // Cleared before the backend goes, so a test that failed with the hook set cannot leak it
        // into the next.
        px::files::setBeforeRenameHookForTesting({});
        scoped.reset();
    }

    void bindToRegistry(TkoProfile& p, const QString& name) {
        p.SetRootKey(reg::HKEY_CURRENT_USER);
        p.SetKeyPath(kKey);
        p.SetFileName(name);
    }

    std::vector<std::uint8_t> registryValue(const QString& name, reg::Error* error = nullptr) {
        reg::Key key;
        std::vector<std::uint8_t> data;
        // Opens the key only if it exists, so reading never creates it.
        reg::Error e = reg::openKey(reg::HKEY_CURRENT_USER, kKey, reg::OpenMode::Existing, key);
        // 1 << 24 caps the read at 16 MiB.
        if (e == reg::Error::None) e = key.readBinary(name, data, std::size_t{1} << 24);
        // Data stays empty whenever the key or the value is missing; the error tells those apart
        // from an empty value.
        if (error) *error = e;
        return data;
    }

    QString dir, userRoot, machineRoot;
    std::unique_ptr<reg::ScopedBackend> scoped;
};

TEST_F(KoProfileTest, WriteNeverShrinksAndReadLeavesTheCallersTail) {
    TkoProfile p;
    const auto old = randomBytes(40000, 1);
    ASSERT_EQ(p.Write(old), 40000);
    const auto group = randomBytes(30964, 2);
    // A shorter Write overwrites the first 30964 bytes and keeps the 9036 after them, so the blob
    // stays 40000 bytes.
    EXPECT_EQ(p.Write(group.data(), static_cast<int>(group.size())), 30964);
    ASSERT_EQ(p.stream().size(), 40000u);
    // Size() stays 40000 after the shorter write as well.
    EXPECT_EQ(p.Size(), 40000);
    EXPECT_TRUE(std::equal(group.begin(), group.end(), p.stream().begin()));
    EXPECT_TRUE(std::equal(old.begin() + 30964, old.end(), p.stream().begin() + 30964));
    // A save writes the whole blob, the bytes behind the record included.
    const QString saved = dir + QStringLiteral("/longer.pfd");
    // The file gets all 40000 bytes, not just the last 30964 written.
    ASSERT_TRUE(p.SaveStreamToFile(saved)) << p.lastError().toStdString();
    EXPECT_EQ(fileBytes(saved), p.stream());

    // A 10-byte blob read into a 109888-byte record changes its first 10 bytes only.
    TkoProfile small;
    small.Write(randomBytes(10, 3));
    auto record = randomBytes(109888, 4);
    const auto before = record;
    // Read copies the smaller of the count and the blob size, here 10 of 109888 bytes.
    EXPECT_EQ(small.Read(record.data(), static_cast<int>(record.size())), 10);
    EXPECT_TRUE(std::equal(record.begin(), record.begin() + 10, randomBytes(10, 3).begin()));
    // Every byte from offset 10 on keeps its earlier value.
    EXPECT_TRUE(std::equal(record.begin() + 10, record.end(), before.begin() + 10));
    // Degenerate counts move nothing.
    EXPECT_EQ(small.Read(record.data(), 0), 0);
    // Zero and negative counts return 0 and change neither buffer nor blob.
    EXPECT_EQ(small.Read(record.data(), -5), 0);
    EXPECT_EQ(small.Write(record.data(), -5), 0);
    EXPECT_EQ(small.stream().size(), 10u);
}

TEST_F(KoProfileTest, ProfileImagesSurviveFileAndRegistryRoundTrips) {
    const auto image = randomBytes(109888, 5);
    TkoProfile out;
    out.Write(image);
    out.SetFilePath(dir);
    bindToRegistry(out, QStringLiteral("Profile1.pfd"));
    // Without an argument the file save uses FilePath followed by FileName.
    ASSERT_TRUE(out.SaveStreamToFile()) << out.lastError().toStdString();
    ASSERT_TRUE(out.SaveStreamToRegistry()) << out.lastError().toStdString();
    EXPECT_EQ(fileBytes(dir + QStringLiteral("/Profile1.pfd")), image);

    TkoProfile fromFile;
    // The 7 prior bytes let the test see that a load replaces the blob whole.
    fromFile.Write(randomBytes(7, 6));
    ASSERT_TRUE(fromFile.LoadStreamFromFile(dir + QStringLiteral("/Profile1.pfd")));
    EXPECT_EQ(fromFile.stream(), image);
    // The load replaced the blob, yet Size() still reports the 7 bytes last written.
    EXPECT_EQ(fromFile.Size(), 7);  // only Write records the size
    EXPECT_TRUE(fromFile.FilePath().isEmpty());  // a load does not rebind

    TkoProfile fromRegistry;
    // The name differs only in case from the one saved, yet the load finds the value.
    bindToRegistry(fromRegistry, QStringLiteral("PROFILE1.PFD"));
    ASSERT_TRUE(fromRegistry.LoadStreamFromRegistry());
    EXPECT_EQ(fromRegistry.stream(), image);

    // A load takes the stored size, whatever it is.
    writeRaw(dir + QStringLiteral("/short.pfd"), randomBytes(10, 7));
    // A 10-byte file replaces a 109888-byte blob, with no padding and no size check against the
    // old blob.
    ASSERT_TRUE(fromRegistry.LoadStreamFromFile(dir + QStringLiteral("/short.pfd")));
    EXPECT_EQ(fromRegistry.stream(), randomBytes(10, 7));
}

TEST_F(KoProfileTest, FilePathTakesOnlyExistingFolders) {
    TkoProfile p;
    // A folder that does not exist is not taken, and the path stays empty.
    p.SetFilePath(dir + QStringLiteral("/missing"));
    EXPECT_TRUE(p.FilePath().isEmpty());
    p.SetFilePath(dir);
    // An existing folder is stored with a trailing '/'.
    EXPECT_EQ(p.FilePath(), dir + QLatin1Char('/'));
    // A later missing folder leaves the earlier one in place.
    p.SetFilePath(dir + QStringLiteral("/missing"));
    EXPECT_EQ(p.FilePath(), dir + QLatin1Char('/'));
    p.SetFilePath(QString());  // not a folder either: the old value stays
    EXPECT_EQ(p.FilePath(), dir + QLatin1Char('/'));
    QDir().mkpath(dir + QStringLiteral("/sub"));
    // A path already ending in '/' gets no second one.
    p.SetFilePath(dir + QStringLiteral("/sub/"));
    EXPECT_EQ(p.FilePath(), dir + QStringLiteral("/sub/"));
    writeRaw(dir + QStringLiteral("/plain"), {1});
    // The path must be a folder; an existing plain file is refused and the old folder kept.
    p.SetFilePath(dir + QStringLiteral("/plain"));  // a file is no folder
    EXPECT_EQ(p.FilePath(), dir + QStringLiteral("/sub/"));

    // Without a folder the argument-less save fails and writes nothing.
    TkoProfile unbound;
    unbound.SetFileName(QStringLiteral("Profile1.pfd"));
    // The folder is refused, so the path stays empty even though a file name is set.
    unbound.SetFilePath(dir + QStringLiteral("/missing"));
    EXPECT_FALSE(unbound.SaveStreamToFile());
    EXPECT_FALSE(unbound.lastError().isEmpty());
}

TEST_F(KoProfileTest, SavingToAPathCreatesOneFolderLevelOnly) {
    TkoProfile p;
    p.Write(randomBytes(100, 8));
    p.SetFileName(QStringLiteral("keep.pfd"));
    const QString oneLevel = dir + QStringLiteral("/Gaming Mouse Profiles/Profile1.pfd");
    // The one missing folder level is created before the file is written.
    ASSERT_TRUE(p.SaveStreamToFile(oneLevel)) << p.lastError().toStdString();
    EXPECT_EQ(fileBytes(oneLevel), randomBytes(100, 8));
    // A save to an explicit path changes neither the stored folder nor the file name.
    EXPECT_TRUE(p.FilePath().isEmpty());
    EXPECT_EQ(p.FileName(), QStringLiteral("keep.pfd"));

    // Two missing levels fail, and not even the first of them is left behind.
    EXPECT_FALSE(p.SaveStreamToFile(dir + QStringLiteral("/a/b/Profile1.pfd")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/a")));
    // A path ending in '/' has no file name, so the save fails.
    EXPECT_FALSE(p.SaveStreamToFile(dir + QStringLiteral("/Gaming Mouse Profiles/")));  // no file name
}

TEST_F(KoProfileTest, RegistryOperationsRefuseAnIncompleteLocationUntouched) {
    struct Case {
        const char* what;
        reg::RootKey root;
        QString keyPath;
        QString name;
    };
    // Each case leaves out or spoils one part of the store location: root, key path or value name.
    const Case cases[] = {
        {"root 0 of the form files", 0, kKey, QStringLiteral("v.pfd")},
        {"unknown root", 0x80000003u, kKey, QStringLiteral("v.pfd")},
        {"no key path", reg::HKEY_CURRENT_USER, QString(), QStringLiteral("v.pfd")},
        {"no name", reg::HKEY_CURRENT_USER, kKey, QString()},
        {"name with a separator", reg::HKEY_CURRENT_USER, kKey, QStringLiteral("../v.pfd")},
        {"name with a backslash", reg::HKEY_CURRENT_USER, kKey, QStringLiteral("a\\b")},
        {"dot-dot name", reg::HKEY_CURRENT_USER, kKey, QStringLiteral("..")},
    };
    for (const Case& c : cases) {
        TkoProfile p;
        p.Write(randomBytes(16, 9));
        p.SetRootKey(c.root);
        p.SetKeyPath(c.keyPath);
        p.SetFileName(c.name);
        p.SetFilePath(dir);
        int after = 0;
        // One counter serves three after handlers, so any after event in any case shows up.
        p.OnAfterSaveToRegistry = p.OnAfterLoadFromRegistry = p.OnAfterSaveToFile = [&](TkoProfile::Stream&) { ++after; };
        EXPECT_FALSE(p.SaveStreamToRegistry()) << c.what;
        EXPECT_FALSE(p.LoadStreamFromRegistry()) << c.what;
        EXPECT_FALSE(p.lastError().isEmpty()) << c.what;
        // The file save uses the same name, so it is checked only for names that isSafeFileName
        // refuses.
        if (!TkoProfile::isSafeFileName(c.name)) {
            EXPECT_FALSE(p.SaveStreamToFile()) << c.what;
        }
        EXPECT_EQ(after, 0) << c.what;
        // A refused operation leaves the blob as it was.
        EXPECT_EQ(p.stream(), randomBytes(16, 9)) << c.what;
    }
    // None of them reached the store, not even to create the key.
    EXPECT_FALSE(QFileInfo::exists(userRoot));
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(KoProfileTest, MissingKeyValueAndEmptyValue) {
    TkoProfile p;
    p.Write(randomBytes(30964, 10));
    bindToRegistry(p, QStringLiteral("ProfileSettingGroup.pfd"));
    // The key is created on the way, the value is still missing.
    EXPECT_FALSE(p.LoadStreamFromRegistry());
    reg::Key key;
    ASSERT_EQ(reg::openKey(reg::HKEY_CURRENT_USER, kKey, reg::OpenMode::Existing, key), reg::Error::None);
    // The failed load keeps the blob the profile held.
    EXPECT_EQ(p.stream(), randomBytes(30964, 10));

    ASSERT_EQ(key.writeBinary(QStringLiteral("ProfileSettingGroup.pfd"), {}), reg::Error::None);
    // An empty binary value is a value: the load succeeds and the blob becomes empty.
    ASSERT_TRUE(p.LoadStreamFromRegistry());
    EXPECT_TRUE(p.stream().empty());

    // A value of another type is refused and the blob kept.
    p.Write(randomBytes(8, 11));
    ASSERT_EQ(key.writeInteger(QStringLiteral("ProfileSettingGroup.pfd"), 3), reg::Error::None);
    // A value that is not binary is refused and the 8-byte blob stays.
    EXPECT_FALSE(p.LoadStreamFromRegistry());
    EXPECT_EQ(p.stream(), randomBytes(8, 11));
}

TEST_F(KoProfileTest, BeforeEventsCanCancelEveryOperation) {
    struct Op {
        const char* what;
        TkoProfile::TkoProfileEvent TkoProfile::*before;
        TkoProfile::TkoProfileEvent2 TkoProfile::*after;
        std::function<bool(TkoProfile&)> run;
    };
    const QString file = dir + QStringLiteral("/stored.pfd");
    // Pointers to the handler members let one loop drive all five operations; two of them use the
    // file-save handlers.
    const Op ops[] = {
        {"save to registry", &TkoProfile::OnBeforeSaveToRegistry, &TkoProfile::OnAfterSaveToRegistry,
         [](TkoProfile& p) { return p.SaveStreamToRegistry(); }},
        {"load from registry", &TkoProfile::OnBeforeLoadFromRegistry, &TkoProfile::OnAfterLoadFromRegistry,
         [](TkoProfile& p) { return p.LoadStreamFromRegistry(); }},
        {"save to file", &TkoProfile::OnBeforeSaveToFile, &TkoProfile::OnAfterSaveToFile,
         [](TkoProfile& p) { return p.SaveStreamToFile(); }},
        {"save to path", &TkoProfile::OnBeforeSaveToFile, &TkoProfile::OnAfterSaveToFile,
         [file](TkoProfile& p) { return p.SaveStreamToFile(file); }},
        {"load from file", &TkoProfile::OnBeforeLoadFromFile, &TkoProfile::OnAfterLoadFromFile,
         [file](TkoProfile& p) { return p.LoadStreamFromFile(file); }},
    };
    // Something stored for the loads to find.
    const auto stored = randomBytes(64, 12);
    // The file and the store value are seeded so that both loads would succeed if not cancelled.
    writeRaw(file, stored);
    {
        TkoProfile seed;
        seed.Write(stored);
        bindToRegistry(seed, QStringLiteral("stored.pfd"));
        ASSERT_TRUE(seed.SaveStreamToRegistry());
    }
    const auto mine = randomBytes(32, 13);

    for (const Op& op : ops) {
        for (const bool cancel : {true, false}) {
            TkoProfile p;
            p.Write(mine);
            bindToRegistry(p, QStringLiteral("stored.pfd"));
            p.SetFilePath(dir);
            bool seenContinue = false;
            int afterCalls = 0;
            (p.*op.before) = [&](TkoProfile::Stream& s, bool& bContinue) {
                seenContinue = bContinue;
                EXPECT_EQ(&s, &p.stream());
                if (cancel) bContinue = false;
            };
            (p.*op.after) = [&](TkoProfile::Stream&) { ++afterCalls; };
            // A cancelled operation returns false; one that goes on must succeed.
            EXPECT_EQ(op.run(p), !cancel) << op.what;
            EXPECT_TRUE(seenContinue) << op.what << ": the handler starts from true";
            // The after handler runs only when the operation goes on.
            EXPECT_EQ(afterCalls, cancel ? 0 : 1) << op.what;
            if (cancel) {
                EXPECT_EQ(p.stream(), mine) << op.what;
            }
        }
    }
}

TEST_F(KoProfileTest, CancelledSavesLeaveTheStoreAlone) {
    const QString file = dir + QStringLiteral("/p.pfd");
    TkoProfile p;
    p.Write(randomBytes(32, 14));
    bindToRegistry(p, QStringLiteral("p.pfd"));
    p.SetFilePath(dir);
    // Both before handlers refuse, which must stop both file saves and the store save.
    p.OnBeforeSaveToFile = p.OnBeforeSaveToRegistry = [](TkoProfile::Stream&, bool& bContinue) { bContinue = false; };
    EXPECT_FALSE(p.SaveStreamToFile());
    EXPECT_FALSE(p.SaveStreamToFile(file));
    EXPECT_FALSE(p.SaveStreamToRegistry());
    // The cancelled path save created no file.
    EXPECT_FALSE(QFileInfo::exists(file));
    reg::Error e{};
    // No store value exists, so the read reports an error.
    registryValue(QStringLiteral("p.pfd"), &e);
    EXPECT_NE(e, reg::Error::None);
}

TEST_F(KoProfileTest, OversizedFilesAndValuesAreRefused) {
    // One byte over kMaxBlobSize, so only the limit decides the refusal.
    const std::vector<std::uint8_t> tooBig(TkoProfile::kMaxBlobSize + 1, 0xAB);
    writeRaw(dir + QStringLiteral("/big.pfd"), tooBig);
    reg::Key key;
    // Created directly so the oversized value exists without passing through a save.
    ASSERT_EQ(reg::openKey(reg::HKEY_CURRENT_USER, kKey, reg::OpenMode::Create, key), reg::Error::None);
    ASSERT_EQ(key.writeBinary(QStringLiteral("big.pfd"), tooBig), reg::Error::None);

    TkoProfile p;
    p.Write(randomBytes(20, 15));
    bindToRegistry(p, QStringLiteral("big.pfd"));
    EXPECT_FALSE(p.LoadStreamFromFile(dir + QStringLiteral("/big.pfd")));
    // Each refusal leaves its own message in lastError: the file one names being larger, the store
    // one too large.
    EXPECT_TRUE(p.lastError().contains(QStringLiteral("larger"))) << p.lastError().toStdString();
    EXPECT_FALSE(p.LoadStreamFromRegistry());
    EXPECT_TRUE(p.lastError().contains(QStringLiteral("too large"))) << p.lastError().toStdString();
    // Neither refused load touched the blob.
    EXPECT_EQ(p.stream(), randomBytes(20, 15));

    // The limit itself still loads.
    writeRaw(dir + QStringLiteral("/limit.pfd"), std::vector<std::uint8_t>(TkoProfile::kMaxBlobSize, 1));
    // Exactly kMaxBlobSize bytes load, and success clears the previous error.
    EXPECT_TRUE(p.LoadStreamFromFile(dir + QStringLiteral("/limit.pfd")));
    EXPECT_TRUE(p.lastError().isEmpty());
}

TEST_F(KoProfileTest, TwoProgramsShareSavesWholeAndSurviveAnInterruptedOne) {
    // Tuner and Sentry: each has its own store object on the same folder.
    auto tunerStore = reg::makeFileBackend(userRoot, machineRoot);
    auto sentryStore = reg::makeFileBackend(userRoot, machineRoot);
    const auto first = randomBytes(109888, 16);
    const auto second = randomBytes(109888, 17);

    TkoProfile tuner, sentry;
    bindToRegistry(tuner, QStringLiteral("Profile2.pfd"));
    bindToRegistry(sentry, QStringLiteral("Profile2.pfd"));
    tuner.SetFilePath(dir);
    // Saves to the store and to the file while this backend is the process's, and fails if either
    // save fails.
    auto saveAsTuner = [&](const std::vector<std::uint8_t>& image) {
        // `as` switches the process store for this call only.
        reg::ScopedBackend as(tunerStore);
        tuner.Write(image);
        const bool a = tuner.SaveStreamToRegistry();
        const bool b = tuner.SaveStreamToFile();
        return a && b;
    };
    auto loadAsSentry = [&] {
        reg::ScopedBackend as(sentryStore);
        EXPECT_TRUE(sentry.LoadStreamFromRegistry());
        return sentry.stream();
    };

    ASSERT_TRUE(saveAsTuner(first));
    EXPECT_EQ(loadAsSentry(), first);

    // The next save dies after writing, before the rename: both stores keep
    // the previous image whole, and the save says it failed.
    px::files::setBeforeRenameHookForTesting([](const QString&) { return false; });
    EXPECT_FALSE(saveAsTuner(second));
    EXPECT_FALSE(tuner.lastError().isEmpty());
    // Cleared before the checks so the reads below run as usual.
    px::files::setBeforeRenameHookForTesting({});
    EXPECT_EQ(loadAsSentry(), first);
    // The file still holds the first image whole, not a part of the second.
    EXPECT_EQ(fileBytes(dir + QStringLiteral("/Profile2.pfd")), first);
    TkoProfile reader;
    ASSERT_TRUE(reader.LoadStreamFromFile(dir + QStringLiteral("/Profile2.pfd")));
    EXPECT_EQ(reader.stream(), first);

    // With the hook gone the same save goes through.
    ASSERT_TRUE(saveAsTuner(second));
    EXPECT_EQ(loadAsSentry(), second);
}

TEST_F(KoProfileTest, RestoreToDefaultOnlyFiresTheEvent) {
    TkoProfile p;
    p.Write(randomBytes(12, 18));
    // With no handler RestoreToDefault changes nothing.
    p.RestoreToDefault();  // no handler: nothing happens
    EXPECT_EQ(p.stream(), randomBytes(12, 18));
    p.OnRestoreToDefault = [](TkoProfile::Stream& s) {
        // The blob is passed by reference, so the handler may grow it; the 12 earlier bytes stay,
        // apart from the first, which it sets.
        if (s.size() < 30964) s.resize(30964, 0);
        s[0] = 0x55;
    };
    p.RestoreToDefault();
    ASSERT_EQ(p.stream().size(), 30964u);
    EXPECT_EQ(p.stream()[0], 0x55);
    // Byte 1 keeps its old value, showing the handler edited the blob in place.
    EXPECT_EQ(p.stream()[1], randomBytes(12, 18)[1]);
}

}  // namespace

namespace {

TEST_F(KoProfileTest, AnOwnStoreKeepsTheProcessStoreUntouched) {
    auto own = reg::makeMemoryBackend();
    TkoProfile p;
    // This profile's store calls go to the memory backend, not the one set for the process.
    p.SetRegistryBackend(own);
    bindToRegistry(p, QStringLiteral("ProfileAllSetting.pfd"));
    p.Write(randomBytes(30960, 19));
    ASSERT_TRUE(p.SaveStreamToRegistry()) << p.lastError().toStdString();
    // The process's file store saw nothing of this save.
    EXPECT_FALSE(QFileInfo::exists(userRoot));  // the process's file store saw nothing

    TkoProfile q;
    // A second profile on the same memory backend finds what the first saved.
    q.SetRegistryBackend(own);
    bindToRegistry(q, QStringLiteral("ProfileAllSetting.pfd"));
    ASSERT_TRUE(q.LoadStreamFromRegistry());
    EXPECT_EQ(q.stream(), randomBytes(30960, 19));
}

}  // namespace

// A user may keep a profile file, a folder of profiles or a settings value
// behind a symbolic link: a save writes what the link points to and keeps the
// link, so the next load through the link finds the new bytes.
TEST_F(KoProfileTest, WriteZerosIsWriteOfThatManyZeroBytes) {
    // A blob shorter than the zeros, as long, and longer.
    for (const std::size_t held : {std::size_t{0}, std::size_t{100}, std::size_t{30964}, std::size_t{40000}}) {
        SCOPED_TRACE(held);
        TkoProfile zeros;
        TkoProfile written;
        zeros.Write(randomBytes(held, 5));
        written.Write(randomBytes(held, 5));
        // Must return 30964 and match Write of as many zero bytes in both blob and Size().
        EXPECT_EQ(zeros.WriteZeros(30964), 30964);
        written.Write(std::vector<std::uint8_t>(30964, 0));
        EXPECT_EQ(zeros.stream(), written.stream());
        EXPECT_EQ(zeros.Size(), written.Size());
    }
}

TEST_F(KoProfileTest, SavesThroughSymbolicLinksWriteTheirTargetsAndKeepTheLinks) {
    const QString elsewhere = px::testing::makeTempDir(QStringLiteral("elsewhere"));
    // Succeeds only if the link is created and is a symbolic link.
    const auto link = [](const QString& to, const QString& at) {
        return QFile::link(to, at) && QFileInfo(at).isSymLink();
    };
    const auto saved = randomBytes(109888, 31);

    // A linked profile file.
    writeRaw(elsewhere + QStringLiteral("/Target.pfd"), randomBytes(109888, 30));
    ASSERT_TRUE(link(elsewhere + QStringLiteral("/Target.pfd"), dir + QStringLiteral("/Profile1.pfd")));
    TkoProfile file;
    file.SetFilePath(dir);
    file.SetFileName(QStringLiteral("Profile1.pfd"));
    file.Write(saved);
    // The save writes through the link to its target.
    ASSERT_TRUE(file.SaveStreamToFile()) << file.lastError().toStdString();
    // The link itself is still a link after the save, not replaced by a plain file.
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/Profile1.pfd")).isSymLink());
    EXPECT_EQ(fileBytes(elsewhere + QStringLiteral("/Target.pfd")), saved);

    // A linked profile folder.
    ASSERT_TRUE(link(elsewhere, dir + QStringLiteral("/Profiles")));
    writeRaw(elsewhere + QStringLiteral("/Profile2.pfd"), randomBytes(109888, 32));
    TkoProfile inFolder;
    inFolder.SetFilePath(dir + QStringLiteral("/Profiles"));
    inFolder.SetFileName(QStringLiteral("Profile2.pfd"));
    inFolder.Write(saved);
    // The profile folder is a link to another folder; the save writes into that folder.
    ASSERT_TRUE(inFolder.SaveStreamToFile()) << inFolder.lastError().toStdString();
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/Profiles")).isSymLink());
    EXPECT_EQ(fileBytes(elsewhere + QStringLiteral("/Profile2.pfd")), saved);

    // A linked settings value: its file in the store replaced by a link.
    TkoProfile value;
    bindToRegistry(value, QStringLiteral("Profile3.pfd"));
    value.Write(randomBytes(100, 33));
    ASSERT_TRUE(value.SaveStreamToRegistry());
    QString valueFile;
    // Finds the value's file in the store by looking for a file whose last 100 bytes are the
    // value.
    QDirIterator it(userRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const auto held = fileBytes(path);
        const auto wanted = randomBytes(100, 33);
        if (held.size() >= wanted.size() && std::equal(wanted.begin(), wanted.end(), held.end() - 100)) valueFile = path;
    }
    ASSERT_FALSE(valueFile.isEmpty());
    // Moves the value's file elsewhere and puts a link in its place.
    ASSERT_TRUE(QFile::rename(valueFile, elsewhere + QStringLiteral("/value")));
    ASSERT_TRUE(link(elsewhere + QStringLiteral("/value"), valueFile));
    value.Write(saved);
    // Saving the value again writes through the link and keeps it.
    ASSERT_TRUE(value.SaveStreamToRegistry()) << value.lastError().toStdString();
    EXPECT_TRUE(QFileInfo(valueFile).isSymLink());
    // A read through the store finds the new bytes.
    EXPECT_EQ(registryValue(QStringLiteral("Profile3.pfd")), saved);

    // Each load through its link finds the new bytes.
    for (const QString& path : {dir + QStringLiteral("/Profile1.pfd"), dir + QStringLiteral("/Profiles/Profile2.pfd")}) {
        TkoProfile reader;
        ASSERT_TRUE(reader.LoadStreamFromFile(path));
        EXPECT_EQ(reader.stream(), saved) << path.toStdString();
    }
}

// The same saves where the link is another user's (who may point it at any
// file of this user's and change it at will): refused, with a reason that
// names the link, and the file it points at keeps its bytes. The link of the
// profile file, of its folder and of a settings value alike.
TEST_F(KoProfileTest, SavesThroughTheLinksOfAnotherUserAreRefusedAndWriteNothing) {
    // Giving a link to another user with lchown needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the links are given to another user";
    const QString elsewhere = px::testing::makeTempDir(QStringLiteral("elsewhere"));
    const auto foreignLink = [](const QString& to, const QString& at) {
        // lchown changes the owner of the link itself, not of the file it points to.
        return QFile::link(to, at) && ::lchown(QFile::encodeName(at).constData(), 61999, 61999) == 0;
    };
    const auto kept = randomBytes(109888, 40);
    writeRaw(elsewhere + QStringLiteral("/Target.pfd"), kept);
    writeRaw(elsewhere + QStringLiteral("/Profile2.pfd"), kept);
    ASSERT_TRUE(foreignLink(elsewhere + QStringLiteral("/Target.pfd"), dir + QStringLiteral("/Profile1.pfd")));
    ASSERT_TRUE(foreignLink(elsewhere, dir + QStringLiteral("/Profiles")));
    struct Case {
        const char* what;
        QString folder, name, link, target;
    };
    const Case cases[] = {
        {"a linked profile file", dir + QLatin1Char('/'), QStringLiteral("Profile1.pfd"), dir + QStringLiteral("/Profile1.pfd"),
         elsewhere + QStringLiteral("/Target.pfd")},
        {"a linked profile folder", dir + QStringLiteral("/Profiles/"), QStringLiteral("Profile2.pfd"),
         dir + QStringLiteral("/Profiles"), elsewhere + QStringLiteral("/Profile2.pfd")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TkoProfile file;
        file.SetFilePath(c.folder);
        file.SetFileName(c.name);
        file.Write(randomBytes(109888, 41));
        // Each save through a link of another user fails.
        EXPECT_FALSE(file.SaveStreamToFile());
        // The error names the link, so the reason can be found.
        EXPECT_TRUE(file.lastError().contains(c.link)) << file.lastError().toStdString();
        // The target keeps its bytes, so nothing was written through the link.
        EXPECT_EQ(fileBytes(c.target), kept);
        EXPECT_TRUE(QFileInfo(c.link).isSymLink());
    }

    TkoProfile value;
    bindToRegistry(value, QStringLiteral("Profile3.pfd"));
    value.Write(randomBytes(100, 42));
    // The first save creates the value's file as usual, before any link exists.
    ASSERT_TRUE(value.SaveStreamToRegistry());
    QString valueFile;
    QDirIterator it(userRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const auto held = fileBytes(path);
        const auto wanted = randomBytes(100, 42);
        if (held.size() >= wanted.size() && std::equal(wanted.begin(), wanted.end(), held.end() - 100)) valueFile = path;
    }
    ASSERT_FALSE(valueFile.isEmpty());
    ASSERT_TRUE(QFile::rename(valueFile, elsewhere + QStringLiteral("/value")));
    // The value's file is replaced by a link given to another user.
    ASSERT_TRUE(foreignLink(elsewhere + QStringLiteral("/value"), valueFile));
    const auto valueBefore = fileBytes(elsewhere + QStringLiteral("/value"));
    value.Write(randomBytes(100, 43));
    // The store save is refused, and the target of the link keeps its bytes.
    EXPECT_FALSE(value.SaveStreamToRegistry());
    EXPECT_EQ(fileBytes(elsewhere + QStringLiteral("/value")), valueBefore);
}
