/*
 * Tests how a profile is imported from a file into the current profile and exported from its blob
 * to a file. Each test gets a fresh TunerRig holding the data module, the registry store and the
 * documents folder. It also gets a DialogStandIn whose shown list collects the messages the user
 * sees, and ScriptedDialogs that answer the file dialogs. Loads are checked on the working
 * profile, the setting group entry, the blob and the registry value, and a StoreSnapshot confirms
 * that a refused load changes nothing. Saves are checked on the target folder's entries, including
 * the temporary "tmp2323" probe the export makes and removes.
 */
#include "tuner/preset/profile_transfer.h"

#include "tuner/tests/profile_file_helpers.h"
#include "tuner/tests/tuner_rig.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace px;
using namespace px::testing;

namespace {

// A whole default profile that differs from the defaults where it can be
// recognised: its pointer speed and report rate.
std::unique_ptr<TMOUSEPROFILEINFO> recognisableProfile(std::uint16_t pointerSpeed) {
    auto p = std::make_unique<TMOUSEPROFILEINFO>();
    // Starts from the default game profile, so the two fields set next are the only ones that tell
    // it apart from a default.
    defaults::writeDefaultGameProfile(p->view());
    p->view().configInfo().setPointerSpeed(pointerSpeed);
    p->view().configInfo().setReportRate(1000);
    return p;
}

// A folder nobody may make a folder in; as root (who may write anywhere)
// a folder of the process file system.
QString unwritableFolder() {
    if (::geteuid() == 0) return QStringLiteral("/proc");
    const QString folder = makeTempDir(QStringLiteral("readonly"));
    // With owner read and execute only, a non-root owner can list the folder but cannot create any
    // entry in it.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return folder;
}

// Each test builds a new fixture, so the rig, both dialog helpers and the temporary folder never
// carry state from one test to another.
class ProfileTransferTest : public ::testing::Test {
protected:
    TDM& dm() { return *rig.dm; }
    // The current profile's entry in the setting group, chosen by the data module's profile index;
    // its file name, folder and storage flag show where that profile is bound.
    auto entry() { return dm().profileSettingGroup().view().profileSettingList(static_cast<std::size_t>(dm().profileIndex())); }
    QString profilesFolder() const { return rig.documents + QStringLiteral("/Gaming Mouse Profiles"); }

    TunerRig rig;
    DialogStandIn dialog;
    ScriptedDialogs dialogs;
    QString folder = makeTempDir(QStringLiteral("files"));
};

}  // namespace

TEST(ProfileTransferPaths, TheSeparatorIsAppendedOnlyWhenMissing) {
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(), QStringLiteral("/")},
        {QStringLiteral("/home/u/Profiles"), QStringLiteral("/home/u/Profiles/")},
        {QStringLiteral("/home/u/Profiles/"), QStringLiteral("/home/u/Profiles/")},
        {QStringLiteral("/"), QStringLiteral("/")},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(AddTrailingBackslash(path), expected) << path.toStdString();
    EXPECT_EQ(PresetProfileFile(QStringLiteral("/opt/p"), 2), QStringLiteral("/opt/p/PresetProfile2.pfd"));
}

