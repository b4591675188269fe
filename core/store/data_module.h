#pragma once
// TDM: the profile data module that Tuner and Sentry each create before their
// main window. It owns the in-memory settings — the profile-group record
// (current mode, the profile each mode shows, where each of the five game
// profiles is stored), the all-settings record (current game, language), the
// working copy of the current game profile and the config.ini options — and
// the seven blobs that persist them: two registry values for the settings
// records and one registry value or .pfd file per game profile.
//
// Creation loads everything, writing defaults where nothing is stored yet,
// and points the process's device commands (DeviceUsagePair) at the mouse's
// command collection.
// Afterwards the programs switch mode and profile, edit the working copy in
// place, copy it back into its blob and save; nothing is saved on their
// behalf, not even at destruction. Tuner and Sentry share only what is in the
// registry and the files: one saves, then tells the other to reload.
//
// Everything read from outside is validated before use (records' validate()
// routines): a stored mode or profile index out of range, an unknown storage
// flag, an unterminated text or an unusable file name is repaired in memory
// and noted in diagnostics(); a record stored shorter than its layout is
// completed (from the defaults at start-up, from the record in memory on a
// reload). Two profile slots never share a file or a registry value.
//
// A stored value or file that cannot be used as it is stored (the store
// cannot read it, it is shorter than its record or, a profile file, longer
// than a load reads, it needed repairs, or it holds what no program of this
// system writes) is damage: its bytes are kept beside it at once, exactly
// as stored (see damages()), and nothing is saved over it until the program
// has told the user (damagesTold()); one whose bytes could not be kept is
// never saved over in this run. A later load that finds it sound again
// lifts that.
//
// Main thread only.

#include "core/store/ko_profile.h"
#include "core/records/profile_records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace px {

// One stored value or file that could not be used as it was stored.
struct StoreDamage {
    enum class Shown {
        Defaults,  // the defaults are used in its place
        Repaired,  // what it held is used, repaired and completed from the defaults
        Kept,      // on a reload: the record read before stays in use
    };
    // The registry value's name, or the file's full path.
    QString stored;
    bool isFile = false;
    Shown shown = Shown::Defaults;
    // Where its damaged bytes are kept; empty when they are not.
    QString keptAt;
    // Not kept although its bytes were read: the copy could not be written.
    bool copyFailed = false;
    // Where it is, for the user: the file's path, or the file that holds the
    // registry value (the value's name on a store of no files).
    QString where;
    // What was wrong, in English.
    QString reason;
};

class TDM {
public:
    // Where the module finds its stores. Empty members take the program's
    // real ones.
    struct Environment {
        // The registry store; empty: the process's current registry backend.
        std::shared_ptr<registry::Backend> registryBackend;
        // The user's documents folder; empty: the XDG documents folder.
        QString documentsFolder;
        // The folder holding config.ini; empty: the running program's folder.
        QString programFolder;
    };

    // Loads everything (InitProfileStore).
    TDM();
    explicit TDM(Environment environment);
    // Saves nothing.
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    static bool IsValidProfileIndex(int index) { return index >= 0 && index < static_cast<int>(kGameProfiles); }
    static bool IsProfileGroupIndexInRange(int index) { return index >= 0 && index < static_cast<int>(kModes); }

    // --- the records --------------------------------------------------------
    // The user-interface code edits these in place.
    TALLGAMESINFO& allProfileSettingInfo() { return *allProfileSettingInfo_; }
    const TALLGAMESINFO& allProfileSettingInfo() const { return *allProfileSettingInfo_; }
    TProfileSettingGroup& profileSettingGroup() { return *profileSettingGroup_; }
    const TProfileSettingGroup& profileSettingGroup() const { return *profileSettingGroup_; }
    TMOUSEPROFILEINFO& currentProfileInfo() { return *currentProfileInfo_; }
    const TMOUSEPROFILEINFO& currentProfileInfo() const { return *currentProfileInfo_; }
    const TOtherConfig& otherConfig() const { return otherConfig_; }
    // Current mode (0..1) and current game profile (0..4).
    int profileGroupIndex() const { return profileGroupIndex_; }
    int profileIndex() const { return profileIndex_; }

