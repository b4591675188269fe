#include "tuner/frame/preset_menu.h"

#include "core/store/default_profiles.h"
#include "core/device/device_encoders.h"
#include "core/device/device_protocol.h"
#include "tuner/menu/ko_menu_box.h"
#include "tuner/menu/ko_menu_ex.h"
#include "tuner/tests/main_window_fixture.h"
#include "tuner/tests/profile_file_helpers.h"
#include "tuner/tests/menu_rig.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <initializer_list>
#include <memory>

using namespace px;
using namespace px::testing;

namespace {

class PresetMenuTest : public MainWindowFixture {
protected:
    PresetMenuTest() {
        for (int n = 1; n <= kPresetProfiles; ++n)
            QFile::link(PresetProfileFile(programDir(), n), PresetProfileFile(programFolder, n));
    }
    TPresetMenu& menu() {
        if (!menu_) {
            menu_ = window->findChild<TPresetMenu*>();
            auto d = std::make_unique<ScriptedDialogs>();
            dialogs = d.get();
            menu_->setFileDialogs(std::move(d));
            // What the pages do on a refresh: count it.
            window->commandSetting().Commands().Items(1).OnExecute = [this](TkoGetSet, void*, std::uint32_t) { ++refreshes; };
        }
        return *menu_;
    }
    TPresetMenu* menu_ = nullptr;
    ScriptedDialogs* dialogs = nullptr;
    int refreshes = 0;
};

// The pages refresh for real here, and Apply writes the in-process mouse.
class LoadThenApplyTest : public MainWindowFixture {
protected:
    LoadThenApplyTest() {
        for (int n = 1; n <= kPresetProfiles; ++n)
            QFile::link(PresetProfileFile(programDir(), n), PresetProfileFile(programFolder, n));
    }
    TPresetMenu& menu() {
        if (menu_ == nullptr) {
            menu_ = window->findChild<TPresetMenu*>();
            auto d = std::make_unique<ScriptedDialogs>();
            dialogs = d.get();
            menu_->setFileDialogs(std::move(d));
        }
        return *menu_;
    }
    // Loads preset 1..3, or the file `path` through "Load from file".
    bool load(int preset, const QString& path) {
        if (preset != 0) return menu().koMenuEx3ItemsClick(preset);
        menu();
        dialogs->toOpen = path;
        return menu().koMenuEx3ItemsClick(TPresetMenu::kLoadFromFile);
    }

    TPresetMenu* menu_ = nullptr;
    ScriptedDialogs* dialogs = nullptr;
};

// A profile that holds, wherever the pages have a control, a value the
// control cannot show as it is.
Bytes edgeProfile(bool low) {
    auto p = std::make_unique<TMOUSEPROFILEINFO>();
    defaults::writeDefaultGameProfile(p->view());
    const auto config = p->view().configInfo();
    const auto led = config.ledConfig();
    config.setReportRate(low ? 300 : 2000);  // no radio: shown as 125 Hz
    config.setWheelLedOnOff(1);
    led.setBrightLevel(low ? 1 : 200);
    led.setBreathSpeed(low ? 0 : 250);        // the bar holds 1..3
    led.setR(160), led.setG(0), led.setB(255);  // no swatch
    config.setPointerSpeed(low ? 0 : 25);     // the bar holds 1..20
    config.setDoubleClickSpeed(low ? 1000 : 505);  // the bar holds 200..900 in tens
    config.setVWheelSpeed(low ? 0 : 15);      // the bar holds 1..10
    config.setPointerAcceleration(low ? 2 : 1);
    config.setApplyDiffirentXY(low ? 2 : 1);
    config.setApplyCPISettingEachProfile(low ? 7 : 1);
    config.setApplyAccelaration(low ? -1 : 1);
    for (std::size_t r = 0; r < 4; ++r) {
        config.cpiState(r).setX(low ? 50 : 4000);  // the boxes and bars hold 100..3500
        config.cpiState(r).setY(low ? 150 : 3450);
    }
    return bytesOf(*p);
}

// What the mouse holds for the first mode, and the bytes the two modes and
// the wheel share.
struct ModeImages {
    Bytes buttons, cpi, light, macros;
    std::uint8_t rateCode = 0, wheelLed = 0;
};

ModeImages imagesInMouse(const emulator::Memory& m) {
    const auto slice = [&](std::size_t at, std::size_t n) { return Bytes(m.begin() + static_cast<std::ptrdiff_t>(at), m.begin() + static_cast<std::ptrdiff_t>(at + n)); };
    return {slice(device_map::kButtonMapMode1, kButtonMapSize), slice(device_map::kCpiTableMode1, kCpiTableSize),
            slice(device_map::kLedConfigMode1, kDeviceLedRecordSize),
            slice(device_map::kMacroBlocksMode1, kMacroBlockCount * kMacroBlockSize),
            static_cast<std::uint8_t>(m[device_map::kReportRates] & 0x0F), m[device_map::kWheelLed]};
}

// The same as the encoders make it from the mouse's view of a profile.
ModeImages imagesOf(const TMOUSEPROFILEINFO& profile) {
    auto slot = std::make_unique<TMOUSEPROFILEINFO>(profile);
    ToDeviceView(*slot);
    const auto config = slot->view().configInfo();
    DeviceButtonMap map{};
    EncodeButtonMap(slot->view(), map);
    DeviceCpiTable table{};
    EncodeCpiTable(slot->view(), table);
    auto blocks = std::make_unique<TDEVICEMACROBLOCKS>();
    EncodeMacroBlocks(slot->view(), *blocks);
    const DeviceLedRecord light = EncodeLedRecord(config.ledConfig());
    const auto wheel = static_cast<std::uint8_t>((static_cast<std::uint8_t>(config.hwvWheelValue()) & 0x7F) |
                                                 ((static_cast<std::uint8_t>(config.wheelLedOnOff()) & 1) << 7));
    Bytes macros;
    for (std::size_t k = 0; k < kMacroBlockCount; ++k) {
        const auto block = blocks->view().block(k);
        macros.insert(macros.end(), block.begin(), block.end());
    }
    return {Bytes(map.begin(), map.end()), Bytes(table.begin(), table.end()), Bytes(light.begin(), light.end()), macros,
            ReportRateToDeviceCode(slot->view()), wheel};
}

}  // namespace