// Index 2 is the third profile, so its own file and registry value are both named Profile3.pfd.
TEST_F(ProfileTransferTest, APresetIsCopiedIntoTheCurrentProfileWhichKeepsItsNameFolderAndStorage) {
    dm().SwitchToProfile(2);
    const auto preset = recognisableProfile(17);
    const QString file = folder + QStringLiteral("/PresetProfile2.pfd");
    // The preset is written as the raw bytes of a whole profile record, as it would lie in a
    // preset folder.
    ASSERT_TRUE(writeFileBytes(file, bytesOf(*preset)));
    const Bytes ownFile = fileBytes(profilesFolder() + QStringLiteral("/Profile3.pfd"));
    const QString name = entry().fileName();
    const std::uint8_t storage = entry().storageFlag();

    // This path-based load opens no dialog. On success it shows no message and leaves the entry's
    // binding alone, while the working profile and its registry value take the preset's bytes.
    ASSERT_TRUE(LoadProfileFile(dm(), file));

    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_EQ(bytesOf(dm().currentProfileInfo()), bytesOf(*preset));
    EXPECT_EQ(rig.registryValue(QStringLiteral("Profile3.pfd")), bytesOf(*preset));
    EXPECT_EQ(entry().fileName(), name);
    EXPECT_EQ(entry().filePath(), profilesFolder());
    EXPECT_EQ(entry().storageFlag(), storage);
    EXPECT_EQ(dm().profileBlob(2)->FileName(), QStringLiteral("Profile3.pfd"));
    // The profile's own file sees the preset only with Apply.
    EXPECT_EQ(fileBytes(profilesFolder() + QStringLiteral("/Profile3.pfd")), ownFile);
    // The group record stored in the registry must equal the group held in memory byte for byte,
    // so the load left the two in step.
    const Bytes group = rig.registryValue(QStringLiteral("ProfileSettingGroup.pfd"));
    EXPECT_EQ(group, Bytes(dm().profileSettingGroup().raw.begin(), dm().profileSettingGroup().raw.end()));
}

TEST_F(ProfileTransferTest, AFileLoadedThroughTheDialogBecomesTheProfilesFileAndValue) {
    const auto imported = recognisableProfile(19);
    const QString file = folder + QStringLiteral("/Imported.pfd");
    ASSERT_TRUE(writeFileBytes(file, bytesOf(*imported)));
    const Bytes oldValue = rig.registryValue(QStringLiteral("Profile1.pfd"));
    dialogs.toOpen = file;

    // The dialog starts in the given folder with the separator added, so "/start/here" reaches it
    // as "/start/here/".
    ASSERT_TRUE(LoadProfileFileWithDialog(dm(), QStringLiteral("/start/here"), dialogs));

    EXPECT_EQ(dialogs.startedIn, QStringList{QStringLiteral("/start/here/")});
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_EQ(bytesOf(dm().currentProfileInfo()), bytesOf(*imported));
    EXPECT_EQ(entry().fileName(), QStringLiteral("Imported.pfd"));
    EXPECT_EQ(entry().filePath(), folder);
    EXPECT_EQ(dm().profileBlob(0)->FileName(), QStringLiteral("Imported.pfd"));
    // The value is stored under the new file name, while the old Profile1.pfd value keeps its
    // bytes (checked next).
    EXPECT_EQ(rig.registryValue(QStringLiteral("Imported.pfd")), bytesOf(*imported));
    EXPECT_EQ(rig.registryValue(QStringLiteral("Profile1.pfd")), oldValue);
    // The stored group record names the chosen file, so the next start loads it.
    TDM next(rig.dataEnvironment());
    // A second data module built on the same environment reads only what was stored. Seeing
    // Imported.pfd and pointer speed 19 there proves both the group and the value were persisted.
    EXPECT_EQ(next.profileSettingGroup().view().profileSettingList(0).fileName(), QStringLiteral("Imported.pfd"));
    EXPECT_EQ(next.currentProfileInfo().view().configInfo().pointerSpeed(), 19);
}