    // --- the blobs ----------------------------------------------------------
    TkoProfile& koProfileSettingGroup() { return koProfileSettingGroup_; }
    TkoProfile& koProfileAllSettingInfo() { return koProfileAllSettingInfo_; }
    // The blob of game profile `index`; nullptr outside 0..4.
    TkoProfile* profileBlob(int index);

    // The user's documents folder + "/Gaming Mouse Profiles".
    QString GetProfilesFolder() const { return profilesFolder_; }

    // --- switching (nothing is saved) -------------------------------------------
    // False, and nothing changes, for an index outside 0..4. Else the profile
    // becomes current: its blob is read into the working copy and CurrentGame
    // follows.
    bool SwitchToProfile(int AProfileIndex);
    // False, and nothing changes, for a mode outside 0..1 or a mode whose
    // profile index (set in memory by the caller) is outside 0..4. Else the
    // mode becomes current and its profile too.
    bool SwitchToProfileGroup(int AProfileGroupIndex);
    // Copies the blob of a profile into `AProfileInfo`; false outside 0..4.
    bool ReadProfileInfo(TMOUSEPROFILEINFO& AProfileInfo, int AProfileIndex) const;

    // --- copying back and saving -----------------------------------------------
    // Each save reports whether it succeeded; the reason is in diagnostics().
    // The working copy into the current profile's blob (memory only).
    void SaveBackToCurrentProfileInfo();
    // SaveBackToCurrentProfileInfo, then the blob to its registry value.
    bool SaveCurrentProfileInfoToRegistry();
    // The current profile's blob to its file; true without writing when the
    // blob has no folder.
    bool SaveCurrentProfileInfoToFile();
    // The current profile's blob to `AFile` (its last folder level is created
    // when missing); the profile's own file and value stay bound.
    bool SaveCurrentProfileInfoToFile(const QString& AFile);
    // The five blobs, profile 0 first, each to its registry value whatever
    // its storage. All are tried; false when any failed.
    bool SaveBackAllProfileInfoToRegistry();
    bool SaveBackAllProfileInfo() { return SaveBackAllProfileInfoToRegistry(); }
    // The five blobs, profile 0 first, each to its file; a blob without a
    // folder is skipped. All are tried; false when any failed.
    bool SaveBackAllProfileInfoToFile();
    // The profile-group record into its blob (memory only).
    void SaveBackToProfileGroupSettingInfo();
    // The same, then to "ProfileSettingGroup.pfd".
    bool SaveProfileGroupSettingInfoToRegistry();
    // CurrentGame := the current profile; the all-settings record into its
    // blob and to "ProfileAllSetting.pfd".
    bool SaveBackAllProfileSettingInfo();

    // --- reloading what the other program saved -----------------------------------
    // "ProfileAllSetting.pfd" into the all-settings record; a missing value is
    // replaced by the default record and saved. The game profiles stay.
    void LoadAllProfileInfoFromRegistry();
    // "ProfileSettingGroup.pfd" the same way; then the current mode and
    // profile index follow it. The working copy and the blobs' bindings stay.
    void LoadProfileGroupSettingInfoFromRegistry();
    // The current profile's blob from its registry value (a missing value
    // leaves the blob as it was), then into the working copy.
    void LoadCurrentProfileInfoFromRegistry();
    // `AFile` into the current profile's blob (a missing or unreadable file
    // leaves it as it was: false), then into the working copy. A file shorter
    // than a profile changes only its leading bytes of the current profile; of
    // a longer one only a profile's worth is kept, so that no save stores
    // more than one record. The blob's binding stays.
    bool LoadCurrentProfileInfoFromFile(const QString& AFile);

    // Re-binds the current profile to `AProfileFilePath`: its blob and its
    // entry in the profile-group record take the file's name and folder, so
    // its registry value is named after the file from now on. Nothing is
    // saved. Refused (false, nothing changed) for a name that is not a plain
    // file name, that does not fit the entry (20 characters), that another
    // profile already uses (registry value names compare without case) or
    // that names another value of the key ("ProfileID"), and for a folder
    // that does not exist or does not fit (1023 characters).
    bool ChangeCurrentProfileFileNameAndPath(const QString& AProfileFilePath);

