// The registry API as callers see it, run against both backends: a store that
// behaves differently in memory than on disk would let tests pass that the
// programs then fail.
#include "platform/registry/registry.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <functional>
#include <random>

using namespace px::registry;

namespace {

// Each byte is the low 8 bits of one mt19937 draw, so the same n and seed always give the same
// bytes. That is why randomBytes(10, 8) can be called again later to rebuild the expected value
// instead of keeping a copy.
std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

// One test parameter. The name labels the case in output and in test names. make is called once
// per test, so every test starts with a fresh store.
struct BackendCase {
    const char* name;
    std::function<std::shared_ptr<Backend>()> make;
};

// gtest calls this to print a parameter. Without it, gtest would dump the raw bytes of the struct,
// std::function included, instead of the backend's name.
void PrintTo(const BackendCase& c, std::ostream* os) { *os << c.name; }

class RegistryTest : public ::testing::TestWithParam<BackendCase> {
protected:
    // Each test gets a new backend. In the Files case that also means a new temporary folder, so
    // keys written by one test never show up in another.
    void SetUp() override { backend = GetParam().make(); }

    // EXPECT_EQ rather than ASSERT_EQ, because ASSERT_* cannot be used in a function that returns
    // a value. A failed open is recorded with the path in the message, and the test goes on with
    // whatever key came back. The defaults open or create under the current-user root.
    Key open(const QString& path, OpenMode mode = OpenMode::Create, RootKey root = HKEY_CURRENT_USER) {
        Key key;
        EXPECT_EQ(openKey(backend, root, path, mode, key), Error::None) << path.toStdString();
        return key;
    }

