#include "core/store/default_profiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

using namespace px;
namespace d = px::defaults;

namespace {

// Little-endian unsigned value at an absolute offset of an image: the golden
// tables name offsets as the stored files have them, independent of the
// record views under test.
template <std::size_t N>
std::uint32_t le(const std::array<std::uint8_t, N>& raw, std::size_t offset, std::size_t size) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v |= static_cast<std::uint32_t>(raw[offset + i]) << (8 * i);
    return v;
}

constexpr std::size_t kConfig = 860;                       // TMOUSECONFIGINFO inside a profile
constexpr std::size_t kButtonRecordSize = 3772;
constexpr std::size_t kButtons = kConfig;                  // button record 0
constexpr std::size_t kVWheel = kConfig + 56580;           // wheel record 0
constexpr std::size_t kHWheel = kConfig + 64124;
constexpr std::size_t kCpiState = kConfig + 71724;
constexpr std::size_t kHwCpiState = kConfig + 71790;
constexpr std::size_t kUseDiffentXY = kConfig + 71700;
constexpr std::size_t kMacroList = 86664;

std::unique_ptr<TMOUSEPROFILEINFO> patterned() {
    auto p = std::make_unique<TMOUSEPROFILEINFO>();
    for (std::size_t i = 0; i < p->raw.size(); ++i) p->raw[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
    return p;
}

std::unique_ptr<TMOUSEPROFILEINFO> defaultProfile() {
    auto p = std::make_unique<TMOUSEPROFILEINFO>();
    d::writeDefaultGameProfile(p->view());
    return p;
}

// Byte ranges [offset, offset + size) of an image.
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

bool inRanges(const Ranges& ranges, std::size_t offset) {
    for (const auto& [start, size] : ranges)
        if (offset >= start && offset < start + size) return true;
    return false;
}

// Offsets where two images differ.
std::vector<std::size_t> differences(const TMOUSEPROFILEINFO& a, const TMOUSEPROFILEINFO& b) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < a.raw.size(); ++i)
        if (a.raw[i] != b.raw[i]) out.push_back(i);
    return out;
}

// Expands ranges to the set of offsets they cover.
std::set<std::size_t> offsetsOf(const Ranges& ranges) {
    std::set<std::size_t> out;
    for (const auto& [start, size] : ranges)
        for (std::size_t i = 0; i < size; ++i) out.insert(start + i);
    return out;
}

}  // namespace