// The acceptance test, for both loads: every refused file is told, and the
// data module, the registry and the documents folder stay as they were.
TEST_F(ProfileTransferTest, RefusedFilesAreToldAndChangeNothing) {
    auto wrongVersion = recognisableProfile(21);
    // Only the header's file version differs from an otherwise valid profile, so this case
    // isolates the version check.
    wrongVersion->view().profileHeader().setFFileVersion(258);
    ASSERT_TRUE(writeFileBytes(folder + QStringLiteral("/v258.pfd"), bytesOf(*wrongVersion)));
    ASSERT_TRUE(writeFileBytes(folder + QStringLiteral("/four.pfd"), Bytes{0x03, 0x01, 0x00, 0x00}));
    Bytes almost = bytesOf(*recognisableProfile(22));
    // One byte short of a whole profile, so the size check, not the content, must refuse it.
    almost.pop_back();
    ASSERT_TRUE(writeFileBytes(folder + QStringLiteral("/almost.pfd"), almost));
    // A folder with a profile's name exists but cannot be read as a file.
    QDir(folder).mkdir(QStringLiteral("folder.pfd"));
    // Neither is read: a pipe nobody writes into would never end, a device
    // may never end either.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.pfd")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/zero.pfd")));

    struct Case {
        const char* file;
        ProfileFileCheck check;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"v258.pfd", ProfileFileCheck::NotAProfile, transfer_text::kNotAProfile},
        {"four.pfd", ProfileFileCheck::TooShort, transfer_text::kNotAProfile},
        {"almost.pfd", ProfileFileCheck::TooShort, transfer_text::kNotAProfile},
        {"none.pfd", ProfileFileCheck::Missing, transfer_text::kMissing},
        {"folder.pfd", ProfileFileCheck::Unreadable, transfer_text::kUnreadable},
        {"pipe.pfd", ProfileFileCheck::Unreadable, transfer_text::kUnreadable},
        {"zero.pfd", ProfileFileCheck::Unreadable, transfer_text::kUnreadable},
    };
    // Taken once before all attempts. Every refused load must leave the store equal to this, so no
    // case may be rescued by a later one.
    const StoreSnapshot before = rig.snapshot();
    const Bytes working = bytesOf(dm().currentProfileInfo());
    for (const Case& c : cases) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.file);
        EXPECT_EQ(CheckProfileFile(path), c.check) << c.file;
        dialogs.toOpen = path;
        // Each file is tried through the path-based load and through the dialog, and both must
        // refuse it in the same way.
        for (const bool withDialog : {false, true}) {
            // Cleared before each attempt so exactly one message per refusal can be counted.
            dialog.shown.clear();
            EXPECT_FALSE(withDialog ? LoadProfileFileWithDialog(dm(), folder, dialogs) : LoadProfileFile(dm(), path)) << c.file;
            ASSERT_EQ(dialog.shown.size(), 1u) << c.file;
            EXPECT_EQ(dialog.shown[0].text, QString::fromLatin1(c.message)) << c.file;
            EXPECT_EQ(bytesOf(dm().currentProfileInfo()), working) << c.file;
            EXPECT_EQ(entry().fileName(), QStringLiteral("Profile1.pfd")) << c.file;
            EXPECT_EQ(rig.snapshot(), before) << c.file;
        }
    }
    // An empty path is classed as missing, like a name that does not exist.
    EXPECT_EQ(CheckProfileFile(QString()), ProfileFileCheck::Missing);
}

// Only the first profile's worth of a file is read, however long the file:
// a file of several mebibytes is taken as well as one a little too long.
TEST_F(ProfileTransferTest, OfALongerFileOnlyOneProfileIsTakenAndStored) {
    // 512 bytes over, just over one mebibyte over, and three mebibytes over a whole profile.
    for (const std::size_t extra : {std::size_t{512}, (std::size_t{1} << 20) + 1, std::size_t{3} << 20}) {
        SCOPED_TRACE(extra);
        // The pointer speed varies with the size: 512 % 7 is 1, which gives 24.
        const auto profile = recognisableProfile(static_cast<std::uint16_t>(23 + extra % 7));
        Bytes longer = bytesOf(*profile);
        // The filler bytes after the first record must be ignored, not stored.
        longer.resize(longer.size() + extra, 0xA5);
        const QString file = folder + QStringLiteral("/long.pfd");
        ASSERT_TRUE(writeFileBytes(file, longer));
        dialogs.toOpen = file;
        dialog.shown.clear();

        EXPECT_EQ(CheckProfileFile(file), ProfileFileCheck::Accepted);
        for (const bool withDialog : {false, true}) {
            ASSERT_TRUE(withDialog ? LoadProfileFileWithDialog(dm(), folder, dialogs) : LoadProfileFile(dm(), file));
            EXPECT_EQ(bytesOf(dm().currentProfileInfo()), bytesOf(*profile));
            EXPECT_EQ(rig.registryValue(entry().fileName()), bytesOf(*profile));
            // The blob holds exactly one profile record, whatever the file's length.
            EXPECT_EQ(dm().profileBlob(0)->stream().size(), TMOUSEPROFILEINFO::kSize);
        }
        // No message across both loads: a long file is accepted silently.
        EXPECT_TRUE(dialog.shown.empty());
    }
}