    std::shared_ptr<Backend> backend;
};

// Covers a large binary value (109888 bytes), a zero-length one, a negative integer and the
// largest int32, each read back and described by valueInfo.
TEST_P(RegistryTest, BinaryAndIntegerValuesRoundTrip) {
    Key key = open(QStringLiteral("software\\RVMouseSeriesX740"));
    const auto image = randomBytes(109888, 7);
    ASSERT_EQ(key.writeBinary(QStringLiteral("Profile1.pfd"), image), Error::None);
    // A zero-length value is stored as a value of its own, distinct from an absent one, as the
    // later valueInfo size of 0 shows.
    ASSERT_EQ(key.writeBinary(QStringLiteral("Empty"), {}), Error::None);
    ASSERT_EQ(key.writeInteger(QStringLiteral("ProfileID"), -5), Error::None);
    ASSERT_EQ(key.writeInteger(QStringLiteral("Max"), 0x7FFFFFFF), Error::None);

    std::vector<std::uint8_t> back;
    ASSERT_EQ(key.readBinary(QStringLiteral("Profile1.pfd"), back), Error::None);
    EXPECT_EQ(back, image);
    // Prefilling the buffer with three bytes proves that reading an empty value clears the output
    // rather than leaving old contents behind.
    back.assign(3, 1);
    ASSERT_EQ(key.readBinary(QStringLiteral("Empty"), back), Error::None);
    EXPECT_TRUE(back.empty());
    std::int32_t v = 0;
    ASSERT_EQ(key.readInteger(QStringLiteral("ProfileID"), v), Error::None);
    EXPECT_EQ(v, -5);
    ASSERT_EQ(key.readInteger(QStringLiteral("Max"), v), Error::None);
    EXPECT_EQ(v, 0x7FFFFFFF);

    ValueInfo info;
    ASSERT_EQ(key.valueInfo(QStringLiteral("Profile1.pfd"), info), Error::None);
    EXPECT_EQ(info.type, ValueType::Binary);
    EXPECT_EQ(info.size, 109888u);
    ASSERT_EQ(key.valueInfo(QStringLiteral("Empty"), info), Error::None);
    EXPECT_EQ(info.size, 0u);
    ASSERT_EQ(key.valueInfo(QStringLiteral("ProfileID"), info), Error::None);
    EXPECT_EQ(info.type, ValueType::Integer);
    // An integer reports 4 bytes whatever its value, since it is an int32.
    EXPECT_EQ(info.size, 4u);

    // A value is replaced whole, also by a shorter one.
    ASSERT_EQ(key.writeBinary(QStringLiteral("Profile1.pfd"), randomBytes(10, 8)), Error::None);
    ASSERT_EQ(key.readBinary(QStringLiteral("Profile1.pfd"), back), Error::None);
    EXPECT_EQ(back, randomBytes(10, 8));
}

// Existing mode never creates. Create mode makes every missing parent. Paths are split on
// backslashes, case-insensitively, per root.
TEST_P(RegistryTest, KeysOpenWithOrWithoutCreating) {
    Key key;
    EXPECT_EQ(openKey(backend, HKEY_CURRENT_USER, QStringLiteral("software\\Missing"), OpenMode::Existing, key),
              Error::KeyNotFound);
    EXPECT_FALSE(key.isOpen());
    // A key that failed to open still answers calls, with KeyNotFound instead of touching any
    // store.
    EXPECT_EQ(key.writeInteger(QStringLiteral("x"), 1), Error::KeyNotFound);

    ASSERT_EQ(openKey(backend, HKEY_CURRENT_USER, QStringLiteral("software\\Missing\\Deep"), OpenMode::Create, key),
              Error::None);
    EXPECT_TRUE(key.isOpen());
    // The parents were made on the way, and empty segments do not count.
    EXPECT_EQ(openKey(backend, HKEY_CURRENT_USER, QStringLiteral("software"), OpenMode::Existing, key), Error::None);
    // Leading, trailing and doubled backslashes are skipped, and the case differs from the
    // creating call, yet this resolves to the same software\Missing\Deep key.
    EXPECT_EQ(openKey(backend, HKEY_CURRENT_USER, QStringLiteral("\\software\\\\missing\\deep\\"), OpenMode::Existing, key),
              Error::None);
    // The two roots are separate stores.
    EXPECT_EQ(openKey(backend, HKEY_LOCAL_MACHINE, QStringLiteral("software"), OpenMode::Existing, key), Error::KeyNotFound);
    // A root of 0 (or any other handle) is refused before the store is asked.
    for (RootKey bad : {RootKey{0}, RootKey{0x80000000u}, RootKey{0x80000003u}})
        EXPECT_EQ(openKey(backend, bad, QStringLiteral("software"), OpenMode::Create, key), Error::InvalidRoot);
}

// Key paths and value names match case-insensitively, and a later write keeps the spelling it was
// given.
TEST_P(RegistryTest, NamesCompareWithoutCase) {
    Key a = open(QStringLiteral("Software\\RVMouseSeriesX740"));
    ASSERT_EQ(a.writeInteger(QStringLiteral("ProfileID"), 3), Error::None);
    Key b = open(QStringLiteral("SOFTWARE\\rvmouseseriesx740"), OpenMode::Existing);
    std::int32_t v = 0;
    ASSERT_EQ(b.readInteger(QStringLiteral("PROFILEid"), v), Error::None);
    EXPECT_EQ(v, 3);
    // Because the match ignores case, this overwrites the existing value and renames it. The list
    // below therefore holds exactly one name, in the new spelling.
    ASSERT_EQ(b.writeInteger(QStringLiteral("profileID"), 4), Error::None);  // same value, new spelling
    QStringList names;
    ASSERT_EQ(a.valueNames(names), Error::None);
    EXPECT_EQ(names, QStringList{QStringLiteral("profileID")});
    ASSERT_EQ(a.readInteger(QStringLiteral("ProfileID"), v), Error::None);
    EXPECT_EQ(v, 4);
}

// Every failing read must leave its output untouched, which is checked against the prefilled data
// and the 42 in v.
TEST_P(RegistryTest, MissingWrongTypeAndOversizedValuesFailCleanly) {
    Key key = open(QStringLiteral("software\\t"));
    ASSERT_EQ(key.writeBinary(QStringLiteral("bin"), randomBytes(100, 1)), Error::None);
    ASSERT_EQ(key.writeInteger(QStringLiteral("int"), 1), Error::None);

    const std::vector<std::uint8_t> untouched{9, 9};
    std::vector<std::uint8_t> data = untouched;
    std::int32_t v = 42;
    EXPECT_EQ(key.readBinary(QStringLiteral("absent"), data), Error::ValueNotFound);
    EXPECT_FALSE(key.valueExists(QStringLiteral("absent")));
    EXPECT_EQ(key.readBinary(QStringLiteral("int"), data), Error::WrongType);
    EXPECT_EQ(key.readInteger(QStringLiteral("bin"), v), Error::WrongType);
    // The optional third argument caps the size. The value is 100 bytes, so a cap of 99 gives
    // TooLarge, while 100 (two lines down) succeeds.
    EXPECT_EQ(key.readBinary(QStringLiteral("bin"), data, 99), Error::TooLarge);
    EXPECT_EQ(data, untouched);
    EXPECT_EQ(v, 42);
    ASSERT_EQ(key.readBinary(QStringLiteral("bin"), data, 100), Error::None);  // the limit itself is allowed

    // Deletion matches without case. The second delete finds nothing and reports ValueNotFound
    // rather than succeeding twice.
    EXPECT_EQ(key.deleteValue(QStringLiteral("BIN")), Error::None);
    EXPECT_EQ(key.deleteValue(QStringLiteral("bin")), Error::ValueNotFound);
    EXPECT_FALSE(key.valueExists(QStringLiteral("bin")));

    // A 256-character name is refused, both as a value name and as a segment of a key path.
    const QString tooLong(256, QLatin1Char('n'));
    EXPECT_EQ(key.writeInteger(tooLong, 1), Error::InvalidName);
    Key other;
    EXPECT_EQ(openKey(backend, HKEY_CURRENT_USER, QStringLiteral("software\\") + tooLong, OpenMode::Create, other),
              Error::InvalidName);
}

// Runs every TEST_P above once per backend. The last lambda makes the backend's name the suffix of
// each test name, for example .../Memory and .../Files.
INSTANTIATE_TEST_SUITE_P(
    Backends, RegistryTest,
    ::testing::Values(BackendCase{"Memory", [] { return makeMemoryBackend(); }},
                      BackendCase{"Files",
                                  [] {
                                      // Each root gets its own folder inside one temporary folder,
                                      // so the two roots of the file store stay separate on disk
                                      // as well.
                                      const QString dir = px::testing::makeTempDir(QStringLiteral("reg"));
                                      return makeFileBackend(dir + QStringLiteral("/user"), dir + QStringLiteral("/machine"));
                                  }}),
    [](const ::testing::TestParamInfo<BackendCase>& info) { return std::string(info.param.name); });

// --- choosing the backend ----------------------------------------------------

class EnvGuard {
public:
    // Remembers one environment variable for the lifetime of the guard. The comma expression
    // stores the old value and records that it existed, so an empty but set variable is told apart
    // from an unset one.
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v, had_ = true;
    }
    ~EnvGuard() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
        // After the environment is put back, the backend is reset, so that later tests do not keep
        // a store chosen under this test's variables.
        resetBackend();
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// The asserts fix the order for the machine root: PX740_MACHINE_REGISTRY wins over
// PX740_EMULATION, which wins over the XDG_CONFIG_HOME default. With emulation set to E, the
// machine root is E/registry.
TEST(RegistryBackendChoice, EnvironmentPicksStoreAndRoots) {
    EnvGuard registry("PX740_REGISTRY"), machine("PX740_MACHINE_REGISTRY"), emulation("PX740_EMULATION");
    const QString config = QString::fromLocal8Bit(std::getenv("XDG_CONFIG_HOME"));
    unsetenv("PX740_REGISTRY");
    unsetenv("PX740_MACHINE_REGISTRY");
    unsetenv("PX740_EMULATION");
    EXPECT_EQ(defaultUserRoot(), config + QStringLiteral("/px740/registry"));
    EXPECT_EQ(defaultMachineRoot(), config + QStringLiteral("/px740/machine-registry"));
    const QString emu = px::testing::makeTempDir(QStringLiteral("emu"));
    setenv("PX740_EMULATION", emu.toLocal8Bit().constData(), 1);
    EXPECT_EQ(defaultMachineRoot(), emu + QStringLiteral("/registry"));
    const QString moved = px::testing::makeTempDir(QStringLiteral("hklm"));
    setenv("PX740_MACHINE_REGISTRY", moved.toLocal8Bit().constData(), 1);
    EXPECT_EQ(defaultMachineRoot(), moved);

    // The file store by default: a machine value lands in the moved root.
    resetBackend();
    Key key;
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, QStringLiteral("system"), OpenMode::Create, key), Error::None);
    ASSERT_EQ(key.writeInteger(QStringLiteral("x"), 1), Error::None);
    // The file store maps a key to a folder with a .k suffix and a value to a file with a .v
    // suffix, both under the root.
    EXPECT_TRUE(QFileInfo(moved + QStringLiteral("/system.k/x.v")).isFile());

    // PX740_REGISTRY=memory: nothing reaches the disk.
    setenv("PX740_REGISTRY", "memory", 1);
    resetBackend();
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, QStringLiteral("other"), OpenMode::Create, key), Error::None);
    ASSERT_EQ(key.writeInteger(QStringLiteral("y"), 1), Error::None);
    // With PX740_REGISTRY=memory the key lands in memory, so no other.k folder appears under the
    // machine root.
    EXPECT_FALSE(QFileInfo::exists(moved + QStringLiteral("/other.k")));
}