// One golden table of the default game profile, read at the absolute offsets
// of a .pfd file.
TEST(DefaultProfiles, GameProfileGoldenValues) {
    const auto p = defaultProfile();
    const auto& raw = p->raw;

    struct Scalar {
        const char* field;
        std::size_t offset;
        std::size_t size;
        std::uint32_t value;
    };
    const Scalar scalars[] = {
        {"FFileVersion", 0, 4, 259},
        {"ButtonCount", kConfig + 82128, 4, 7},
        {"VWheelSpeed", kConfig + 71672, 2, 3},
        {"HWVWheelValue", kConfig + 71676, 1, 1},
        {"WheelLedOnOff", kConfig + 71677, 1, 1},
        {"DoubleClickSpeed", kConfig + 71678, 2, 550},
        {"PointerSpeed", kConfig + 71680, 2, 10},
        {"PointerAcceleration", kConfig + 71682, 2, 0},
        {"ReportRate", kConfig + 71686, 2, 500},
        {"CurrentCPIIndex", kConfig + 71688, 4, 1},
        {"CPILevel", kConfig + 71856, 2, 4},
        {"LED R", kConfig + 82120, 1, 0},
        {"LED G", kConfig + 82121, 1, 0},
        {"LED B", kConfig + 82122, 1, 255},
        {"BRIGHT_LEVEL", kConfig + 82123, 1, 1},
        {"BREATH_SPEED", kConfig + 82124, 1, 1},
        {"nMacroInfoCount", kMacroList + 18732, 2, 0},
        {"ApplyCPISettingEachProfile", kConfig + 84184, 4, 1},
        {"ApplyAccelaration", kConfig + 84188, 4, 0},
        {"ApplyDiffirentXY", kConfig + 84192, 4, 0},
        {"FireKeySpeed", kConfig + 84196, 4, 10},
        {"FireKeyCount", kConfig + 84200, 4, 2},
    };
    for (const Scalar& s : scalars) EXPECT_EQ(le(raw, s.offset, s.size), s.value) << s.field;
    for (std::size_t w = 0; w < 11; ++w) EXPECT_EQ(le(raw, kUseDiffentXY + 2 * w, 2), w < 4 ? 1u : 0u) << "UseDiffentXY " << w;

    struct Button {
        std::size_t base;
        std::uint32_t buttonIndex, functionId, kind, functionType, itemId;
    };
    const Button buttons[] = {
        {kButtons + 0 * kButtonRecordSize, 0, 0, 1, 1, 1},    // "Click"
        {kButtons + 1 * kButtonRecordSize, 1, 1, 1, 2, 2},    // "Right Click"
        {kButtons + 2 * kButtonRecordSize, 2, 2, 1, 3, 3},    // "Middle Button"
        {kButtons + 3 * kButtonRecordSize, 3, 4, 1, 4, 5},    // "Backward"
        {kButtons + 4 * kButtonRecordSize, 4, 3, 1, 5, 4},    // "Forward"
        {kButtons + 5 * kButtonRecordSize, 5, 30, 0, 9, 13},  // "DPI +"
        {kButtons + 6 * kButtonRecordSize, 6, 31, 0, 10, 14}, // "DPI -"
        {kVWheel + 0 * kButtonRecordSize, 0, 0, 1, 11, 1},    // wheel up
        {kVWheel + 1 * kButtonRecordSize, 1, 1, 1, 12, 2},    // wheel down
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.base);
        EXPECT_EQ(le(raw, b.base + 3752, 2), b.buttonIndex);
        EXPECT_EQ(le(raw, b.base + 3754, 2), b.functionId);
        EXPECT_EQ(le(raw, b.base + 3756, 1), b.kind);
        EXPECT_EQ(le(raw, b.base + 3760, 4), b.functionType);
        EXPECT_EQ(le(raw, b.base + 3764, 4), b.itemId);
    }

    struct Level {
        std::uint32_t x, y, enabled, hwX, hwY;
    };
    const Level levels[10] = {
        {400, 400, 1, 400, 400}, {800, 800, 1, 800, 800}, {1600, 1600, 1, 1700, 1700}, {3500, 3500, 1, 3400, 3400},
    };
    for (std::size_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(le(raw, kCpiState + 6 * k, 2), levels[k].x);
        EXPECT_EQ(le(raw, kCpiState + 6 * k + 2, 2), levels[k].y);
        EXPECT_EQ(le(raw, kCpiState + 6 * k + 4, 2), levels[k].enabled);
        EXPECT_EQ(le(raw, kHwCpiState + 6 * k, 2), levels[k].hwX);
        EXPECT_EQ(le(raw, kHwCpiState + 6 * k + 2, 2), levels[k].hwY);
        EXPECT_EQ(le(raw, kHwCpiState + 6 * k + 4, 2), levels[k].enabled);
    }
}

// "Reset All" runs the same writer over the current profile: everything the
// defaults do not list keeps the profile's value. The allowed ranges are the
// listed fields; every other byte must come through unchanged.
TEST(DefaultProfiles, GameProfileWritesOnlyItsFields) {
    const auto before = patterned();
    auto after = std::make_unique<TMOUSEPROFILEINFO>(*before);
    d::writeDefaultGameProfile(after->view());

    Ranges listed = {
        {0, 4},                               // FFileVersion
        {kConfig + 82128, 4},                 // ButtonCount
        {kConfig + 71672, 2},                 // VWheelSpeed
        {kConfig + 71676, 2},                 // HWVWheelValue, WheelLedOnOff
        {kConfig + 71678, 6},                 // DoubleClickSpeed, PointerSpeed, PointerAcceleration
        {kConfig + 71686, 2},                 // ReportRate
        {kConfig + 71688, 4},                 // CurrentCPIIndex
        {kUseDiffentXY, 8},                   // UseDiffentXY words 0..3
        {kCpiState, 60},                      // CPIState entries 0..9
        {kHwCpiState, 60},                    // HWCPIState entries 0..9
        {kConfig + 71856, 2},                 // CPILevel
        {kConfig + 82120, 5},                 // LED without BREATH_SECOND
        {kMacroList + 18732, 2},              // nMacroInfoCount
        {kConfig + 84184, 20},                // the advanced flags and fire-key defaults
    };
    for (std::size_t i = 0; i < 10; ++i) listed.push_back({kButtons + i * kButtonRecordSize, 3752});  // function data
    const auto header = [&](std::size_t base) {
        listed.push_back({base + 3752, 5});  // button index, function id, kind
        listed.push_back({base + 3760, 8});  // function type, item id
    };
    for (std::size_t i = 0; i < 7; ++i) header(kButtons + i * kButtonRecordSize);
    header(kVWheel);
    header(kVWheel + kButtonRecordSize);

    for (const std::size_t offset : differences(*before, *after))
        ASSERT_TRUE(inRanges(listed, offset)) << "byte " << offset << " outside the default's fields changed";

    // What a reset must keep, spelled out: record 8's header (a macro
    // button, index 7) survives while its function data is cleared, the
    // horizontal wheel and the macro records survive, BREATH_SECOND survives.
    const std::size_t record8 = kButtons + 7 * kButtonRecordSize;
    for (std::size_t i = 3752; i < kButtonRecordSize; ++i) EXPECT_EQ(after->raw[record8 + i], before->raw[record8 + i]);
    for (std::size_t i = 0; i < 3752; ++i) ASSERT_EQ(after->raw[record8 + i], 0u);
    for (std::size_t i = 0; i < 2 * kButtonRecordSize; ++i) ASSERT_EQ(after->raw[kHWheel + i], before->raw[kHWheel + i]);
    for (std::size_t i = 0; i < 18732; ++i) ASSERT_EQ(after->raw[kMacroList + i], before->raw[kMacroList + i]);
    EXPECT_EQ(after->raw[kConfig + 82125], before->raw[kConfig + 82125]);  // BREATH_SECOND
    EXPECT_EQ(after->view().configInfo().ledConfig().breathSecond(), before->view().configInfo().ledConfig().breathSecond());
}