    // --- defaults ------------------------------------------------------------------
    // "Reset All": the default game profile over the current profile's blob,
    // then into the working copy. Nothing is saved.
    void RestoreCurrentProfileInfoToDefault();
    // The page resets: the working copy only.
    void RestoreToDefaultCPISetting();
    void RestoreToDefaultLightAndReportAdvancedSetting();

    // The blobs' OnRestoreToDefault handlers.
    void koProfileSettingGroupRestoreToDefault(TkoProfile::Stream& AStream);
    void koProfileAllSettingInfoRestoreToDefault(TkoProfile::Stream& AStream);
    void koProfileGame1RestoreToDefault(TkoProfile::Stream& AStream);

    // The stored values and files found damaged, oldest first, each once.
    const QList<StoreDamage>& damages() const { return damages_; }
    // The user has been told of damages(): a damaged value or file whose
    // bytes are kept may now be saved over.
    void damagesTold();
    // Those of damages() that no save goes over now, because their bytes
    // could not be kept or the user has not been told of them yet.
    QList<StoreDamage> damagesHeld() const;

    // What loading repaired or could not do, and why saves failed, in
    // English, oldest first.
    const QStringList& diagnostics() const { return diagnostics_; }

private:
    void InitProfileStore();
    void LoadProfileSettingGroup();
    void LoadAllSettingInfo();
    void LoadGameProfiles();
    void bindAndLoadGameProfile(std::size_t index);

    enum class RegistryLoad { Loaded, Missing, Unreadable };
    // An unreadable value is noted as damage shown as `unreadableShown`.
    RegistryLoad loadFromRegistry(TkoProfile& blob, StoreDamage::Shown unreadableShown);
    // Reloads a settings blob: a missing value gets the default record, saved
    // at once; a loaded one shorter than its record keeps `inMemory`'s tail.
    // False when the value exists but cannot be read (the blob is unchanged).
    bool reloadSettingsBlob(TkoProfile& blob, std::span<const std::uint8_t> inMemory, const QString& what);
    bool registryValueExists(const QString& name) const;

    // Each validates its loaded blob in place and returns what it repaired.
    RecordRepairs finishGroupBlob();
    RecordRepairs finishAllSettingsBlob();
    RecordRepairs finishGameBlob(TkoProfile& blob, const QString& what);
    RecordRepairs keepProfileNamesDistinct(ProfileSettingGroupView<std::uint8_t> group);

    // Damage of a registry value or a file: its bytes are kept, the user
    // is owed a word, and saves over it wait for that.
    void noteDamage(const QString& stored, bool isFile, StoreDamage::Shown shown, const QString& reason);
    // A load found it sound: saves may go on.
    void noteSound(const QString& stored, bool isFile);
    // False (noted) when `target` may not be saved over yet.
    bool mayOverwrite(const QString& stored, bool isFile, const QString& what);
    QString fileTarget(const TkoProfile& blob) const { return blob.FilePath() + blob.FileName(); }

    TkoProfile& currentBlob() { return *games_[static_cast<std::size_t>(profileIndex_)]; }
    void note(const QString& what) { diagnostics_.append(what); }
    void noteRepairs(const QString& what, const RecordRepairs& repairs);
    bool noteFailure(const QString& what, const TkoProfile& blob);

    std::shared_ptr<registry::Backend> registryBackend_;
    QString documentsFolder_;
    QString profilesFolder_;
    QString programFolder_;

    TkoProfile koProfileSettingGroup_;
    TkoProfile koProfileAllSettingInfo_;
    std::array<std::unique_ptr<TkoProfile>, kGameProfiles> games_;

    // The records are large; they live on the heap so that a TDM can sit on
    // any stack.
    std::unique_ptr<TALLGAMESINFO> allProfileSettingInfo_;
    std::unique_ptr<TProfileSettingGroup> profileSettingGroup_;
    std::unique_ptr<TMOUSEPROFILEINFO> currentProfileInfo_;
    TOtherConfig otherConfig_;
    int profileGroupIndex_ = 0;
    int profileIndex_ = 0;

    QStringList diagnostics_;
    QList<StoreDamage> damages_;
    // What may not be saved over: "value:" + case-folded value name or
    // "file:" + clean path.
    QSet<QString> held_;
    // What the user has been told of (same keys).
    QSet<QString> told_;
};

}  // namespace px
