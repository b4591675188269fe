// The PRESET menu of the real Tuner on an X server against the emulator
// process, driven with the pointer and the keyboard: a preset reaches the
// mouse with Apply, and a profile goes into a file and comes back through
// the file dialogs.
#include "core/store/data_module.h"
#include "core/store/default_profiles.h"
#include "core/device/device_encoders.h"
#include "core/device/device_protocol.h"
#include "core/store/ko_profile.h"
#include "core/records/profile_records.h"
#include "testing/picture_checks.h"
#include "testing/xvfb_display.h"
#include "tuner/e2e/tuner_process.h"
#include "tuner/preset/profile_transfer.h"
#include "tuner/tests/profile_file_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iterator>

#include "testing/x_session.h"

using namespace px;
using namespace px::testing;
using px::testing::processEventsUntil;

namespace {

// PRESET clicked: its menu, drawn.
std::optional<QRect> openPresetMenu(XSession& x, const QRect& main) {
    x.click(main.topLeft() + QPoint(350, 90));
    std::optional<QRect> menu;
    processEventsUntil([&] { return (menu = x.findOtherTopLevel({main})).has_value(); }, 10000);
    if (!menu || !x.waitForDrawn(*menu)) return std::nullopt;
    return menu;
}

// A value of the user's settings key; empty when there is none.
Bytes registryValue(const QString& name) {
    TkoProfile blob;
    blob.SetRootKey(registry::HKEY_CURRENT_USER);
    blob.SetKeyPath(defaults::kRegistryKeyPath.toString());
    blob.SetFileName(name);
    return blob.LoadStreamFromRegistry() ? blob.stream() : Bytes{};
}

std::unique_ptr<TMOUSEPROFILEINFO> profileOf(const Bytes& bytes) {
    if (bytes.size() != TMOUSEPROFILEINFO::kSize) return nullptr;
    auto p = std::make_unique<TMOUSEPROFILEINFO>();
    std::copy(bytes.begin(), bytes.end(), p->raw.begin());
    return p;
}

// The mouse's memory in [address, address + length).
Bytes memory(px::testing::EmulatorProcess& emulator, std::size_t address, std::size_t length) {
    const QString answer = emulator.control(QStringLiteral("dump %1 %2").arg(address).arg(length));
    if (!answer.startsWith(QStringLiteral("ok "))) return {};
    const QByteArray raw = QByteArray::fromHex(answer.mid(3).toLatin1());
    return {raw.begin(), raw.end()};
}

template <class Range>
Bytes asBytes(const Range& range) {
    return Bytes(range.begin(), range.end());
}

// Apply must be enabled for the tests that click it.
class PresetMenuOnAnXServer : public TunerOnAnXServerTest {
protected:
    PresetMenuOnAnXServer() : TunerOnAnXServerTest(true) {}
    void TearDown() override {
        if (x) {
            EXPECT_EQ(tuner.stop(), 0);
        }
    }

    // PRESET, then the row of item `item` (1..5) of its menu.
    void choose(int item) {
        const std::optional<QRect> menu = openPresetMenu(*x, *main);
        ASSERT_TRUE(menu.has_value());
        // Rows of 30 inside a margin of 5.
        x->click(QPoint(menu->center().x(), menu->top() + 5 + 30 * (item - 1) + 15));
    }
    // Types a file's path into the file dialog that opens, and takes it.
    void answerFileDialog(const QString& path) {
        // The file dialog, not the menu that goes as it comes.
        std::optional<QRect> dialog;
        processEventsUntil([&] { return (dialog = x->findOtherTopLevel({*main})).has_value() && dialog->width() > 400; }, 10000);
        ASSERT_TRUE(dialog.has_value());
        // The keys go to the dialog once it has the keyboard; its name box
        // has taken the path once the dialog has handled the keys.
        const std::optional<Window> id = x->findTopLevelWindow(dialog->size());
        ASSERT_TRUE(id.has_value());
        ASSERT_TRUE(x->waitForFocus(*id));
        x->type(path);
        ASSERT_TRUE(x->waitForHandled(*id));
        x->key(XK_Return);
        processEventsUntil([&] { return !x->findOtherTopLevel({*main}).has_value(); }, 10000);
        ASSERT_FALSE(x->findOtherTopLevel({*main}).has_value());
    }
    void apply() {
        x->click(main->topLeft() + QPoint(582, 629));
        processEventsUntil(
            [&] {
                const QString status = tuner.emulator().control(QStringLiteral("status"));
                return status.contains(QStringLiteral("applies=1")) && status.contains(QStringLiteral("session=0"));
            },
            20000);
    }

};

}  // namespace