TEST_F(ProfileTransferTest, AnAcceptedFileIsValidatedBeforeUse) {
    auto damaged = recognisableProfile(24);
    // Button count, CPI level and current CPI index are set outside the ranges asserted below,
    // while pointer speed 24 stays a normal value.
    damaged->view().configInfo().setButtonCount(99);
    damaged->view().configInfo().setCPILevel(50);
    damaged->view().configInfo().setCurrentCPIIndex(-3);
    const QString file = folder + QStringLiteral("/damaged.pfd");
    ASSERT_TRUE(writeFileBytes(file, bytesOf(*damaged)));

    // The load still succeeds: out-of-range fields are brought into range, and the file is not
    // refused.
    ASSERT_TRUE(LoadProfileFile(dm(), file));
    const auto config = dm().currentProfileInfo().view().configInfo();
    EXPECT_LE(config.buttonCount(), 15);
    EXPECT_LE(config.cpiLevel(), 10);
    EXPECT_GE(config.currentCPIIndex(), 0);
    // The untouched field keeps the file's value, so validation changed only the bad fields.
    EXPECT_EQ(config.pointerSpeed(), 24);
    TMOUSEPROFILEINFO stored;
    // The registry value is decoded separately to show that the validated record, not the raw
    // file, was stored.
    const Bytes value = rig.registryValue(QStringLiteral("Profile1.pfd"));
    ASSERT_EQ(value.size(), TMOUSEPROFILEINFO::kSize);
    std::copy(value.begin(), value.end(), stored.raw.begin());
    EXPECT_LE(stored.view().configInfo().buttonCount(), 15);
}

TEST_F(ProfileTransferTest, AFileNameTheProfileCannotTakeIsToldAndChangesNothing) {
    const auto profile = recognisableProfile(25);
    // Both names hold a valid profile; only the names themselves must cause the refusal.
    const QStringList names = {QStringLiteral("AProfileNameTooLongX.pfd"), QStringLiteral("profile2.PFD")};
    const StoreSnapshot before = rig.snapshot();
    for (const QString& name : names) {
        ASSERT_TRUE(writeFileBytes(folder + QLatin1Char('/') + name, bytesOf(*profile)));
        dialogs.toOpen = folder + QLatin1Char('/') + name;
        dialog.shown.clear();
        EXPECT_FALSE(LoadProfileFileWithDialog(dm(), folder, dialogs)) << name.toStdString();
        ASSERT_EQ(dialog.shown.size(), 1u);
        EXPECT_EQ(dialog.shown[0].text, QString::fromLatin1(transfer_text::kCannotBind));
        EXPECT_EQ(entry().fileName(), QStringLiteral("Profile1.pfd"));
        EXPECT_EQ(dm().profileBlob(0)->FileName(), QStringLiteral("Profile1.pfd"));
        // The working profile keeps its previous pointer speed of 10, not the file's 25.
        EXPECT_EQ(dm().currentProfileInfo().view().configInfo().pointerSpeed(), 10);
    }
    EXPECT_EQ(rig.snapshot(), before);
}