// Loading shows a profile; it changes nothing in it. Whatever was loaded
// before, the profile after a load is the file's, and Apply gives the mouse
// exactly what the encoders make of the file.
TEST_F(LoadThenApplyTest, ALoadReachesTheStoresAndTheMouseAsTheFileHoldsItWhateverCameBefore) {
    const QString folder = makeTempDir(QStringLiteral("edges"));
    const QString low = folder + QStringLiteral("/low.pfd");
    const QString high = folder + QStringLiteral("/high.pfd");
    ASSERT_TRUE(writeFileBytes(low, edgeProfile(true)));
    ASSERT_TRUE(writeFileBytes(high, edgeProfile(false)));
    // The button map each load leaves in the mouse: eight buttons, the
    // profile's fourth and fifth traded, the eighth of type 13.
    const auto map = [](std::initializer_list<std::uint8_t> head) {
        Bytes m(kButtonMapSize, 0);
        std::copy(head.begin(), head.end(), m.begin());
        return m;
    };
    // The default game buttons: left, right, middle, then 5 and 4 traded.
    const Bytes defaultButtons = map({8, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0, 9, 0, 0, 0, 10, 0, 0, 0, 13, 0, 0, 0});
    struct Load {
        int preset;  // 1..3, or 0 for the file
        QString file;
        Bytes buttons;
    };
    const std::vector<Load> loads = {
        // The three-shot fire key in the mouse's fifth place.
        {1, PresetProfileFile(programDir(), 1), map({8, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 18, 3, 5, 0, 9, 0, 0, 0, 10, 0, 0, 0, 13, 0, 0, 0})},
        // The space bar, then Ctrl+A.
        {2, PresetProfileFile(programDir(), 2), map({8, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 16, 0, 44, 0, 15, 1, 4, 0, 9, 0, 0, 0, 10, 0, 0, 0, 13, 0, 0, 0})},
        // M, then I.
        {3, PresetProfileFile(programDir(), 3), map({8, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 16, 0, 16, 0, 16, 0, 12, 0, 9, 0, 0, 0, 10, 0, 0, 0, 13, 0, 0, 0})},
        {0, low, defaultButtons},
        {0, high, defaultButtons},
    };

    start();
    ASSERT_EQ(rig.dm->profileSettingGroup().view().profileIndexOfProfileGroup(0), rig.dm->profileIndex());
    for (const Load& before : loads) {
        for (const Load& after : loads) {
            if (before.file == after.file) continue;
            SCOPED_TRACE((before.file + QStringLiteral(" then ") + after.file).toStdString());
            const Bytes file = fileBytes(after.file);
            ASSERT_TRUE(load(before.preset, before.file));
            ASSERT_TRUE(load(after.preset, after.file));
            EXPECT_EQ(bytesOf(rig.dm->currentProfileInfo()), file);

            ASSERT_TRUE(window->ApplyToDevice());
            // Apply takes the sensitivity level the mouse is at; everything
            // else is the file's.
            auto expected = std::make_unique<TMOUSEPROFILEINFO>();
            std::copy(file.begin(), file.end(), expected->raw.begin());
            TMOUSEPROFILEINFO stored;
            ASSERT_TRUE(rig.dm->ReadProfileInfo(stored, rig.dm->profileIndex()));
            expected->view().configInfo().setCurrentCPIIndex(stored.view().configInfo().currentCPIIndex());
            EXPECT_EQ(bytesOf(stored), bytesOf(*expected));
            const ModeImages held = imagesInMouse(rig.model->memory());
            const ModeImages made = imagesOf(*expected);
            // A loaded file becomes the profile's file, so a preset loaded
            // after it is written into it: the two files hold their own
            // buttons only until then.
            const bool ownContent = after.preset != 0 || file == edgeProfile(after.file == low);
            if (ownContent) {
                EXPECT_EQ(held.buttons, after.buttons);
            }
            EXPECT_EQ(held.buttons, made.buttons);
            EXPECT_EQ(held.cpi, made.cpi);
            EXPECT_EQ(held.light, made.light);
            EXPECT_EQ(held.macros, made.macros);
            EXPECT_EQ(held.rateCode, made.rateCode);
            EXPECT_EQ(held.wheelLed, made.wheelLed);
        }
    }
}