// The page resets against the default profile: run on a default profile,
// each changes exactly the fields where it differs from the defaults.
TEST(DefaultProfiles, PageResetsDifferFromTheDefaultsWhereTheyShould) {
    const auto base = defaultProfile();
    struct Case {
        const char* reset;
        void (*apply)(MouseProfileInfoView<std::uint8_t>);
        Ranges differing;
    };
    const Case cases[] = {
        // The Sensitivity reset clears UseDiffentXY words 0..3 (defaults: 1).
        {"cpi", &d::writeDefaultCpiSetting, {{kUseDiffentXY, 1}, {kUseDiffentXY + 2, 1}, {kUseDiffentXY + 4, 1}, {kUseDiffentXY + 6, 1}}},
        // The Advanced reset sets ApplyAccelaration 1 and FireKeySpeed 5
        // (defaults: 0 and 10).
        {"light and report", &d::writeDefaultLightAndReportAdvancedSetting, {{kConfig + 84188, 1}, {kConfig + 84196, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reset);
        auto reset = std::make_unique<TMOUSEPROFILEINFO>(*base);
        c.apply(reset->view());
        const auto diff = differences(*base, *reset);
        EXPECT_EQ(std::set<std::size_t>(diff.begin(), diff.end()), offsetsOf(c.differing));
    }
    auto cpi = std::make_unique<TMOUSEPROFILEINFO>(*base);
    d::writeDefaultCpiSetting(cpi->view());
    for (std::size_t w = 0; w < 4; ++w) EXPECT_EQ(cpi->view().configInfo().useDiffentXY(w), 0);
    auto light = std::make_unique<TMOUSEPROFILEINFO>(*base);
    d::writeDefaultLightAndReportAdvancedSetting(light->view());
    EXPECT_EQ(light->view().configInfo().applyAccelaration(), 1);
    EXPECT_EQ(light->view().configInfo().fireKeySpeed(), 5);
}

// On an edited profile each reset rewrites its own group of settings and
// leaves the rest, CPILevel included.
TEST(DefaultProfiles, PageResetsOnAnEditedProfile) {
    const auto edited = patterned();
    const auto config = edited->view().configInfo();
    config.setCPILevel(6);
    for (std::size_t k = 0; k < 6; ++k) {
        config.cpiState(k).setX(static_cast<std::uint16_t>(900 + k));
        config.cpiState(k).setEnabled(1);
    }

    auto cpi = std::make_unique<TMOUSEPROFILEINFO>(*edited);
    d::writeDefaultCpiSetting(cpi->view());
    const auto c = cpi->view().configInfo();
    EXPECT_EQ(c.cpiLevel(), 6);
    for (std::size_t k = 4; k < 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(c.cpiState(k).x(), 0);
        EXPECT_EQ(c.cpiState(k).enabled(), 0);
        EXPECT_EQ(c.hwCPIState(k).enabled(), 0);
    }
    EXPECT_EQ(c.cpiState(2).x(), 1600);
    EXPECT_EQ(c.hwCPIState(2).x(), 1700);
    EXPECT_EQ(c.currentCPIIndex(), 1);
    EXPECT_EQ(c.reportRate(), config.reportRate());
    EXPECT_EQ(c.fireKeySpeed(), config.fireKeySpeed());
    // CPIState entry 10 is outside the table the reset writes.
    for (std::size_t i = 60; i < 66; ++i) EXPECT_EQ(cpi->raw[kCpiState + i], edited->raw[kCpiState + i]);

    auto light = std::make_unique<TMOUSEPROFILEINFO>(*edited);
    d::writeDefaultLightAndReportAdvancedSetting(light->view());
    const auto l = light->view().configInfo();
    EXPECT_EQ(l.reportRate(), 500);
    EXPECT_EQ(l.ledConfig().b(), 255);
    EXPECT_EQ(l.ledConfig().breathSecond(), config.ledConfig().breathSecond());
    EXPECT_EQ(l.wheelLedOnOff(), 1);
    EXPECT_EQ(l.fireKeyCount(), 2);
    EXPECT_EQ(l.cpiLevel(), 6);
    EXPECT_EQ(l.cpiState(0).x(), 900);
}

TEST(DefaultProfiles, ProfileSettingGroup) {
    auto group = std::make_unique<TProfileSettingGroup>();
    group->raw.fill(0x5A);
    // A trailing separator in the folder is not stored.
    ASSERT_TRUE(d::writeDefaultProfileSettingGroup(group->view(), QStringLiteral("/home/u/Documents/Gaming Mouse Profiles/")));
    const auto g = group->view();
    EXPECT_EQ(g.currentProfileGroup(), 0);
    EXPECT_EQ(g.profileIndexOfProfileGroup(0), 0);
    EXPECT_EQ(g.profileIndexOfProfileGroup(1), 1);
    for (std::size_t i = 0; i < kGameProfiles; ++i) {
        SCOPED_TRACE(i);
        const auto e = g.profileSettingList(i);
        EXPECT_EQ(e.leadingWord(), 0);
        EXPECT_EQ(e.storageFlag(), StorageFlag::kFile);
        EXPECT_EQ(e.fileName(), QStringLiteral("Profile%1.pfd").arg(i + 1));
        EXPECT_EQ(e.keyPath(), QStringLiteral("software\\RVMouseSeriesX740"));
        EXPECT_EQ(e.filePath(), QStringLiteral("/home/u/Documents/Gaming Mouse Profiles"));
        EXPECT_EQ(e.macroPath(), QStringLiteral("/home/u/Documents/Gaming Mouse Profiles/Profile%1_Macros").arg(i + 1));
    }
    EXPECT_EQ(group->raw[30962], 0x5A);  // reserved tail kept

    // A folder that does not fit is refused, not cut: the field keeps what it
    // held, and the caller hears of it.
    auto tooLong = std::make_unique<TProfileSettingGroup>();
    ASSERT_FALSE(d::writeDefaultProfileSettingGroup(tooLong->view(), QLatin1Char('/') + QString(1100, QLatin1Char('f'))));
    EXPECT_TRUE(tooLong->view().profileSettingList(0).filePath().isEmpty());
    EXPECT_EQ(tooLong->view().profileSettingList(0).fileName(), QStringLiteral("Profile1.pfd"));
}

TEST(DefaultProfiles, AllSettingsAndLanguage) {
    const struct {
        const char* osLanguage;
        std::int32_t position;
    } languages[] = {{"0804", 1}, {"0404", 2}, {"0409", 0}, {"0C04", 0}, {"", 0}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.osLanguage);
        auto all = std::make_unique<TALLGAMESINFO>();
        all->raw.fill(0x33);
        d::writeDefaultAllSettings(all->view(), QLatin1String(l.osLanguage));
        const auto a = all->view();
        EXPECT_EQ(a.currentLanguage(), l.position);
        EXPECT_EQ(a.currentGame(), 0);
        for (std::size_t i = 0; i < kGameProfiles; ++i) {
            EXPECT_EQ(a.allgameset(i).leadingWord(), i == 0 ? 1 : 0);
            EXPECT_EQ(a.allgameset(i).storageFlag(), 0);
            EXPECT_TRUE(a.allgameset(i).filePath().isEmpty());
            EXPECT_EQ(a.allgameset(i).keyPath(), QString(1024, QChar(0x3333))) << "unlisted fields keep their bytes";
        }
    }
}

TEST(DefaultProfiles, Folders) {
    EXPECT_EQ(d::profilesFolderIn(QStringLiteral("/home/u/Documents")), QStringLiteral("/home/u/Documents/Gaming Mouse Profiles"));
    EXPECT_EQ(d::profilesFolderIn(QStringLiteral("/home/u/Documents/")), QStringLiteral("/home/u/Documents/Gaming Mouse Profiles"));
    EXPECT_EQ(d::macroFolderOf(QStringLiteral("/p"), 4), QStringLiteral("/p/Profile5_Macros"));
}

TEST(DefaultProfiles, RecordBytesOfGrowsAShortBlob) {
    std::vector<std::uint8_t> blob = {1, 2, 3};
    const auto bytes = d::recordBytesOf<TProfileSettingGroup::kSize>(blob);
    EXPECT_EQ(blob.size(), TProfileSettingGroup::kSize);
    EXPECT_EQ(bytes[2], 3);
    EXPECT_EQ(bytes[3], 0);
    std::vector<std::uint8_t> longer(TProfileSettingGroup::kSize + 10, 7);
    d::recordBytesOf<TProfileSettingGroup::kSize>(longer);
    EXPECT_EQ(longer.size(), TProfileSettingGroup::kSize + 10);
}