TEST_F(PresetMenuOnAnXServer, TheRealTimeStrategyPresetReachesTheMouseWithApply) {
    const Bytes preset = fileBytes(PresetProfileFile(programDir(), 2));
    ASSERT_EQ(preset.size(), TMOUSEPROFILEINFO::kSize);

    choose(2);
    // The import is in the registry at once, under the profile's own value.
    processEventsUntil([&] { return registryValue(QStringLiteral("Profile1.pfd")) == preset; }, 10000);
    EXPECT_EQ(registryValue(QStringLiteral("Profile1.pfd")), preset);

    apply();
    ASSERT_TRUE(tuner.emulator().control(QStringLiteral("status")).contains(QStringLiteral("applies=1")));

    // Apply keeps the level the mouse reports; otherwise the first mode's
    // profile is the preset.
    auto stored = profileOf(registryValue(QStringLiteral("Profile1.pfd")));
    ASSERT_NE(stored, nullptr);
    auto expected = profileOf(preset);
    expected->view().configInfo().setCurrentCPIIndex(stored->view().configInfo().currentCPIIndex());
    EXPECT_EQ(*stored, *expected);

    // The first mode's images as the encoders make them from the mouse's
    // view of the profile.
    auto slot = std::make_unique<TMOUSEPROFILEINFO>(*expected);
    ToDeviceView(*slot);
    DeviceButtonMap map{};
    EncodeButtonMap(slot->view(), map);
    DeviceCpiTable table{};
    EncodeCpiTable(slot->view(), table);
    TDEVICEMACROBLOCKS blocks;
    EncodeMacroBlocks(slot->view(), blocks);
    const DeviceLedRecord light = EncodeLedRecord(slot->view().configInfo().ledConfig());

    px::testing::EmulatorProcess& mouse = tuner.emulator();
    EXPECT_EQ(memory(mouse, device_map::kButtonMapMode1, map.size()), asBytes(map));
    // Eight buttons, the preset's Ctrl+A and space bar traded into the
    // mouse's fourth and fifth places, the eighth of type 13.
    const std::uint8_t presetHead[] = {8, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 16, 0, 44, 0, 15, 1, 4, 0,
                                       9, 0, 0, 0, 10, 0, 0, 0, 13, 0, 0, 0};
    Bytes presetButtons(kButtonMapSize, 0);
    std::copy(std::begin(presetHead), std::end(presetHead), presetButtons.begin());
    EXPECT_EQ(memory(mouse, device_map::kButtonMapMode1, kButtonMapSize), presetButtons);
    EXPECT_EQ(memory(mouse, device_map::kCpiTableMode1, table.size()), asBytes(table));
    EXPECT_EQ(memory(mouse, device_map::kLedConfigMode1, light.size()), asBytes(light));
    for (std::size_t k = 0; k < kMacroBlockCount; ++k)
        EXPECT_EQ(memory(mouse, device_map::kMacroBlocksMode1 + k * kMacroBlockSize, kMacroBlockSize), asBytes(blocks.view().block(k))) << k;
    const Bytes rates = memory(mouse, device_map::kReportRates, 1);
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_EQ(rates[0] & 0x0F, ReportRateToDeviceCode(slot->view()));
    // The preset's light is not the default one.
    EXPECT_EQ(slot->view().configInfo().ledConfig().g(), 255);
}

TEST_F(PresetMenuOnAnXServer, SaveToFileAndLoadFromFileRoundTripAProfileThroughTheDialogs) {
    const QString path = makeTempDir(QStringLiteral("files")) + QStringLiteral("/roundtrip.pfd");
    choose(3);  // a profile to save: the role-playing preset
    const Bytes saved = fileBytes(PresetProfileFile(programDir(), 3));
    processEventsUntil([&] { return registryValue(QStringLiteral("Profile1.pfd")) == saved; }, 10000);

    choose(5);
    answerFileDialog(path);
    processEventsUntil([&] { return QFileInfo::exists(path); }, 10000);
    EXPECT_EQ(fileBytes(path), saved);
    EXPECT_EQ(QFileInfo(path).dir().entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("roundtrip.pfd")});

    choose(1);  // something else in between
    processEventsUntil([&] { return registryValue(QStringLiteral("Profile1.pfd")) != saved; }, 10000);
    ASSERT_NE(registryValue(QStringLiteral("Profile1.pfd")), saved);

    choose(4);
    answerFileDialog(path);
    // The profile is now the file's: the group record names it, and the
    // profile's value is named after it.
    const auto firstEntry = [] {
        const Bytes group = registryValue(defaults::kProfileSettingGroupValue.toString());
        auto record = std::make_unique<TProfileSettingGroup>();
        if (group.size() == TProfileSettingGroup::kSize) std::copy(group.begin(), group.end(), record->raw.begin());
        const auto entry = record->view().profileSettingList(0);
        return std::pair{entry.fileName(), entry.filePath()};
    };
    processEventsUntil([&] { return firstEntry().first == QStringLiteral("roundtrip.pfd"); }, 10000);
    EXPECT_EQ(firstEntry(), std::pair(QStringLiteral("roundtrip.pfd"), QFileInfo(path).absolutePath()));
    EXPECT_EQ(registryValue(QStringLiteral("roundtrip.pfd")), saved);
}