// ScopedBackend replaces the current backend for its lifetime and restores the previous one on
// destruction.
TEST(RegistryBackendChoice, ScopedBackendRestoresThePreviousOneAndOpenKeysStay) {
    auto outer = makeMemoryBackend();
    ScopedBackend a(outer);
    Key key;
    ASSERT_EQ(openKey(HKEY_CURRENT_USER, QStringLiteral("k"), OpenMode::Create, key), Error::None);
    {
        ScopedBackend b(makeMemoryBackend());
        // Inside the inner scope the current backend is the new one, not outer.
        EXPECT_EQ(currentBackend() == outer, false);
        // A key opened before keeps writing to its own store.
        ASSERT_EQ(key.writeInteger(QStringLiteral("v"), 7), Error::None);
        Key missing;
        // The inner store starts empty, so the key made in outer is not visible here.
        EXPECT_EQ(openKey(HKEY_CURRENT_USER, QStringLiteral("k"), OpenMode::Existing, missing), Error::KeyNotFound);
    }
    EXPECT_EQ(currentBackend(), outer);
    Key again;
    // Back in outer, the value written while the inner store was current is found under k, which
    // proves the write went to outer.
    ASSERT_EQ(openKey(HKEY_CURRENT_USER, QStringLiteral("k"), OpenMode::Existing, again), Error::None);
    std::int32_t v = 0;
    EXPECT_EQ(again.readInteger(QStringLiteral("v"), v), Error::None);
    EXPECT_EQ(v, 7);
}

}  // namespace