TEST_F(ProfileTransferTest, CancelledDialogsDoNothing) {
    const StoreSnapshot before = rig.snapshot();
    // ScriptedDialogs starts with empty answers, which stand for the user cancelling both dialogs.
    EXPECT_FALSE(LoadProfileFileWithDialog(dm(), folder, dialogs));
    EXPECT_FALSE(SaveProfileFileWithDialog(dm(), folder, dialogs));
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_EQ(rig.snapshot(), before);
    // The export folder stays empty, so a cancelled save leaves no file and no probe.
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

TEST_F(ProfileTransferTest, SavingWritesTheProfilesBlobByteForByteAndLeavesNoProbeBehind) {
    // The blob holds what the pages copied back; an edit not copied back yet
    // is not part of it.
    dm().currentProfileInfo().view().configInfo().setPointerSpeed(7);
    // Copies the working profile into the blob. The later speed 8 is made after this copy, so the
    // exported file must carry 7.
    dm().SaveBackToCurrentProfileInfo();
    dm().currentProfileInfo().view().configInfo().setPointerSpeed(8);
    const Bytes blob = dm().profileBlob(0)->stream();
    const QString file = folder + QStringLiteral("/Exported.pfd");
    // A longer existing file is overwritten, so the result shows the target is truncated and not
    // merely overlaid.
    ASSERT_TRUE(writeFileBytes(file, Bytes{1, 2, 3}));
    dialogs.toSave = file;

    ASSERT_TRUE(SaveProfileFileWithDialog(dm(), profilesFolder(), dialogs));

    EXPECT_EQ(dialogs.startedIn, QStringList{profilesFolder() + QLatin1Char('/')});
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_EQ(fileBytes(file), blob);
    // Only the export remains, so the probe the save makes in the target folder was removed.
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("Exported.pfd")});
    EXPECT_EQ(entry().fileName(), QStringLiteral("Profile1.pfd"));
    EXPECT_EQ(dm().profileBlob(0)->FileName(), QStringLiteral("Profile1.pfd"));
}

// PRESET, Save to file, into a shared folder where another user has put a
// link of theirs under the name the user types, pointing at a file of the
// user's own: the file is not written through the link, and the user reads
// why. A link of the user's own is still saved through.
TEST_F(ProfileTransferTest, ANameThatIsAnotherUsersLinkIsNotSavedThroughAndTheUserIsTold) {
    // Giving a link to another owner with lchown needs root, so the test is skipped without it.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the link is given to another user";
    ::chmod(QFile::encodeName(folder).constData(), 01777);
    const QString home = makeTempDir(QStringLiteral("home"));
    const QString victim = home + QStringLiteral("/victim.txt");
    const QString mine = home + QStringLiteral("/mine.pfd");
    ASSERT_TRUE(writeFileBytes(victim, Bytes{'v'}));
    ASSERT_TRUE(writeFileBytes(mine, Bytes{'m'}));
    // Creates a symbolic link at the given path pointing to the target, then makes the link
    // itself, not its target, belong to the given owner.
    const auto plant = [](const QString& to, const QString& at, uid_t owner) {
        return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0 &&
               ::lchown(QFile::encodeName(at).constData(), owner, owner) == 0;
    };
    // The owner is a user id other than the running root's, so this link counts as another user's.
    ASSERT_TRUE(plant(victim, folder + QStringLiteral("/export.pfd"), 61999));
    ASSERT_TRUE(plant(mine, folder + QStringLiteral("/own.pfd"), ::geteuid()));

    dialogs.toSave = folder + QStringLiteral("/export.pfd");
    // Refused with one message of two texts: the save failed, and why.
    EXPECT_FALSE(SaveProfileFileWithDialog(dm(), folder, dialogs));
    EXPECT_EQ(fileBytes(victim), Bytes{'v'});
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/export.pfd")).isSymLink());
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, transfer_text::kNotSaved);
    EXPECT_EQ(dialog.shown[0].text1, transfer_text::kLinkOfAnotherUser);

    dialogs.toSave = folder + QStringLiteral("/own.pfd");
    EXPECT_TRUE(SaveProfileFileWithDialog(dm(), folder, dialogs));
    EXPECT_EQ(fileBytes(mine), dm().profileBlob(0)->stream());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/own.pfd")).isSymLink());
    // The successful save through the user's own link adds no message; the count stays at the
    // earlier refusal's one.
    EXPECT_EQ(dialog.shown.size(), 1u);
}

TEST_F(ProfileTransferTest, AFolderOfTheUsersThatCarriesTheProbesNameIsLeftAlone) {
    // A user folder that carries exactly the probe's name and holds a file must be neither removed
    // nor emptied.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("tmp2323")));
    ASSERT_TRUE(writeFileBytes(folder + QStringLiteral("/tmp2323/keep.txt"), Bytes{'k'}));

    dialogs.toSave = folder + QStringLiteral("/Exported.pfd");
    ASSERT_TRUE(SaveProfileFileWithDialog(dm(), folder, dialogs));
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              (QStringList{QStringLiteral("Exported.pfd"), QStringLiteral("tmp2323")}));
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/tmp2323/keep.txt")), Bytes{'k'});
}