// The PRESET menu and the three button menus wear the one look of the skin:
// the same face, fills and rows; only their margins and check marks differ.
TEST_F(PresetMenuTest, ThePresetMenuLooksLikeTheButtonMenus) {
    start();
    const TMenuParams& preset = menu().menu().Parameters;
    struct Menu {
        const char* name;
        int margin;
        bool marksSelection;
        bool checkPicture;
    };
    for (const Menu m : {Menu{"koMenuEx1", 4, true, true}, Menu{"koMenuExLRBUTTON", 4, true, true}, Menu{"koMenuEx2", 4, true, false}}) {
        SCOPED_TRACE(m.name);
        auto* buttons = window->findChild<TkoMenuEx*>(QString::fromLatin1(m.name));
        ASSERT_NE(buttons, nullptr);
        ASSERT_TRUE(buttons->UseCustomMenuParams);
        const TMenuParams& p = buttons->Parameters;
        EXPECT_EQ(p.ItemFont, preset.ItemFont);
        EXPECT_EQ(p.ItemFont.pixelSize(), 13);
        EXPECT_EQ(p.ItemFontFill, preset.ItemFontFill);
        EXPECT_EQ(p.ItemExtenderFill, preset.ItemExtenderFill);
        for (const QBrush* fill : {&p.BGFill, &p.ItemNormalFill, &p.ItemOverFill, &p.ItemDownFill}) EXPECT_EQ(fill->style(), Qt::NoBrush);
        EXPECT_EQ(p.ItemHeight, preset.ItemHeight);
        EXPECT_EQ(p.ItemShowCheck, preset.ItemShowCheck);
        EXPECT_EQ(p.BGMargins, QMargins(m.margin, m.margin, m.margin, m.margin));
        EXPECT_EQ(p.MenuShowSelectedCheckMark, m.marksSelection);
        EXPECT_EQ(TMenuParams::usable(p.ItemCheckImage), m.checkPicture);
    }
    EXPECT_TRUE(menu().menu().UseCustomMenuParams);
    EXPECT_EQ(preset.ItemHeight, 30);
    EXPECT_FALSE(preset.ItemShowCheck);
    EXPECT_EQ(preset.BGMargins, QMargins(5, 5, 5, 5));
    EXPECT_FALSE(preset.MenuShowSelectedCheckMark);
    for (const QBrush* fill : {&preset.BGFill, &preset.ItemNormalFill, &preset.ItemOverFill, &preset.ItemDownFill})
        EXPECT_EQ(fill->style(), Qt::NoBrush);
}