// The save and the load dialog of the PRESET menu in each language, as the
// user sees them over the profiles' folder: pictures into the build folder,
// and the dialog's title is its own, with nothing appended. English is
// pictured on a Chinese system too: its sizes, kinds and dates are English
// like its words.
TEST(PresetFileDialogsOnAnXServer, TheSaveAndLoadDialogsArePicturedInEveryLanguage) {
    XvfbDisplay xvfb;
    if (!xvfb.start()) GTEST_SKIP() << "no X server could be started";
    const QByteArray savedLang = qgetenv("LANG");
    const QByteArray savedAll = qgetenv("LC_ALL");
    struct RestoreLocale {
        QByteArray lang, all;
        ~RestoreLocale() {
            qputenv("LANG", lang);
            qputenv("LC_ALL", all);
        }
    } restore{savedLang, savedAll};
    const QString folder = QStringLiteral(PX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    struct Language {
        int position;
        const char* id;
        const char* system;  // the system's locale; null: the test's own
    };
    // Chinese first: the width Qt keeps of the places panel then comes from
    // a Chinese dialog, as for a user who starts in Chinese.
    for (const Language language : {Language{1, "0804", nullptr}, Language{2, "0404", nullptr}, Language{0, "0409", nullptr},
                                    Language{0, "0409", "zh_CN.UTF-8"}}) {
        SCOPED_TRACE(std::string(language.id) + " " + (language.system != nullptr ? language.system : ""));
        qputenv("LANG", language.system != nullptr ? QByteArray(language.system) : savedLang);
        qputenv("LC_ALL", language.system != nullptr ? QByteArray(language.system) : savedAll);
        {
            TDM dm(TDM::Environment{{}, {}, programDir()});
            dm.allProfileSettingInfo().view().setCurrentLanguage(language.position);
            ASSERT_TRUE(dm.SaveBackAllProfileSettingInfo());
            // The profiles' folder holds their files, as after any Apply,
            // and a folder of the user's (its kind is shown too).
            ASSERT_TRUE(dm.SaveBackAllProfileInfoToFile());
            ASSERT_TRUE(QDir(dm.GetProfilesFolder()).mkpath(QStringLiteral("Older profiles")));
            // A size in bytes: "8 bytes" or "8 字节".
            QFile small(dm.GetProfilesFolder() + QStringLiteral("/small.pfd"));
            ASSERT_TRUE(small.open(QIODevice::WriteOnly));
            small.write(QByteArray(8, 'x'));
        }
        TunerProcess tuner;
        ASSERT_TRUE(tuner.start(xvfb.display()));
        XSession x(xvfb.display());
        ASSERT_TRUE(x.ok());
        const std::optional<QRect> main = waitForTunerWindow(x);
        ASSERT_TRUE(main.has_value());
        for (const int item : {5, 4}) {
            const std::optional<QRect> menu = openPresetMenu(x, *main);
            ASSERT_TRUE(menu.has_value());
            x.click(QPoint(menu->center().x(), menu->top() + 5 + 30 * (item - 1) + 15));
            std::optional<QRect> dialog;
            processEventsUntil([&] { return (dialog = x.findOtherTopLevel({*main})).has_value() && dialog->width() > 400; }, 10000);
            ASSERT_TRUE(dialog.has_value());
            const std::optional<QImage> shot = x.waitForDrawn(*dialog);
            ASSERT_TRUE(shot.has_value());
            const QString name = QStringLiteral("/preset-%1-dialog-%2%3.png")
                                     .arg(item == 5 ? QStringLiteral("save") : QStringLiteral("load"), QLatin1String(language.id),
                                          language.system != nullptr ? QStringLiteral("-on-") + QString::fromLatin1(language.system).section(QLatin1Char('.'), 0, 0)
                                                                     : QString());
            EXPECT_TRUE(shot->save(folder + name, "PNG"));
            EXPECT_GT(colourCount(*shot), 8);
            const std::optional<Window> id = x.findTopLevelWindow(dialog->size());
            ASSERT_TRUE(id.has_value());
            const XWindowTitles titles = x.titles(*id);
            EXPECT_FALSE(titles.netWmName.isEmpty());
            // The old title is in the system's encoding, which Xlib knows only
            // for the locales installed here.
            if (language.system == nullptr) {
                EXPECT_EQ(titles.netWmName, titles.wmName);
            }
            EXPECT_FALSE(titles.netWmName.contains(QChar(0x2014))) << titles.netWmName.toStdString();
            x.key(XK_Escape);
            processEventsUntil([&] { return !x.findOtherTopLevel({*main}).has_value(); }, 10000);
            ASSERT_FALSE(x.findOtherTopLevel({*main}).has_value());
        }
        EXPECT_EQ(tuner.stop(), 0);
    }
}