// An export killed between making its probe and removing it leaves the probe
// behind, empty; the next export removes it and leaves none of its own.
TEST_F(ProfileTransferTest, AStaleEmptyProbeIsRemovedAndNothingElse) {
    struct Case {
        const char* what;
        QStringList before;  // folders made in the export folder
        QStringList after;   // what the folder then holds
    };
    // Exact "tmp2323" and "tmp2323-" followed by six characters count as leftover probes. Names
    // that only begin like one, here with a shorter suffix or no dash, are kept.
    const Case cases[] = {
        {"the probe of a killed export", {"tmp2323"}, {"Exported.pfd"}},
        {"a fresh-named probe of a killed export", {"tmp2323-Ab12Cd"}, {"Exported.pfd"}},
        {"both", {"tmp2323", "tmp2323-x9Y8z7"}, {"Exported.pfd"}},
        {"a folder only like a probe's name", {"tmp2323-mine", "tmp23234"}, {"Exported.pfd", "tmp2323-mine", "tmp23234"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case, so one case's leftovers cannot satisfy another's expectation.
        const QString where = makeTempDir(QStringLiteral("export"));
        for (const QString& name : c.before) ASSERT_TRUE(QDir(where).mkdir(name));
        dialogs.toSave = where + QStringLiteral("/Exported.pfd");
        ASSERT_TRUE(SaveProfileFileWithDialog(dm(), folder, dialogs));
        // Hidden entries are listed too, so a dot-named probe left behind would fail the
        // comparison.
        EXPECT_EQ(QDir(where).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name), c.after);
    }

    // A link in the probe's place is not followed: the link and the empty
    // folder it names stay.
    const QString where = makeTempDir(QStringLiteral("export"));
    const QString elsewhere = makeTempDir(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir(elsewhere).mkdir(QStringLiteral("empty")));
    // The link takes the probe's name, but its target is an empty folder elsewhere. Removing the
    // target would wrongly delete that folder.
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/empty"), where + QStringLiteral("/tmp2323")));
    dialogs.toSave = where + QStringLiteral("/Exported.pfd");
    ASSERT_TRUE(SaveProfileFileWithDialog(dm(), folder, dialogs));
    EXPECT_TRUE(QFileInfo(where + QStringLiteral("/tmp2323")).isSymLink());
    EXPECT_TRUE(QFileInfo(elsewhere + QStringLiteral("/empty")).isDir());
    // System is added so the link is listed as an entry in its own right.
    EXPECT_EQ(QDir(where).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System, QDir::Name),
              (QStringList{QStringLiteral("Exported.pfd"), QStringLiteral("tmp2323")}));
}

TEST_F(ProfileTransferTest, AFolderWithoutWritePermissionIsToldAndNothingIsWritten) {
    const QString readOnly = unwritableFolder();
    dialogs.toSave = readOnly + QStringLiteral("/Exported.pfd");

    EXPECT_FALSE(SaveProfileFileWithDialog(dm(), folder, dialogs));

    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, QString::fromLatin1(transfer_text::kNoPermission));
    EXPECT_FALSE(QFileInfo::exists(readOnly + QStringLiteral("/Exported.pfd")));
    // No probe was left either, so the permission refusal came before anything was created.
    EXPECT_FALSE(QFileInfo::exists(readOnly + QStringLiteral("/tmp2323")));
}

TEST_F(ProfileTransferTest, AFailedWriteIsToldNotPassedOver) {
    // A folder under the target name makes the file write fail even though the parent folder is
    // writable.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("taken.pfd")));
    dialogs.toSave = folder + QStringLiteral("/taken.pfd");

    EXPECT_FALSE(SaveProfileFileWithDialog(dm(), folder, dialogs));

    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].text, QString::fromLatin1(transfer_text::kNotSaved));
    // The folder is kept, so a failed write does not remove what holds the name.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/taken.pfd")).isDir());
}
