/*
 * Runs the data module (TDM) against a file-backed registry and a temporary home, on fresh folders
 * per case. It covers first-start defaults, damaged, unreadable or oversized stored records, and
 * two instances handing data over through one store. The fixture builds the folders and store, and
 * helpers write records byte by byte at the group record's offsets, read values and files back,
 * and compare against default or marked profiles. Damage cases check three things together: which
 * fallback is shown, the StoreDamage record, and that the stored bytes stay put until
 * damagesTold() is called.
 */
#include "core/store/data_module.h"

#include "core/store/default_profiles.h"
#include "core/device/device_protocol.h"
#include "core/services/ko_language.h"
#include "core/services/start_notices.h"
#include "platform/registry/atomic_file.h"
#include "testing/pipe_release.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <sys/stat.h>

using namespace px;
namespace reg = px::registry;
namespace d = px::defaults;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The key and value names the module stores its two settings records under; the tests read and
// damage them there.
const QString kKey = QStringLiteral("software\\RVMouseSeriesX740");
const QString kGroupValue = QStringLiteral("ProfileSettingGroup.pfd");
const QString kAllValue = QStringLiteral("ProfileAllSetting.pfd");

// Offsets inside the stored profile-group record.
constexpr std::size_t kEntries = 12;
// The group record is a 12-byte head followed by 6190-byte entries. For example, entry 2 starts at
// 12 + 2*6190 = 12392, so its storage flag byte is at 12392 + 6188 = 18580.
constexpr std::size_t kEntrySize = 6190;
constexpr std::size_t kEntryFileName = 4098;
constexpr std::size_t kEntryFlag = 6188;

// Returns empty both for an empty file and for one that cannot be opened, so a comparison with
// expected bytes fails in either case.
Bytes fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return {b.begin(), b.end()};
}