TEST_F(PresetMenuTest, EachPresetItemLoadsItsPresetAndRefreshesTheWindow) {
    start();
    for (int item = 1; item <= 3; ++item) {
        refreshes = 0;
        ASSERT_TRUE(menu().koMenuEx3ItemsClick(item)) << item;
        EXPECT_EQ(bytesOf(rig.dm->currentProfileInfo()), fileBytes(PresetProfileFile(programDir(), item))) << item;
        EXPECT_EQ(rig.registryValue(QStringLiteral("Profile1.pfd")), fileBytes(PresetProfileFile(programDir(), item))) << item;
        EXPECT_EQ(refreshes, 1) << item;
        // The button boxes show the preset's functions.
        if (item == TPresetMenu::kRealTimeStrategy) {
            EXPECT_EQ(control("BtnSet4")->text(), QStringLiteral("4.Select All"));
        }
    }
}

TEST_F(PresetMenuTest, TheFileItemsStartInTheStartUpProfilesFolder) {
    start();
    const QString folder = makeTempDir(QStringLiteral("files"));
    menu();
    dialogs->toSave = folder + QStringLiteral("/Saved.pfd");

    EXPECT_FALSE(menu().koMenuEx3ItemsClick(TPresetMenu::kSaveToFile));
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(fileBytes(dialogs->toSave), rig.dm->profileBlob(0)->stream());

    dialogs->toOpen = dialogs->toSave;
    EXPECT_TRUE(menu().koMenuEx3ItemsClick(TPresetMenu::kLoadFromFile));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(rig.dm->profileSettingGroup().view().profileSettingList(0).fileName(), QStringLiteral("Saved.pfd"));

    const QString startFolder = window->profilePath() + QLatin1Char('/');
    EXPECT_EQ(dialogs->startedIn, (QStringList{startFolder, startFolder}));
}

TEST_F(PresetMenuTest, OtherItemsAndARefusedFileDoNothing) {
    start();
    QFile::remove(PresetProfileFile(programFolder, 3));
    const StoreSnapshot before = rig.snapshot();
    for (const int item : {0, 6, -1, 3}) EXPECT_FALSE(menu().koMenuEx3ItemsClick(item)) << item;
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(rig.snapshot(), before);
    ASSERT_EQ(dialog.shown.size(), 1u);  // the missing preset
    EXPECT_EQ(dialog.shown[0].text, QString::fromLatin1(transfer_text::kMissing));
}

TEST_F(PresetMenuTest, NothingIsImportedWhileADeviceSequenceRuns) {
    int tried = 0;
    bool armed = false;
    bool loaded = true;
    // A click on the menu while Apply lets the window handle its events.
    environment.sequenceHooks.processPendingMessages = [&] {
        if (armed && tried++ == 0) loaded = menu().koMenuEx3ItemsClick(TPresetMenu::kRealTimeStrategy);
    };
    start();
    menu();
    armed = true;
    const Bytes before = bytesOf(rig.dm->currentProfileInfo());

    ASSERT_TRUE(window->ApplyToDevice());

    EXPECT_GT(tried, 0);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(bytesOf(rig.dm->currentProfileInfo()).size(), before.size());
    EXPECT_NE(bytesOf(rig.dm->currentProfileInfo()), fileBytes(PresetProfileFile(programDir(), 2)));
    EXPECT_EQ(refreshes, 0);
}

TEST_F(PresetMenuTest, ThePresetButtonOpensTheFiveItemsBesideItAndARowLoadsItsPreset) {
    start();
    menu();
    control("BtnLoadProfile")->click();
    TkoMenuItemsEx& level = menu_->menu().Items;
    ASSERT_TRUE(level.isOpen());
    QStringList rows;
    for (int i = 0; i < level.box()->Count(); ++i) rows.append(level.box()->ItemByIndex(i)->Text());
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Short Game Profile"), QStringLiteral("Real-Time Strategy"),
                                 QStringLiteral("Role Playing Game"), QStringLiteral("Load from file"), QStringLiteral("Save to file")}));
    // To the right of the button, centred on it.
    ImageButton* button = control("BtnLoadProfile");
    const QRect popup = level.popup()->frameGeometry();
    EXPECT_GE(popup.left(), button->mapToGlobal(QPoint(button->width(), 0)).x());
    EXPECT_NEAR(popup.center().y(), button->mapToGlobal(button->rect().center()).y(), 2);

    MenuRig::click(MenuRig::rowPoint(level, 1));
    QCoreApplication::processEvents();

    EXPECT_FALSE(level.isOpen());
    EXPECT_EQ(bytesOf(rig.dm->currentProfileInfo()), fileBytes(PresetProfileFile(programDir(), 2)));
    EXPECT_EQ(refreshes, 1);
}
