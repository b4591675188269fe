#include "tuner/frame/preset_menu.h"

#include "tuner/menu/ko_menu_box.h"
#include "tuner/menu/ko_menu_ex.h"
#include "tuner/tests/main_window_fixture.h"
#include "tuner/tests/profile_file_helpers.h"
#include "tuner/tests/menu_rig.h"

#include <gtest/gtest.h>

#include <QFile>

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

}  // namespace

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