void writeFileBytes(const QString& path, const Bytes& bytes) {
    QFile f(path);
    // Truncates before writing, so a shorter record fully replaces a longer one; a failed open
    // fails the test and names the path.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

template <class Image>
Bytes bytesOf(const Image& image) {
    // Copies a record's raw byte array, the form the module stores and the tests compare.
    return Bytes(image.raw.begin(), image.raw.end());
}

std::unique_ptr<TMOUSEPROFILEINFO> defaultProfile() {
    auto p = std::make_unique<TMOUSEPROFILEINFO>();
    // The default game profile as the defaults module writes it, the reference when nothing else
    // is read.
    d::writeDefaultGameProfile(p->view());
    return p;
}

// A valid profile that says which file it came from: its pointer speed.
std::unique_ptr<TMOUSEPROFILEINFO> markedProfile(std::uint16_t marker) {
    auto p = defaultProfile();
    // The damage tests give profiles 0 to 4 the speeds 11 to 15, so pointerSpeedOf shows which
    // file a slot was read from.
    p->view().configInfo().setPointerSpeed(marker);
    return p;
}

std::uint16_t pointerSpeedOf(const TDM& dm, int index) {
    auto p = std::make_unique<TMOUSEPROFILEINFO>();
    // Reads through the module rather than the file, so it shows what the module loaded; a refused
    // index also fails the test.
    EXPECT_TRUE(dm.ReadProfileInfo(*p, index));
    return p->view().configInfo().pointerSpeed();
}

void putI32(Bytes& b, std::size_t offset, std::int32_t v) {
    // Little-endian, via the unsigned cast: 7 becomes 07 00 00 00 and -3 becomes FD FF FF FF.
    for (std::size_t i = 0; i < 4; ++i) b[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

void putWide(Bytes& b, std::size_t offset, const QString& text, bool terminate) {
    // Two bytes per UTF-16 unit, low byte first. With terminate, two zero bytes follow the text;
    // without it, the text is followed directly by whatever bytes were already there.
    for (qsizetype i = 0; i < text.size(); ++i) {
        b[offset + 2 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(text[i].unicode());
        b[offset + 2 * static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(text[i].unicode() >> 8);
    }
    if (terminate) b[offset + 2 * static_cast<std::size_t>(text.size())] = b[offset + 2 * static_cast<std::size_t>(text.size()) + 1] = 0;
}

// Index 0 starts right after the 12-byte head.
std::size_t entryOffset(std::size_t index) { return kEntries + index * kEntrySize; }

// The table cases of one test reach into the fixture, so its helpers are public.
class DataModuleTest : public ::testing::Test {
public:
    // Every test starts on its own temporary folder and store.
    void SetUp() override { freshStore(); }
    // Clears any locale source a test installed, so it does not carry into later tests.
    void TearDown() override { TkoLanguage::setSystemLocaleSource({}); }

    // A new empty registry and a home whose documents folder does not exist.
    void freshStore() {
        root = px::testing::makeTempDir(QStringLiteral("dm"));
        // documents is only named here, not created, so the first start must make it.
        documents = root + QStringLiteral("/home/Documents");
        programFolder = root + QStringLiteral("/bin");
        QDir().mkpath(programFolder);
        backend = openStore();
    }
    // Each call is a separate store object on the same folders, as a second
    // program would have.
    std::shared_ptr<reg::Backend> openStore() const {
        return reg::makeFileBackend(root + QStringLiteral("/registry/user"), root + QStringLiteral("/registry/machine"));
    }
    // What every start uses: the store, the documents folder, and the program folder where
    // config.ini is read.
    TDM::Environment env() const { return {backend, documents, programFolder}; }
    std::unique_ptr<TDM> start() const { return std::make_unique<TDM>(env()); }

    QString profilesFolder() const { return documents + QStringLiteral("/Gaming Mouse Profiles"); }
    QString profileFile(std::size_t index) const {
        // The file name the module is expected to give slot index by default, inside the default
        // profiles folder.
        return profilesFolder() + QLatin1Char('/') + defaultProfileFileName(index);
    }

    reg::Key key() const {
        reg::Key k;
        // Opens the settings key in Create mode. A failure is recorded as a test failure, and the
        // key is still returned.
        EXPECT_EQ(reg::openKey(backend, reg::HKEY_CURRENT_USER, kKey, reg::OpenMode::Create, k), reg::Error::None);
        return k;
    }
    Bytes value(const QString& name) const {
        Bytes b;
        // Read errors are ignored, so a missing or unreadable value compares as empty.
        key().readBinary(name, b);
        return b;
    }
    bool hasValue(const QString& name) const { return key().valueExists(name); }
    void putValue(const QString& name, const Bytes& b) {
        reg::Key k = key();
        ASSERT_EQ(k.writeBinary(name, b), reg::Error::None);
    }
    QStringList valueNames() const {
        QStringList names;
        key().valueNames(names);
        // Sorted ignoring case, so comparisons do not depend on the store's listing order.
        names.sort(Qt::CaseInsensitive);
        return names;
    }

    QString root, documents, programFolder;
    std::shared_ptr<reg::Backend> backend;
};

}  // namespace

// First start on an empty store: the usage pair is set, the two settings values and five profile
// files are written, and edits saved on that run survive a restart.
TEST_F(DataModuleTest, FirstStartWritesTheDefaultsAndKeepsTheFirstEdits) {
    ASSERT_FALSE(QFileInfo::exists(documents));
    // Cleared first, so the checks below prove that the start set it.
    DeviceUsagePair = {};
    auto dm = start();
    EXPECT_EQ(DeviceUsagePair.Usage, 1);
    EXPECT_EQ(DeviceUsagePair.UsagePage, 0xFFA0);

    // The two settings values, and no game-profile value until a save.
    EXPECT_EQ(valueNames(), (QStringList{kAllValue, kGroupValue}));
    auto group = std::make_unique<TProfileSettingGroup>();
    // The expected group record is the default built for this documents folder, compared byte for
    // byte.
    d::writeDefaultProfileSettingGroup(group->view(), profilesFolder());
    EXPECT_EQ(value(kGroupValue), bytesOf(*group));
    EXPECT_EQ(value(kAllValue).size(), TALLGAMESINFO::kSize);

    // The documents and profiles folders are made, and all five profiles are
    // bound to their files, the first one included.
    const auto defaults = defaultProfile();
    for (std::size_t i = 0; i < kGameProfiles; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fileBytes(profileFile(i)), bytesOf(*defaults));
        // FilePath carries a trailing "/", as TkoProfile::SetFilePath adds one.
        EXPECT_EQ(dm->profileBlob(static_cast<int>(i))->FilePath(), profilesFolder() + QLatin1Char('/'));
    }
    EXPECT_EQ(dm->profileGroupIndex(), 0);
    EXPECT_EQ(dm->profileIndex(), 0);
    EXPECT_EQ(dm->currentProfileInfo(), *defaults);
    EXPECT_EQ(dm->GetProfilesFolder(), profilesFolder());
    EXPECT_TRUE(dm->diagnostics().isEmpty()) << dm->diagnostics().join(QLatin1Char('\n')).toStdString();

    // Edits of profile 1 on the first run reach its file, and the next start
    // reads them from there.
    dm->currentProfileInfo().view().configInfo().setReportRate(1000);
    // Copies the working copy into the profile's blob before the blobs are written to their files.
    dm->SaveBackToCurrentProfileInfo();
    ASSERT_TRUE(dm->SaveBackAllProfileInfoToFile());
    // Destroying the module before the next start rules out any carry-over in memory.
    dm.reset();
    auto next = start();
    EXPECT_EQ(next->currentProfileInfo().view().configInfo().reportRate(), 1000);
}

TEST_F(DataModuleTest, FirstStartTakesTheSystemLanguage) {
    const struct {
        const char* locale;
        std::int32_t position;
    } cases[] = {{"zh_CN", 1}, {"zh_TW", 2}, {"en_US", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // A fresh store per case, since the test covers what a first start takes.
        freshStore();
        // Replaces the locale the module sees; TearDown removes it.
        TkoLanguage::setSystemLocaleSource([&] { return QLocale(QLatin1String(c.locale)); });
        auto dm = start();
        EXPECT_EQ(dm->allProfileSettingInfo().view().currentLanguage(), c.position);
        const Bytes stored = value(kAllValue);
        ASSERT_EQ(stored.size(), TALLGAMESINFO::kSize);
        // Decodes the stored bytes with fromBytes, proving the position was written and not only
        // held in memory.
        EXPECT_EQ(TALLGAMESINFO::fromBytes(std::span<const std::uint8_t, TALLGAMESINFO::kSize>(stored.data(), stored.size()))
                      .view()
                      .currentLanguage(),
                  c.position);
    }
}

// Damaged stored records: no crash, a defined fallback, and nothing that can
// still be read is overwritten (the stored group value and every profile
// file stay byte for byte).
TEST_F(DataModuleTest, BadStoredDataFallsBackAndOverwritesNothing) {
    struct Case {
        const char* name;
        std::function<void(Bytes& group, Bytes& all)> damage;
        int mode;
        int profile;
        std::function<void(DataModuleTest&, TDM&)> check;
    };
    const auto noCheck = [](DataModuleTest&, TDM&) {};
    // Expected fallbacks: mode 7 gives mode 1 and profile 1, mode -3 gives 0 and 0, and profile
    // index 9 gives profile 4. Every other case keeps mode 0 and profile 0.
    const Case cases[] = {
        {"mode 7", [](Bytes& g, Bytes&) { putI32(g, 0, 7); }, 1, 1, noCheck},
        {"mode -3", [](Bytes& g, Bytes&) { putI32(g, 0, -3); }, 0, 0, noCheck},
        {"profile index 9", [](Bytes& g, Bytes&) { putI32(g, 4, 9); }, 0, 4, noCheck},
        {"storage flag 5",
         [](Bytes& g, Bytes&) { g[entryOffset(2) + kEntryFlag] = 5; }, 0, 0,
         [](DataModuleTest&, TDM& dm) {
             // Flag byte 5 is taken as file storage, so slot 2 comes from its marked file.
             EXPECT_EQ(dm.profileSettingGroup().view().profileSettingList(2).storageFlag(), StorageFlag::kFile);
             EXPECT_EQ(pointerSpeedOf(dm, 2), 13);  // read from its file
         }},
        {"10-byte group record", [](Bytes& g, Bytes&) { g.resize(10); }, 0, 0,
         [](DataModuleTest&, TDM& dm) {
             // The missing entries are the defaults, so the files are found.
             for (int i = 0; i < 5; ++i) EXPECT_EQ(pointerSpeedOf(dm, i), 11 + i);
         }},
        {"unterminated name",
         [](Bytes& g, Bytes&) { putWide(g, entryOffset(1) + kEntryFileName, QString(21, QLatin1Char('Q')), false); }, 0, 0,
         [](DataModuleTest& t, TDM& dm) {
             // 21 unterminated 'Q's come back cut to 20, and that cut name is used for the entry,
             // the blob and a file on disk.
             const QString cut(20, QLatin1Char('Q'));
             EXPECT_EQ(dm.profileSettingGroup().view().profileSettingList(1).fileName(), cut);
             EXPECT_EQ(dm.profileBlob(1)->FileName(), cut);
             EXPECT_TRUE(QFileInfo::exists(t.profilesFolder() + QLatin1Char('/') + cut));
         }},
        {"two slots, one name (case apart)",
         [](Bytes& g, Bytes&) { putWide(g, entryOffset(3) + kEntryFileName, QStringLiteral("PROFILE1.PFD"), true); }, 0, 0,
         [](DataModuleTest&, TDM& dm) {
             // PROFILE1.PFD matches Profile1.pfd apart from case, so slot 3 falls back to its own
             // default name and still reads its file (14).
             EXPECT_EQ(dm.profileBlob(3)->FileName(), QStringLiteral("Profile4.pfd"));
             EXPECT_EQ(pointerSpeedOf(dm, 3), 14);
         }},
        {"a taken name whose own default is taken too",
         [](Bytes& g, Bytes&) { putWide(g, entryOffset(0) + kEntryFileName, QStringLiteral("Profile2.pfd"), true); }, 0, 0,
         [](DataModuleTest&, TDM& dm) {
             // Slot 0 keeps Profile2.pfd, and slot 1, whose default name is now taken, gets
             // Profile1.pfd; each reads the file of that name, giving 12 and 11.
             EXPECT_EQ(dm.profileBlob(0)->FileName(), QStringLiteral("Profile2.pfd"));
             EXPECT_EQ(dm.profileBlob(1)->FileName(), QStringLiteral("Profile1.pfd"));
             EXPECT_EQ(pointerSpeedOf(dm, 0), 12);
             EXPECT_EQ(pointerSpeedOf(dm, 1), 11);
         }},
        {"the name of the key's profile id value",
         [](Bytes& g, Bytes&) { putWide(g, entryOffset(2) + kEntryFileName, QStringLiteral("profileid"), true); }, 0, 0,
         [](DataModuleTest&, TDM& dm) {
             // A name equal to the key's profile id value is refused, and slot 2 goes back to
             // Profile3.pfd.
             EXPECT_EQ(dm.profileBlob(2)->FileName(), QStringLiteral("Profile3.pfd"));
             EXPECT_EQ(pointerSpeedOf(dm, 2), 13);
         }},
        {"a path in a name",
         [](Bytes& g, Bytes&) { putWide(g, entryOffset(0) + kEntryFileName, QStringLiteral("../../escape"), true); }, 0, 0,
         [](DataModuleTest& t, TDM& dm) {
             EXPECT_EQ(dm.profileBlob(0)->FileName(), QStringLiteral("Profile1.pfd"));
             // "../../escape" from the profiles folder would land at root/home/escape; the name is
             // replaced by the default and nothing appears there.
             EXPECT_FALSE(QFileInfo::exists(t.root + QStringLiteral("/home/escape")));
         }},
        {"all-settings record out of range",
         [](Bytes&, Bytes& a) {
             // Writes 9 and 7 at two offsets of the all-settings record; the check expects
             // currentGame and currentLanguage back at 0.
             putI32(a, 30952, 9);
             putI32(a, 30956, 7);
         }, 0, 0,
         [](DataModuleTest&, TDM& dm) {
             EXPECT_EQ(dm.allProfileSettingInfo().view().currentGame(), 0);
             EXPECT_EQ(dm.allProfileSettingInfo().view().currentLanguage(), 0);
         }},
        {"12-byte all-settings record", [](Bytes&, Bytes& a) { a.resize(12); }, 0, 0,
         [](DataModuleTest&, TDM& dm) {
             EXPECT_EQ(dm.allProfileSettingInfo().view().currentLanguage(), 0);
             // A record cut to 12 bytes still gives language 0, and a first game set whose leading
             // word is 1.
             EXPECT_EQ(dm.allProfileSettingInfo().view().allgameset(0).leadingWord(), 1);
         }},
    };

    // Per case: a first start writes the defaults, marked profiles replace the five files, the
    // damage goes into the store, and every value's and file's bytes are recorded before the
    // second start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        // Runs a whole start and shutdown only to get the stored defaults.
        start().reset();
        for (std::size_t i = 0; i < kGameProfiles; ++i) writeFileBytes(profileFile(i), bytesOf(*markedProfile(static_cast<std::uint16_t>(11 + i))));
        Bytes group = value(kGroupValue);
        Bytes all = value(kAllValue);
        c.damage(group, all);
        putValue(kGroupValue, group);
        putValue(kAllValue, all);
        std::vector<Bytes> files;
        for (std::size_t i = 0; i < kGameProfiles; ++i) files.push_back(fileBytes(profileFile(i)));

        auto dm = start();
        EXPECT_EQ(dm->profileGroupIndex(), c.mode);
        EXPECT_EQ(dm->profileIndex(), c.profile);
        // The working copy must match the profile at the chosen index, whatever index the case
        // expects.
        EXPECT_EQ(dm->currentProfileInfo().view().configInfo().pointerSpeed(), pointerSpeedOf(*dm, c.profile));
        EXPECT_FALSE(dm->diagnostics().isEmpty());
        c.check(*this, *dm);

        // After the start, the damaged values and all five files must still hold exactly what was
        // put there.
        EXPECT_EQ(value(kGroupValue), group);
        EXPECT_EQ(value(kAllValue), all);
        for (std::size_t i = 0; i < kGameProfiles; ++i) EXPECT_EQ(fileBytes(profileFile(i)), files[i]) << "file " << i;
    }
}

// A value or file that exists but cannot be read is left for the user; the
// module runs on defaults in memory.
TEST_F(DataModuleTest, UnreadableStoredDataIsKeptAndDefaultsRunInMemory) {
    start().reset();
    {
        reg::Key k = key();
        ASSERT_EQ(k.writeInteger(kGroupValue, 42), reg::Error::None);  // a value of the wrong type
    }
    // One byte over the load limit, so the file cannot be loaded whole.
    writeFileBytes(profileFile(2), Bytes(TkoProfile::kMaxBlobSize + 1, 0x11));  // garbage, and long
    ASSERT_TRUE(QFile::remove(profileFile(1)));
    ASSERT_TRUE(QDir().mkdir(profileFile(1)));  // a folder where the file should be

    auto dm = start();
    EXPECT_EQ(dm->profileGroupIndex(), 0);
    EXPECT_EQ(dm->currentProfileInfo(), *defaultProfile());
    std::int32_t integer = 0;
    // The integer is still there with its type, so no binary record was written over it.
    EXPECT_EQ(key().readInteger(kGroupValue, integer), reg::Error::None);
    EXPECT_EQ(integer, 42);
    EXPECT_EQ(QFileInfo(profileFile(2)).size(), static_cast<qint64>(TkoProfile::kMaxBlobSize + 1));
    EXPECT_TRUE(QFileInfo(profileFile(1)).isDir());
    EXPECT_GE(dm->diagnostics().size(), 3);
    // Three damages are recorded for the three stored items made unreadable above.
    EXPECT_EQ(dm->damages().size(), 3);
}

namespace {

// A store whose chosen values are there but cannot be read (a damaged file, a
// store that refuses), counting the writes that would replace them.
class DamagedValues final : public reg::Backend {
public:
    // Wraps a real backend; damaged() matches value names without regard to case.
    DamagedValues(std::shared_ptr<reg::Backend> inner, QStringList names, reg::Error error)
        : inner_(std::move(inner)), names_(std::move(names)), error_(error) {}

    reg::Error openKey(reg::RootKey root, const reg::KeyPath& path, bool create) override {
        return inner_->openKey(root, path, create);
    }
    reg::Error queryValue(reg::RootKey root, const reg::KeyPath& path, const QString& name, reg::ValueInfo& info) override {
        // Listed names answer both query and read with the chosen error; every other call passes
        // through.
        return damaged(name) ? error_ : inner_->queryValue(root, path, name, info);
    }
    reg::Error readValue(reg::RootKey root, const reg::KeyPath& path, const QString& name, reg::ValueType& type,
                         std::vector<std::uint8_t>& data, std::size_t maxSize) override {
        return damaged(name) ? error_ : inner_->readValue(root, path, name, type, data, maxSize);
    }
    reg::Error writeValue(reg::RootKey root, const reg::KeyPath& path, const QString& name, reg::ValueType type,
                          std::span<const std::uint8_t> data) override {
        // Writes to listed names are counted but still passed on, so a write over a damaged value
        // both shows in the count and lands in the inner store.
        if (damaged(name)) ++writesOverDamaged;
        return inner_->writeValue(root, path, name, type, data);
    }
    reg::Error deleteValue(reg::RootKey root, const reg::KeyPath& path, const QString& name) override {
        return inner_->deleteValue(root, path, name);
    }
    reg::Error valueNames(reg::RootKey root, const reg::KeyPath& path, QStringList& names) override {
        return inner_->valueNames(root, path, names);
    }

    int writesOverDamaged = 0;

private:
    bool damaged(const QString& name) const { return names_.contains(name, Qt::CaseInsensitive); }

    std::shared_ptr<reg::Backend> inner_;
    QStringList names_;
    reg::Error error_;
};

}  // namespace

// A settings value that is there but cannot be read, for whatever reason the
// store gives, is never replaced by defaults: not at start-up, not on a reload.
TEST_F(DataModuleTest, SettingsValuesThatCannotBeReadAreNeverReplacedByDefaults) {
    // One pass for each error a store can report for a value that exists.
    for (const reg::Error error : {reg::Error::Corrupt, reg::Error::Io, reg::Error::TooLarge, reg::Error::WrongType}) {
        SCOPED_TRACE(reg::errorText(error));
        freshStore();
        start().reset();
        Bytes group = value(kGroupValue);
        putI32(group, 0, 1);  // mode 1: unlike the default record
        putValue(kGroupValue, group);
        const Bytes all = value(kAllValue);

        // Only this module sees the errors; the fixture's value() reads through backend and sees
        // the real bytes.
        auto damaged = std::make_shared<DamagedValues>(backend, QStringList{kGroupValue, kAllValue}, error);
        TDM::Environment e = env();
        e.registryBackend = damaged;
        TDM dm(e);
        EXPECT_EQ(dm.profileGroupIndex(), 0) << "runs on the default record in memory";
        EXPECT_FALSE(dm.diagnostics().isEmpty());
        // Reloads go through the same failing reads and must leave the mode unchanged as well.
        dm.LoadProfileGroupSettingInfoFromRegistry();
        dm.LoadAllProfileInfoFromRegistry();
        EXPECT_EQ(dm.profileGroupIndex(), 0);

        EXPECT_EQ(damaged->writesOverDamaged, 0);
        EXPECT_EQ(value(kGroupValue), group);
        EXPECT_EQ(value(kAllValue), all);
    }
}

namespace {

// The file of a registry value in the file store of the fixture.
QString valueFileOf(const QString& root, const QString& valueName) {
    // Each key level is lowercased with ".k" appended, and the value name is lowercased with ".v";
    // kGroupValue, for example, gives profilesettinggroup.pfd.v.
    return root + QStringLiteral("/registry/user/software.k/rvmouseseriesx740.k/") + valueName.toLower() + QStringLiteral(".v");
}

QStringList keptCopiesOf(const QString& file) {
    const QFileInfo info(file);
    // Lists the copies kept beside a damaged file, named after it plus ".damaged-" and a suffix.
    return QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
}

Bytes randomBytes(std::size_t n, std::uint32_t seed) {
    Bytes b(n);
    std::uint32_t x = seed;
    for (auto& byte : b) {
        // Each byte is the top byte of the generator's next state, so a seed always yields the
        // same bytes.
        x = x * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}

}  // namespace

// A group value whose tail is garbage holds "names" no program of this
// system writes: it is damage, the defaults are shown (so the profiles are
// found in their own files), its bytes are kept beside it, and nothing is
// saved over it before the user is told.
TEST_F(DataModuleTest, AGroupValueOfGarbageIsKeptAndTheDefaultsShownNotFiveFilesOfGarbageNames) {
    // Four seeds give four different garbage tails, each on a fresh store.
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        freshStore();
        start().reset();
        for (std::size_t i = 0; i < kGameProfiles; ++i) writeFileBytes(profileFile(i), bytesOf(*markedProfile(static_cast<std::uint16_t>(11 + i))));
        const QString file = valueFileOf(root, kGroupValue);
        Bytes stored = fileBytes(file);
        // The first 45 bytes are kept and everything after them is replaced; the assert ensures
        // there is a tail to replace.
        ASSERT_GT(stored.size(), 45u);
        const Bytes tail = randomBytes(stored.size() - 45, seed);
        std::copy(tail.begin(), tail.end(), stored.begin() + 45);
        writeFileBytes(file, stored);

        auto dm = start();
        // Only the five default names are in the folder, so no file was made for a garbage name.
        EXPECT_EQ(QDir(profilesFolder()).entryList(QDir::Files).size(), 5) << "no files of garbage names";
        for (int i = 0; i < 5; ++i) EXPECT_EQ(pointerSpeedOf(*dm, i), 11 + i);
        ASSERT_EQ(dm->damages().size(), 1);
        const StoreDamage& damage = dm->damages().first();
        EXPECT_EQ(damage.stored, kGroupValue);
        EXPECT_FALSE(damage.isFile);
        EXPECT_EQ(damage.shown, StoreDamage::Shown::Defaults);
        EXPECT_EQ(fileBytes(damage.keptAt), stored);
        // The kept copy holds exactly the damaged bytes and lies in the same folder as the value's
        // file.
        EXPECT_EQ(QFileInfo(damage.keptAt).absolutePath(), QFileInfo(file).absolutePath());

        // Not saved over until the user is told; then it may be.
        EXPECT_FALSE(dm->SaveProfileGroupSettingInfoToRegistry());
        EXPECT_EQ(fileBytes(file), stored);
        dm->damagesTold();
        EXPECT_TRUE(dm->SaveProfileGroupSettingInfoToRegistry());
        EXPECT_NE(fileBytes(file), stored);
        EXPECT_EQ(fileBytes(damage.keptAt), stored) << "the kept copy stays";
        EXPECT_FALSE(valueNames().join(QLatin1Char(' ')).contains(QStringLiteral("damaged"))) << "no reader takes the copy for a value";
    }
}

// The group value's file damaged in other ways: each is noted once, kept
// beside it as it was, and saved over by neither program before the user is
// told; the other program (Sentry, which tells no one) never saves over it,
// until a reload finds the value sound again.
TEST_F(DataModuleTest, ADamagedGroupValueIsKeptAndNotSavedOverBeforeTheUserIsTold) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        StoreDamage::Shown shown;
    };
    // Damage ranges from one flipped header bit to cut lengths and random bytes; the last field
    // says whether defaults or a repaired record is shown.
    const Case cases[] = {
        {"one bit of the header", [](Bytes& b) { b[5] ^= 0x10; }, StoreDamage::Shown::Defaults},
        {"zero length", [](Bytes& b) { b.clear(); }, StoreDamage::Shown::Defaults},
        {"cut in its header", [](Bytes& b) { b.resize(30); }, StoreDamage::Shown::Defaults},
        {"cut in its data", [](Bytes& b) { b.resize(1000); }, StoreDamage::Shown::Repaired},
        {"random", [](Bytes& b) { b = randomBytes(b.size(), 7); }, StoreDamage::Shown::Defaults},
        {"a mode out of range", [](Bytes& b) { b[39 + 3] = 0x40; }, StoreDamage::Shown::Repaired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        {
            auto first = start();
            // The first instance switches to mode 1 and saves, so the stored record differs from
            // the defaults.
            ASSERT_TRUE(first->SwitchToProfileGroup(1));
            ASSERT_TRUE(first->SaveProfileGroupSettingInfoToRegistry());
        }
        const QString file = valueFileOf(root, kGroupValue);
        Bytes stored = fileBytes(file);
        c.damage(stored);
        writeFileBytes(file, stored);

        TDM::Environment sentryEnv = env();
        // Sentry gets its own store object on the same folders, as a second process would.
        sentryEnv.registryBackend = openStore();
        TDM sentry(sentryEnv);
        auto tuner = start();
        // Both instances must find the same single damage, with the same kind of fallback.
        for (const TDM* dm : {&sentry, tuner.get()}) {
            ASSERT_EQ(dm->damages().size(), 1);
            EXPECT_EQ(dm->damages().first().stored, kGroupValue);
            EXPECT_EQ(dm->damages().first().shown, c.shown);
        }
        ASSERT_EQ(keptCopiesOf(file).size(), 1) << "the same damage is kept once";
        EXPECT_EQ(fileBytes(tuner->damages().first().keptAt), stored);

        // Sentry follows a mode switch on the mouse: in memory only.
        EXPECT_TRUE(sentry.SwitchToProfileGroup(0));
        EXPECT_FALSE(sentry.SaveProfileGroupSettingInfoToRegistry());
        sentry.LoadProfileGroupSettingInfoFromRegistry();
        EXPECT_FALSE(tuner->SaveProfileGroupSettingInfoToRegistry());
        EXPECT_EQ(fileBytes(file), stored);

        // Tuner has told the user: its Apply saves, and Sentry, reloading
        // what Tuner saved, may save again.
        tuner->damagesTold();
        EXPECT_TRUE(tuner->SaveProfileGroupSettingInfoToRegistry());
        sentry.LoadProfileGroupSettingInfoFromRegistry();
        // Once Tuner has saved a sound record, Sentry's reload reads it and lifts Sentry's hold,
        // so its save succeeds.
        EXPECT_TRUE(sentry.SaveProfileGroupSettingInfoToRegistry());
    }
}

// A named pipe in the place of a settings value's file (a plain open of it
// would wait for a writer for ever): the program starts at once on the
// defaults and tells of each, and the pipes are left as they are, never
// saved over, however often they are met again.
TEST_F(DataModuleTest, ANamedPipeInPlaceOfASettingsValueIsToldAndLeftAsItIs) {
    start().reset();
    // Both settings values' files are replaced by FIFOs made with mkfifo.
    const QStringList pipes{valueFileOf(root, kGroupValue), valueFileOf(root, kAllValue)};
    for (const QString& pipe : pipes) {
        ASSERT_TRUE(QFile::remove(pipe));
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    }

    // PipeRelease covers the pipes for the rest of the test; its finished() check below tells
    // whether the store waited on one.
    px::testing::PipeRelease release(pipes);
    auto dm = start();
    // Told at once, yet both saves still fail: a damage with no kept copy stays held.
    dm->damagesTold();
    dm->LoadProfileGroupSettingInfoFromRegistry();
    dm->LoadAllProfileInfoFromRegistry();
    EXPECT_FALSE(dm->SaveProfileGroupSettingInfoToRegistry());
    EXPECT_FALSE(dm->SaveBackAllProfileSettingInfo());
    ASSERT_TRUE(release.finished()) << "the store waited on a pipe";

    EXPECT_EQ(dm->profileGroupIndex(), 0);
    ASSERT_EQ(dm->damages().size(), 2);
    EXPECT_EQ(dm->damagesHeld().size(), 2);
    for (const StoreDamage& damage : dm->damages()) {
        SCOPED_TRACE(damage.stored.toStdString());
        EXPECT_TRUE(pipes.contains(damage.where));
        // No copy is kept and none counts as failed, since nothing was read from the pipe.
        EXPECT_TRUE(damage.keptAt.isEmpty());
        EXPECT_FALSE(damage.copyFailed);
        EXPECT_EQ(storeDamageNotice(damage.where, damage.keptAt, damage.copyFailed, true).detail,
                  damage.where + QStringLiteral(" cannot be read and is left as it is"));
    }
    for (const QString& pipe : pipes) {
        struct stat st {};
        // lstat examines the entry itself, confirming each is still a FIFO.
        ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << pipe.toStdString();
    }
}

// Damaged bytes that were read but could not be copied: the user is told
// that the copy failed, not that the value cannot be read, and it is held.
TEST_F(DataModuleTest, ADamagedValueWhoseCopyCannotBeWrittenIsToldAsSuchAndHeld) {
    start().reset();
    const QString file = valueFileOf(root, kGroupValue);
    Bytes stored = fileBytes(file);
    // One flipped header bit, the same damage as the first case of the table above.
    stored[5] ^= 0x10;
    writeFileBytes(file, stored);
    // The hook returns false only for targets containing ".damaged-", so making the kept copy
    // fails while other renames go on.
    files::setBeforeRenameHookForTesting([](const QString& target) { return !target.contains(QStringLiteral(".damaged-")); });
    auto dm = start();
    // Cleared straight after the start, so later steps rename as usual.
    files::setBeforeRenameHookForTesting({});

    ASSERT_EQ(dm->damages().size(), 1);
    const StoreDamage& damage = dm->damages().first();
    EXPECT_TRUE(damage.keptAt.isEmpty());
    EXPECT_TRUE(damage.copyFailed);
    EXPECT_EQ(damage.where, file);
    EXPECT_EQ(storeDamageNotice(damage.where, damage.keptAt, damage.copyFailed, true).detail,
              file + QStringLiteral(" cannot be copied and is left as it is"));
    EXPECT_TRUE(keptCopiesOf(file).isEmpty());
    dm->damagesTold();
    // Told, but still held because no copy was kept, so the save fails and the file keeps its
    // bytes.
    EXPECT_FALSE(dm->SaveProfileGroupSettingInfoToRegistry());
    EXPECT_EQ(fileBytes(file), stored);
}

// A profile file that cannot be read is never saved over.
TEST_F(DataModuleTest, AnUnreadableProfileFileIsNeverSavedOver) {
    start().reset();
    ASSERT_TRUE(QFile::remove(profileFile(3)));
    ASSERT_TRUE(QDir().mkdir(profileFile(3)));  // nothing to read, nothing to keep

    auto dm = start();
    ASSERT_EQ(dm->damages().size(), 1);
    EXPECT_EQ(dm->damages().first().stored, profileFile(3));
    EXPECT_EQ(dm->damages().first().where, profileFile(3));
    EXPECT_TRUE(dm->damages().first().keptAt.isEmpty());
    EXPECT_FALSE(dm->damages().first().copyFailed) << "there was nothing to copy";
    dm->damagesTold();
    ASSERT_EQ(dm->damagesHeld().size(), 1) << "still held: its bytes are not kept";
    EXPECT_EQ(dm->damagesHeld().first().stored, profileFile(3));
    EXPECT_FALSE(dm->SaveBackAllProfileInfoToFile()) << "the one it could not read is not saved over";
    EXPECT_TRUE(QFileInfo(profileFile(3)).isDir());
}

// A stored profile file may be longer than its record. Its first record is
// the profile, and a save gives back what follows too, as far as a load
// reads; of a file longer than that, the whole is kept beside it before
// anything is saved over it.
TEST_F(DataModuleTest, AProfileFileLongerThanItsRecordKeepsWhatFollowsWhenSavedAgain) {
    struct Case {
        const char* what;
        std::size_t tail;
        std::uint8_t fill;
    };
    // Tails from 3 bytes to two million; beyondLimit below is true only when the whole file
    // exceeds kMaxBlobSize.
    const Case cases[] = {
        {"a few bytes more", 3, 0x5A},
        {"half the read limit more", TkoProfile::kMaxBlobSize / 2, 0x5A},
        {"up to the read limit", TkoProfile::kMaxBlobSize - TMOUSEPROFILEINFO::kSize, 0x33},
        {"two million zero bytes more", 2'000'000, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshStore();
        start().reset();
        Bytes stored = bytesOf(*markedProfile(31));
        stored.resize(stored.size() + c.tail, c.fill);
        writeFileBytes(profileFile(1), stored);
        const bool beyondLimit = stored.size() > TkoProfile::kMaxBlobSize;

        auto dm = start();
        EXPECT_EQ(pointerSpeedOf(*dm, 1), 31);
        // Only a file over the limit is a damage; it is shown as repaired and kept whole before
        // any save.
        ASSERT_EQ(dm->damages().size(), beyondLimit ? 1 : 0);
        if (beyondLimit) {
            EXPECT_EQ(dm->damages().first().stored, profileFile(1));
            EXPECT_EQ(dm->damages().first().shown, StoreDamage::Shown::Repaired);
            EXPECT_EQ(fileBytes(dm->damages().first().keptAt), stored) << "kept whole";
            dm->damagesTold();
        }
        ASSERT_TRUE(dm->SwitchToProfile(1));
        dm->currentProfileInfo().view().configInfo().setPointerSpeed(32);
        dm->SaveBackToCurrentProfileInfo();
        ASSERT_TRUE(dm->SaveBackAllProfileInfoToFile());

        // The expected file is the new record followed by the stored bytes after it, up to
        // kMaxBlobSize. A 3-byte tail gives three 0x5A bytes after the record; the two-million
        // case is cut at the limit.
        Bytes expected = bytesOf(*markedProfile(32));
        expected.insert(expected.end(), stored.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                        stored.begin() + static_cast<std::ptrdiff_t>(std::min(stored.size(), TkoProfile::kMaxBlobSize)));
        EXPECT_EQ(fileBytes(profileFile(1)), expected);
        dm.reset();
        EXPECT_EQ(pointerSpeedOf(*start(), 1), 32);
    }
}

// A 10-byte profile file: the rest of the profile comes from the defaults, not from zeros.
TEST_F(DataModuleTest, ShortStoredProfilesAreCompletedNotPaddedWithZeros) {
    start().reset();
    auto marked = markedProfile(17);
    const Bytes head(marked->raw.begin(), marked->raw.begin() + 10);
    writeFileBytes(profileFile(1), head);

    auto dm = start();
    // Start-up: the missing tail is the default profile's.
    auto expected = defaultProfile();
    std::copy(head.begin(), head.end(), expected->raw.begin());
    auto read = std::make_unique<TMOUSEPROFILEINFO>();
    // Filled with 0xEE so any byte the read left alone would show.
    read->raw.fill(0xEE);
    ASSERT_TRUE(dm->ReadProfileInfo(*read, 1));
    EXPECT_EQ(*read, *expected);
    // Completing the profile happens in memory only; the file keeps its 10 bytes.
    EXPECT_EQ(fileBytes(profileFile(1)), head);

    // An import of a short file replaces the start of the working copy; the
    // rest keeps what the working copy held, and the saved value is whole.
    dm->currentProfileInfo().view().configInfo().setPointerSpeed(19);
    const QString shortFile = root + QStringLiteral("/short.pfd");
    writeFileBytes(shortFile, Bytes{0x03, 0x01, 0x00, 0x00});
    EXPECT_TRUE(dm->LoadCurrentProfileInfoFromFile(shortFile));
    // Only the first four bytes are replaced. 03 01 read as a little-endian 16-bit number is 259,
    // and the pointer speed set before the import stays 19.
    EXPECT_EQ(dm->currentProfileInfo().view().profileHeader().fFileVersion(), 259);
    EXPECT_EQ(dm->currentProfileInfo().view().configInfo().pointerSpeed(), 19);
    ASSERT_TRUE(dm->SaveCurrentProfileInfoToRegistry());
    EXPECT_EQ(value(QStringLiteral("Profile1.pfd")), bytesOf(dm->currentProfileInfo()));
}

TEST_F(DataModuleTest, ALongerImportKeepsOneProfileAndAMissingOneChangesNothing) {
    auto dm = start();
    auto marked = markedProfile(23);
    Bytes longer = bytesOf(*marked);
    longer.resize(longer.size() + 4000, 0x5A);
    const QString longFile = root + QStringLiteral("/long.pfd");
    writeFileBytes(longFile, longer);

    ASSERT_TRUE(dm->LoadCurrentProfileInfoFromFile(longFile));
    // Of the import, which is 4000 bytes longer than a record, only one record's worth (kSize) is
    // kept in the blob.
    EXPECT_EQ(dm->profileBlob(0)->stream().size(), TMOUSEPROFILEINFO::kSize);
    ASSERT_TRUE(dm->SaveCurrentProfileInfoToRegistry());
    EXPECT_EQ(value(QStringLiteral("Profile1.pfd")), bytesOf(*marked));

    EXPECT_FALSE(dm->LoadCurrentProfileInfoFromFile(root + QStringLiteral("/none.pfd")));
    // A missing file fails and leaves the working copy as it was.
    EXPECT_EQ(bytesOf(dm->currentProfileInfo()), bytesOf(*marked));
}

TEST_F(DataModuleTest, RegistryStoredProfileWithoutValueStartsFromDefaults) {
    start().reset();
    Bytes group = value(kGroupValue);
    // Slot 2 is marked as stored in the registry and its file is removed, so no stored copy exists
    // anywhere.
    group[entryOffset(2) + kEntryFlag] = StorageFlag::kRegistry;
    putValue(kGroupValue, group);
    ASSERT_TRUE(QFile::remove(profileFile(2)));

    auto dm = start();
    // The slot starts from the default profile (pointer speed 10), and nothing is written for it,
    // neither file nor value.
    EXPECT_EQ(pointerSpeedOf(*dm, 2), 10);
    EXPECT_FALSE(QFileInfo::exists(profileFile(2)));
    EXPECT_FALSE(hasValue(QStringLiteral("Profile3.pfd")));

    // Once saved, the next start reads it from the registry.
    ASSERT_TRUE(dm->SwitchToProfile(2));
    dm->currentProfileInfo().view().configInfo().setPointerSpeed(4);
    ASSERT_TRUE(dm->SaveCurrentProfileInfoToRegistry());
    dm.reset();
    EXPECT_EQ(pointerSpeedOf(*start(), 2), 4);
}

// Sentry's road: Tuner saves, then Sentry reloads from the same store.
TEST_F(DataModuleTest, WhatOneInstanceSavesTheOtherReloads) {
    auto tuner = start();
    TDM::Environment sentryEnv = env();
    sentryEnv.registryBackend = openStore();
    // A separate store object on the same folders.
    auto sentry = std::make_unique<TDM>(sentryEnv);

    // Tuner saves profile 0, switches to mode 1, edits and saves that profile, then saves both
    // settings records.
    tuner->currentProfileInfo().view().configInfo().setPointerSpeed(3);
    ASSERT_TRUE(tuner->SaveCurrentProfileInfoToRegistry());
    ASSERT_TRUE(tuner->SwitchToProfileGroup(1));
    tuner->currentProfileInfo().view().configInfo().setReportRate(250);
    tuner->currentProfileInfo().view().configInfo().ledConfig().setR(77);
    ASSERT_TRUE(tuner->SaveCurrentProfileInfoToRegistry());
    ASSERT_TRUE(tuner->SaveProfileGroupSettingInfoToRegistry());
    ASSERT_TRUE(tuner->SaveBackAllProfileSettingInfo());

    // Sentry reloads in this order: all-settings, group, then current profile.
    sentry->LoadAllProfileInfoFromRegistry();
    sentry->LoadProfileGroupSettingInfoFromRegistry();
    sentry->LoadCurrentProfileInfoFromRegistry();
    EXPECT_EQ(sentry->profileGroupIndex(), 1);
    EXPECT_EQ(sentry->profileIndex(), 1);
    EXPECT_EQ(sentry->allProfileSettingInfo().view().currentGame(), 1);
    EXPECT_EQ(sentry->currentProfileInfo(), tuner->currentProfileInfo());
    EXPECT_EQ(sentry->profileSettingGroup(), tuner->profileSettingGroup());

    // Back to mode 0: the first profile's saved edit comes through too.
    ASSERT_TRUE(tuner->SwitchToProfileGroup(0));
    ASSERT_TRUE(tuner->SaveProfileGroupSettingInfoToRegistry());
    sentry->LoadProfileGroupSettingInfoFromRegistry();
    sentry->LoadCurrentProfileInfoFromRegistry();
    EXPECT_EQ(sentry->profileIndex(), 0);
    EXPECT_EQ(sentry->currentProfileInfo().view().configInfo().pointerSpeed(), 3);
}

TEST_F(DataModuleTest, SwitchesRefuseIndexesOutsideTheModel) {
    auto dm = start();
    ASSERT_TRUE(dm->SwitchToProfile(3));
    dm->currentProfileInfo().view().configInfo().setPointerSpeed(2);  // an edit not copied back
    const auto before = std::make_unique<TMOUSEPROFILEINFO>(dm->currentProfileInfo());

    // Indexes 5, -1 and 1000 lie outside the five profiles; each is refused by both switch and
    // read, and has no blob.
    for (const int index : {5, -1, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(dm->SwitchToProfile(index));
        auto r = std::make_unique<TMOUSEPROFILEINFO>();
        EXPECT_FALSE(dm->ReadProfileInfo(*r, index));
        EXPECT_EQ(dm->profileBlob(index), nullptr);
    }
    for (const int mode : {2, -1}) EXPECT_FALSE(dm->SwitchToProfileGroup(mode));
    // A mode whose profile index the caller set out of range in memory.
    dm->profileSettingGroup().view().setProfileIndexOfProfileGroup(1, 7);
    EXPECT_FALSE(dm->SwitchToProfileGroup(1));

    // None of the refusals changed the mode, the profile, the current game or the unsaved edit.
    EXPECT_EQ(dm->profileIndex(), 3);
    EXPECT_EQ(dm->profileGroupIndex(), 0);
    EXPECT_EQ(dm->allProfileSettingInfo().view().currentGame(), 3);
    EXPECT_EQ(dm->currentProfileInfo(), *before);

    // A valid switch drops the edit that was not copied back.
    ASSERT_TRUE(dm->SwitchToProfile(4));
    ASSERT_TRUE(dm->SwitchToProfile(3));
    // Back on profile 3, the working copy comes from its blob, so the pointer speed is the default
    // 10 again.
    EXPECT_EQ(dm->currentProfileInfo().view().configInfo().pointerSpeed(), 10);
}

TEST_F(DataModuleTest, RebindingTheCurrentProfile) {
    auto dm = start();
    const QString elsewhere = root + QStringLiteral("/exports");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(dm->SaveBackAllProfileInfoToRegistry());

    struct Refusal {
        const char* why;
        QString path;
    };
    // Each path must be refused, leaving entry 0 and its blob on the default name and folder.
    // Seventeen n's plus ".pfd" make 21 characters; sixteen plus ".pfd" make 20, which fits.
    const Refusal refusals[] = {
        {"name of 21 characters", elsewhere + QLatin1Char('/') + QString(17, QLatin1Char('n')) + QStringLiteral(".pfd")},
        {"folder of 1024 characters", QLatin1Char('/') + QString(1023, QLatin1Char('f')) + QStringLiteral("/a.pfd")},
        {"missing folder", root + QStringLiteral("/nowhere/a.pfd")},
        {"another profile's name", elsewhere + QStringLiteral("/PROFILE2.pfd")},
        {"the name of the key's profile id value", elsewhere + QStringLiteral("/ProfileID")},
        {"relative path", QStringLiteral("exports/a.pfd")},
        {"no file name", elsewhere + QLatin1Char('/')},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.why);
        EXPECT_FALSE(dm->ChangeCurrentProfileFileNameAndPath(r.path));
        EXPECT_EQ(dm->profileBlob(0)->FileName(), QStringLiteral("Profile1.pfd"));
        EXPECT_EQ(dm->profileBlob(0)->FilePath(), profilesFolder() + QLatin1Char('/'));
        EXPECT_EQ(dm->profileSettingGroup().view().profileSettingList(0).fileName(), QStringLiteral("Profile1.pfd"));
        EXPECT_EQ(dm->profileSettingGroup().view().profileSettingList(0).filePath(), profilesFolder());
    }

    // Twenty characters fit.
    const QString name = QString(16, QLatin1Char('n')) + QStringLiteral(".pfd");
    ASSERT_TRUE(dm->ChangeCurrentProfileFileNameAndPath(elsewhere + QLatin1Char('/') + name));
    const auto entry = dm->profileSettingGroup().view().profileSettingList(0);
    EXPECT_EQ(entry.fileName(), name);
    EXPECT_EQ(entry.filePath(), elsewhere);
    // The new name and folder go into entry 0, which is marked as stored in a file.
    EXPECT_EQ(entry.storageFlag(), StorageFlag::kFile);
    dm->currentProfileInfo().view().configInfo().setPointerSpeed(6);
    ASSERT_TRUE(dm->SaveCurrentProfileInfoToRegistry());
    ASSERT_TRUE(dm->SaveCurrentProfileInfoToFile());
    EXPECT_EQ(value(name), bytesOf(dm->currentProfileInfo()));
    EXPECT_EQ(fileBytes(elsewhere + QLatin1Char('/') + name), bytesOf(dm->currentProfileInfo()));
    // The registry value now goes under the new name, while the old Profile1.pfd value keeps its
    // earlier bytes.
    EXPECT_EQ(value(QStringLiteral("Profile1.pfd")), bytesOf(*defaultProfile()));  // the old value stays
}

TEST_F(DataModuleTest, ResetsChangeMemoryOnly) {
    auto dm = start();
    dm->currentProfileInfo().view().configInfo().setReportRate(125);
    dm->currentProfileInfo().view().configInfo().setCPILevel(6);
    dm->currentProfileInfo().view().configInfo().setFireKeySpeed(30);

    // This reset brings report rate 500 and fire key speed 5 to the working copy; the CPI reset
    // then leaves cpiLevel at 6.
    dm->RestoreToDefaultLightAndReportAdvancedSetting();
    EXPECT_EQ(dm->currentProfileInfo().view().configInfo().reportRate(), 500);
    EXPECT_EQ(dm->currentProfileInfo().view().configInfo().fireKeySpeed(), 5);
    dm->RestoreToDefaultCPISetting();
    EXPECT_EQ(dm->currentProfileInfo().view().configInfo().cpiLevel(), 6);
    auto blob = std::make_unique<TMOUSEPROFILEINFO>();
    dm->ReadProfileInfo(*blob, 0);
    EXPECT_EQ(*blob, *defaultProfile()) << "page resets touch the working copy only";

    dm->SaveBackToCurrentProfileInfo();
    // After the copy-back, Reset All returns the blob and the profile file to the defaults without
    // creating a registry value.
    dm->RestoreCurrentProfileInfoToDefault();
    // Reset All writes the default's fields over the blob; CPILevel is one.
    EXPECT_EQ(dm->currentProfileInfo(), *defaultProfile());
    EXPECT_EQ(fileBytes(profileFile(0)), bytesOf(*defaultProfile()));
    EXPECT_FALSE(hasValue(QStringLiteral("Profile1.pfd")));
}

TEST_F(DataModuleTest, ReadsConfigIniFromTheProgramFolder) {
    QFile ini(programFolder + QStringLiteral("/config.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // One [OtherConfig] key and one [HelpFiles] entry; the help entry is kept as a single
    // "key=value" string.
    ini.write("[OtherConfig]\nNoLogo=1\n[HelpFiles]\n0409=help\\en.pdf\n");
    ini.close();
    auto dm = start();
    EXPECT_EQ(dm->otherConfig().nologo, 1);
    EXPECT_EQ(dm->otherConfig().helpFile, QStringList{QStringLiteral("0409=help\\en.pdf")});
}
