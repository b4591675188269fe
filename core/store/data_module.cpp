#include "core/store/data_module.h"

#include "core/store/default_profiles.h"
#include "core/device/device_encoders.h"
#include "core/device/device_protocol.h"
#include "core/services/ko_language.h"
#include "platform/registry/atomic_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <vector>

namespace px {

namespace {

constexpr QChar kSeparator = QLatin1Char('/');

// Game profiles share the registry key of the two settings values; their
// names cannot collide because a profile's name field is too short to hold
// either settings value's name.
static_assert(defaults::kProfileSettingGroupValue.size() >= static_cast<qsizetype>(kProfileFileNameChars));
static_assert(defaults::kAllSettingValue.size() >= static_cast<qsizetype>(kProfileFileNameChars));

QString withSeparator(const QString& folder) { return folder.endsWith(kSeparator) ? folder : folder + kSeparator; }

bool sameFolder(const QString& a, const QString& b) { return QDir::cleanPath(a) == QDir::cleanPath(b); }

// Names of the key's own values that no game profile's value may take (the
// two settings values cannot fit a profile's name field, see above).
bool isReservedValueName(const QString& name) {
    return name.compare(defaults::kProfileIdValue, Qt::CaseInsensitive) == 0;
}

// Grows a loaded blob that is shorter than its record with the record's
// remaining bytes taken from `full`, so that every later read of the blob
// gives a whole record whatever buffer it reads into.
void completeFrom(TkoProfile::Stream& blob, std::span<const std::uint8_t> full) {
    if (blob.size() >= full.size()) return;
    blob.insert(blob.end(), full.begin() + static_cast<std::ptrdiff_t>(blob.size()), full.end());
}

// The default game profile on a zero-filled record, made once.
const TMOUSEPROFILEINFO& defaultGameProfile() {
    static const std::unique_ptr<const TMOUSEPROFILEINFO> profile = [] {
        auto p = std::make_unique<TMOUSEPROFILEINFO>();
        defaults::writeDefaultGameProfile(p->view());
        return std::unique_ptr<const TMOUSEPROFILEINFO>(std::move(p));
    }();
    return *profile;
}

QString holdKey(const QString& stored, bool isFile) {
    return isFile ? QStringLiteral("file:") + QDir::cleanPath(stored) : QStringLiteral("value:") + stored.toCaseFolded();
}

QString defaultDocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() + QStringLiteral("/Documents") : documents;
}

// A stored folder is used only as an absolute path: a relative one would
// depend on the folder the program happens to be started from.
QString usableFolder(const QString& stored) {
    if (stored.isEmpty() || !QDir::isAbsolutePath(stored)) return QString();
    return stored;
}

}  // namespace

TDM::TDM() : TDM(Environment{}) {}

TDM::TDM(Environment environment)
    : registryBackend_(std::move(environment.registryBackend)),
      documentsFolder_(environment.documentsFolder.isEmpty() ? defaultDocumentsFolder() : environment.documentsFolder),
      profilesFolder_(defaults::profilesFolderIn(documentsFolder_)),
      programFolder_(environment.programFolder),
      allProfileSettingInfo_(std::make_unique<TALLGAMESINFO>()),
      profileSettingGroup_(std::make_unique<TProfileSettingGroup>()),
      currentProfileInfo_(std::make_unique<TMOUSEPROFILEINFO>()) {
    if (programFolder_.isEmpty() && QCoreApplication::instance()) programFolder_ = QCoreApplication::applicationDirPath();

    koProfileSettingGroup_.SetRegistryBackend(registryBackend_);
    koProfileSettingGroup_.OnRestoreToDefault = [this](TkoProfile::Stream& s) { koProfileSettingGroupRestoreToDefault(s); };
    koProfileAllSettingInfo_.SetRegistryBackend(registryBackend_);
    koProfileAllSettingInfo_.OnRestoreToDefault = [this](TkoProfile::Stream& s) { koProfileAllSettingInfoRestoreToDefault(s); };
    for (auto& game : games_) {
        game = std::make_unique<TkoProfile>();
        game->SetRegistryBackend(registryBackend_);
        game->OnRestoreToDefault = [this](TkoProfile::Stream& s) { koProfileGame1RestoreToDefault(s); };
    }

    InitProfileStore();
}

TDM::~TDM() = default;

TkoProfile* TDM::profileBlob(int index) {
    return IsValidProfileIndex(index) ? games_[static_cast<std::size_t>(index)].get() : nullptr;
}

// --- diagnostics -------------------------------------------------------------------------

void TDM::noteRepairs(const QString& what, const RecordRepairs& repairs) {
    for (const QString& n : repairs.notes) note(what + QStringLiteral(": ") + n);
}

bool TDM::noteFailure(const QString& what, const TkoProfile& blob) {
    note(what + QStringLiteral(": ") + blob.lastError());
    return false;
}

// --- damage ---------------------------------------------------------------------------------

void TDM::noteDamage(const QString& stored, bool isFile, StoreDamage::Shown shown, const QString& reason) {
    note((isFile ? QStringLiteral("file \"%1\" damaged: %2") : QStringLiteral("registry value \"%1\" damaged: %2")).arg(stored, reason));
    const QString key = holdKey(stored, isFile);
    StoreDamage damage{stored, isFile, shown, QString(), false, stored, reason};
    if (isFile) {
        const files::KeptCopy kept = files::keepCopyBeside(stored, files::kMaxKeptCopy);
        damage.keptAt = kept.path;
        damage.copyFailed = kept.bytesRead && kept.path.isEmpty();
    } else {
        registry::Key k;
        const QString path = defaults::kRegistryKeyPath.toString();
        const registry::Error e = registryBackend_
                                      ? registry::openKey(registryBackend_, registry::HKEY_CURRENT_USER, path, registry::OpenMode::Existing, k)
                                      : registry::openKey(registry::HKEY_CURRENT_USER, path, registry::OpenMode::Existing, k);
        if (e == registry::Error::None) {
            registry::KeptCopy kept;
            k.keepCopy(stored, kept);
            damage.keptAt = kept.at;
            damage.copyFailed = kept.bytesRead && kept.at.isEmpty();
            if (const QString where = k.location(stored); !where.isEmpty()) damage.where = where;
        }
    }
    if (damage.keptAt.isEmpty())
        note(QStringLiteral("the damaged bytes of \"%1\" could not be %2: it is not saved over")
                 .arg(stored, damage.copyFailed ? QStringLiteral("copied") : QStringLiteral("read")));
    // The same damage found again after the user was told needs no new word.
    if (damage.keptAt.isEmpty() || !told_.contains(key)) held_.insert(key);
    // Found again on a reload: one entry, with the latest copy.
    for (StoreDamage& known : damages_) {
        if (holdKey(known.stored, known.isFile) != key) continue;
        known = damage;
        return;
    }
    damages_.append(damage);
}

void TDM::noteSound(const QString& stored, bool isFile) { held_.remove(holdKey(stored, isFile)); }

void TDM::damagesTold() {
    for (const StoreDamage& damage : damages_) {
        const QString key = holdKey(damage.stored, damage.isFile);
        told_.insert(key);
        if (!damage.keptAt.isEmpty()) held_.remove(key);
    }
}

QList<StoreDamage> TDM::damagesHeld() const {
    QList<StoreDamage> held;
    for (const StoreDamage& damage : damages_)
        if (held_.contains(holdKey(damage.stored, damage.isFile))) held.append(damage);
    return held;
}

bool TDM::mayOverwrite(const QString& stored, bool isFile, const QString& what) {
    if (!held_.contains(holdKey(stored, isFile))) return true;
    note(what + QStringLiteral(": \"%1\" was found damaged and is not saved over before the user is told").arg(stored));
    return false;
}

// --- start-up ----------------------------------------------------------------------------

void TDM::InitProfileStore() {
    profileGroupIndex_ = 0;
    LoadProfileSettingGroup();
    LoadAllSettingInfo();
    LoadGameProfiles();
    // Every device command and presence check of the program addresses the
    // mouse's command collection through this pair.
    DeviceUsagePair = kMouseCommandCollection;
    if (!programFolder_.isEmpty()) LoadOtherConfig(otherConfig_, withSeparator(programFolder_) + QStringLiteral("config.ini"));
}

// True when something is stored under `name`, whether it can be read or not:
// only a value or key that is plainly not there counts as missing. A damaged
// value file, one of another type or one the store cannot read is "there",
// so that the caller never saves defaults over it.
bool TDM::registryValueExists(const QString& name) const {
    registry::Key key;
    const QString path = defaults::kRegistryKeyPath.toString();
    const registry::Error e = registryBackend_
                                  ? registry::openKey(registryBackend_, registry::HKEY_CURRENT_USER, path, registry::OpenMode::Existing, key)
                                  : registry::openKey(registry::HKEY_CURRENT_USER, path, registry::OpenMode::Existing, key);
    if (e == registry::Error::KeyNotFound || e == registry::Error::InvalidName || e == registry::Error::InvalidRoot) return false;
    if (e != registry::Error::None) return true;  // the store refuses to open the key: what it holds is unknown
    registry::ValueInfo info;
    switch (key.valueInfo(name, info)) {
    case registry::Error::None:
    case registry::Error::WrongType:
    case registry::Error::TooLarge:
    case registry::Error::Corrupt:
    case registry::Error::Io:
        return true;
    default:
        return false;
    }
}

TDM::RegistryLoad TDM::loadFromRegistry(TkoProfile& blob, StoreDamage::Shown unreadableShown) {
    if (blob.LoadStreamFromRegistry()) return RegistryLoad::Loaded;
    // A value that is there but cannot be read (damaged, too large, of
    // another type, a store that refuses) may still be readable later or by
    // hand: it must not be replaced by defaults behind the user's back.
    if (registryValueExists(blob.FileName())) {
        noteDamage(blob.FileName(), false, unreadableShown, blob.lastError());
        return RegistryLoad::Unreadable;
    }
    return RegistryLoad::Missing;
}

void TDM::LoadProfileSettingGroup() {
    TkoProfile& blob = koProfileSettingGroup_;
    blob.SetRootKey(registry::HKEY_CURRENT_USER);
    blob.SetFileName(defaults::kProfileSettingGroupValue.toString());
    blob.SetKeyPath(defaults::kRegistryKeyPath.toString());
    blob.WriteZeros(TProfileSettingGroup::kSize);

    switch (loadFromRegistry(blob, StoreDamage::Shown::Defaults)) {
    case RegistryLoad::Loaded: {
        RecordRepairs repairs;
        if (blob.stream().size() < TProfileSettingGroup::kSize) {
            repairs.note(QStringLiteral("profile-group record of %1 bytes completed from the defaults").arg(blob.stream().size()));
            auto full = std::make_unique<TProfileSettingGroup>();
            defaults::writeDefaultProfileSettingGroup(full->view(), profilesFolder_);
            completeFrom(blob.stream(), full->bytes());
        }
        repairs.append(finishGroupBlob());
        if (repairs.unusable) {
            // Garbage: its "names" would become files of garbage names.
            blob.WriteZeros(TProfileSettingGroup::kSize);
            blob.RestoreToDefault();
            finishGroupBlob();
        }
        if (!repairs.clean())
            noteDamage(blob.FileName(), false, repairs.unusable ? StoreDamage::Shown::Defaults : StoreDamage::Shown::Repaired,
                       repairs.notes.join(QStringLiteral("; ")));
        break;
    }
    case RegistryLoad::Missing:
        blob.RestoreToDefault();
        if (!blob.SaveStreamToRegistry()) noteFailure(QStringLiteral("default profile-group record not saved"), blob);
        finishGroupBlob();
        break;
    case RegistryLoad::Unreadable:
        blob.RestoreToDefault();
        finishGroupBlob();
        break;
    }
    blob.Read(profileSettingGroup_->bytes());
    const auto group = profileSettingGroup_->view();
    profileGroupIndex_ = group.currentProfileGroup();
    profileIndex_ = group.profileIndexOfProfileGroup(static_cast<std::size_t>(profileGroupIndex_));
}

void TDM::LoadAllSettingInfo() {
    TkoProfile& blob = koProfileAllSettingInfo_;
    blob.SetRootKey(registry::HKEY_CURRENT_USER);
    blob.SetFileName(defaults::kAllSettingValue.toString());
    blob.SetKeyPath(defaults::kRegistryKeyPath.toString());
    blob.Write(allProfileSettingInfo_->bytes());

    switch (loadFromRegistry(blob, StoreDamage::Shown::Defaults)) {
    case RegistryLoad::Loaded: {
        RecordRepairs repairs;
        if (blob.stream().size() < TALLGAMESINFO::kSize) {
            repairs.note(QStringLiteral("all-settings record of %1 bytes completed from the defaults").arg(blob.stream().size()));
            auto full = std::make_unique<TALLGAMESINFO>();
            defaults::writeDefaultAllSettings(full->view(), TkoLanguage::GetOSDefaultLang());
            completeFrom(blob.stream(), full->bytes());
        }
        repairs.append(finishAllSettingsBlob());
        if (!repairs.clean()) noteDamage(blob.FileName(), false, StoreDamage::Shown::Repaired, repairs.notes.join(QStringLiteral("; ")));
        break;
    }
    case RegistryLoad::Missing:
        blob.RestoreToDefault();
        if (!blob.SaveStreamToRegistry()) noteFailure(QStringLiteral("default all-settings record not saved"), blob);
        finishAllSettingsBlob();
        break;
    case RegistryLoad::Unreadable:
        blob.RestoreToDefault();
        finishAllSettingsBlob();
        break;
    }
    blob.Read(allProfileSettingInfo_->bytes());
}

void TDM::LoadGameProfiles() {
    for (std::size_t i = 0; i < kGameProfiles; ++i) bindAndLoadGameProfile(i);
    // The group record was validated, so its mode and that mode's profile are
    // in range.
    SwitchToProfileGroup(profileGroupIndex_);
}

void TDM::bindAndLoadGameProfile(std::size_t index) {
    const auto entry = profileSettingGroup_->view().profileSettingList(index);
    TkoProfile& blob = *games_[index];
    const QString what = QStringLiteral("profile %1").arg(index + 1);
    const bool fileStored = entry.storageFlag() == StorageFlag::kFile;

    blob.SetRootKey(registry::HKEY_CURRENT_USER);
    blob.SetFileName(entry.fileName());
    blob.SetKeyPath(defaults::kRegistryKeyPath.toString());

    QString folder = usableFolder(entry.filePath());
    if (fileStored && folder.isEmpty()) {
        // A file-stored profile without a usable folder would otherwise be
        // written relative to wherever the program runs: it goes to the
        // profiles folder, and the entry says so when the folder fits.
        folder = profilesFolder_;
        if (entry.setFilePath(folder))
            note(what + QStringLiteral(": no usable folder, the profiles folder is used"));
        else
            note(what + QStringLiteral(": no usable folder, the profiles folder is used but does not fit the record"));
    }
    if (fileStored && sameFolder(folder, profilesFolder_)) {
        // The documents folder and the profiles folder are made here, before
        // the blob takes its folder, so that every profile of a first start
        // is bound to its file and its edits are saved there.
        const files::FileStatus made = files::makeDirectories(profilesFolder_, 0700);
        if (!made.ok()) note(what + QStringLiteral(": ") + made.message);
    }
    blob.SetFilePath(folder);
    blob.WriteZeros(TMOUSEPROFILEINFO::kSize);

    if (!fileStored) {
        switch (loadFromRegistry(blob, StoreDamage::Shown::Defaults)) {
        case RegistryLoad::Loaded:
            if (const RecordRepairs repairs = finishGameBlob(blob, what); !repairs.clean())
                noteDamage(blob.FileName(), false, StoreDamage::Shown::Repaired, repairs.notes.join(QStringLiteral("; ")));
            break;
        case RegistryLoad::Missing:
        case RegistryLoad::Unreadable:
            // Defaults in memory; a missing value gets them with the next save.
            blob.RestoreToDefault();
            break;
        }
        return;
    }

    const QString path = withSeparator(folder) + entry.fileName();
    if (!QFileInfo::exists(path)) {
        blob.RestoreToDefault();
        if (!blob.SaveStreamToFile(path)) noteFailure(what + QStringLiteral(": default profile not saved"), blob);
        // The save may have made the folder the blob could not take before.
        blob.SetFilePath(folder);
        return;
    }
    // The blob takes the whole file, so that a save gives back what follows
    // the record too, as far as a load reads. The rest of a file longer than
    // that would be lost by the next save: that is damage, and kept whole.
    if (blob.LoadStreamFromFile(path, TkoProfile::kMaxBlobSize)) {
        RecordRepairs repairs;
        if (blob.stream().size() >= TkoProfile::kMaxBlobSize && QFileInfo(path).size() > static_cast<qint64>(TkoProfile::kMaxBlobSize)) {
            repairs.note(QStringLiteral("longer than %1 bytes: a save keeps only its first %1").arg(TkoProfile::kMaxBlobSize));
            note(what + QStringLiteral(": ") + repairs.notes.last());
        }
        repairs.append(finishGameBlob(blob, what));
        if (!repairs.clean()) noteDamage(path, true, StoreDamage::Shown::Repaired, repairs.notes.join(QStringLiteral("; ")));
        return;
    }
    // The file is there but cannot be read: it stays as it is on disk, and
    // the profile runs on defaults.
    noteDamage(path, true, StoreDamage::Shown::Defaults, blob.lastError());
    blob.RestoreToDefault();
}

// --- validation of loaded blobs -------------------------------------------------------------

RecordRepairs TDM::finishGroupBlob() {
    const ProfileSettingGroupView<std::uint8_t> group(defaults::recordBytesOf<TProfileSettingGroup::kSize>(koProfileSettingGroup_.stream()));
    RecordRepairs repairs = validate(group);
    noteRepairs(QStringLiteral("profile-group record"), repairs);
    repairs.append(keepProfileNamesDistinct(group));
    return repairs;
}

RecordRepairs TDM::finishAllSettingsBlob() {
    const AllGamesInfoView<std::uint8_t> all(defaults::recordBytesOf<TALLGAMESINFO::kSize>(koProfileAllSettingInfo_.stream()));
    RecordRepairs repairs = validate(all);
    noteRepairs(QStringLiteral("all-settings record"), repairs);
    return repairs;
}

RecordRepairs TDM::finishGameBlob(TkoProfile& blob, const QString& what) {
    RecordRepairs repairs;
    if (blob.stream().size() < TMOUSEPROFILEINFO::kSize) {
        repairs.note(QStringLiteral("stored profile of %1 bytes completed from the defaults").arg(blob.stream().size()));
        note(what + QStringLiteral(": ") + repairs.notes.last());
        completeFrom(blob.stream(), defaultGameProfile().bytes());
    }
    const MouseProfileInfoView<std::uint8_t> profile(defaults::recordBytesOf<TMOUSEPROFILEINFO::kSize>(blob.stream()));
    const RecordRepairs fields = validate(profile);
    noteRepairs(what, fields);
    repairs.append(fields);
    return repairs;
}

// Every game profile's registry value is named after its file, and names
// compare without case in the registry. A name that an earlier profile
// already has would make two slots overwrite each other's value (and, in one
// folder, file), and the name of the integer "ProfileID" would have Tuner's
// profile switch overwrite the profile's value; such a name gets the first
// default name no other profile uses (five defaults for four other profiles:
// one is always free).
RecordRepairs TDM::keepProfileNamesDistinct(ProfileSettingGroupView<std::uint8_t> group) {
    RecordRepairs repairs;
    const auto usedElsewhere = [&](const QString& name, std::size_t self, std::size_t before) {
        if (isReservedValueName(name)) return true;
        for (std::size_t j = 0; j < before; ++j)
            if (j != self && group.profileSettingList(j).fileName().compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    for (std::size_t i = 0; i < kGameProfiles; ++i) {
        const auto entry = group.profileSettingList(i);
        const QString name = entry.fileName();
        if (!usedElsewhere(name, i, i)) continue;
        // Its own default name first, then the others in order.
        QString replacement;
        for (std::size_t k = 0; k <= kGameProfiles && replacement.isEmpty(); ++k) {
            const QString candidate = defaultProfileFileName(k == 0 ? i : k - 1);
            if (!usedElsewhere(candidate, i, kGameProfiles)) replacement = candidate;
        }
        entry.setFileName(replacement);
        repairs.note(QStringLiteral("profile entry %1: file name \"%2\" already in use, %3 taken").arg(i).arg(name, replacement));
        note(QStringLiteral("profile-group record: ") + repairs.notes.last());
    }
    return repairs;
}

// --- switching ------------------------------------------------------------------------------

bool TDM::SwitchToProfile(int AProfileIndex) {
    if (!IsValidProfileIndex(AProfileIndex)) return false;
    profileIndex_ = AProfileIndex;
    games_[static_cast<std::size_t>(AProfileIndex)]->Read(currentProfileInfo_->bytes());
    allProfileSettingInfo_->view().setCurrentGame(AProfileIndex);
    return true;
}

bool TDM::SwitchToProfileGroup(int AProfileGroupIndex) {
    if (!IsProfileGroupIndexInRange(AProfileGroupIndex)) return false;
    const auto group = profileSettingGroup_->view();
    const int profile = group.profileIndexOfProfileGroup(static_cast<std::size_t>(AProfileGroupIndex));
    if (!IsValidProfileIndex(profile)) return false;
    group.setCurrentProfileGroup(AProfileGroupIndex);
    profileGroupIndex_ = AProfileGroupIndex;
    return SwitchToProfile(profile);
}

bool TDM::ReadProfileInfo(TMOUSEPROFILEINFO& AProfileInfo, int AProfileIndex) const {
    if (!IsValidProfileIndex(AProfileIndex)) return false;
    games_[static_cast<std::size_t>(AProfileIndex)]->Read(AProfileInfo.bytes());
    return true;
}

// --- copying back and saving ---------------------------------------------------------------

void TDM::SaveBackToCurrentProfileInfo() { currentBlob().Write(currentProfileInfo_->bytes()); }

bool TDM::SaveCurrentProfileInfoToRegistry() {
    SaveBackToCurrentProfileInfo();
    TkoProfile& blob = currentBlob();
    const QString what = QStringLiteral("profile %1 not saved").arg(profileIndex_ + 1);
    if (!mayOverwrite(blob.FileName(), false, what)) return false;
    return blob.SaveStreamToRegistry() || noteFailure(what, blob);
}

bool TDM::SaveCurrentProfileInfoToFile() {
    TkoProfile& blob = currentBlob();
    if (blob.FilePath().isEmpty()) return true;
    const QString what = QStringLiteral("profile %1 not saved").arg(profileIndex_ + 1);
    if (!mayOverwrite(fileTarget(blob), true, what)) return false;
    return blob.SaveStreamToFile() || noteFailure(what, blob);
}

bool TDM::SaveCurrentProfileInfoToFile(const QString& AFile) {
    TkoProfile& blob = currentBlob();
    const QString what = QStringLiteral("profile %1 not saved").arg(profileIndex_ + 1);
    if (!mayOverwrite(QFileInfo(AFile).absoluteFilePath(), true, what)) return false;
    return blob.SaveStreamToFile(AFile) || noteFailure(what, blob);
}

bool TDM::SaveBackAllProfileInfoToRegistry() {
    bool all = true;
    for (std::size_t i = 0; i < kGameProfiles; ++i) {
        const QString what = QStringLiteral("profile %1 not saved").arg(i + 1);
        if (!mayOverwrite(games_[i]->FileName(), false, what))
            all = false;
        else if (!games_[i]->SaveStreamToRegistry())
            all = noteFailure(what, *games_[i]);
    }
    return all;
}

bool TDM::SaveBackAllProfileInfoToFile() {
    bool all = true;
    for (std::size_t i = 0; i < kGameProfiles; ++i) {
        if (games_[i]->FilePath().isEmpty()) continue;
        const QString what = QStringLiteral("profile %1 not saved").arg(i + 1);
        if (!mayOverwrite(fileTarget(*games_[i]), true, what))
            all = false;
        else if (!games_[i]->SaveStreamToFile())
            all = noteFailure(what, *games_[i]);
    }
    return all;
}

void TDM::SaveBackToProfileGroupSettingInfo() { koProfileSettingGroup_.Write(profileSettingGroup_->bytes()); }

bool TDM::SaveProfileGroupSettingInfoToRegistry() {
    SaveBackToProfileGroupSettingInfo();
    const QString what = QStringLiteral("profile-group record not saved");
    if (!mayOverwrite(koProfileSettingGroup_.FileName(), false, what)) return false;
    return koProfileSettingGroup_.SaveStreamToRegistry() || noteFailure(what, koProfileSettingGroup_);
}

bool TDM::SaveBackAllProfileSettingInfo() {
    allProfileSettingInfo_->view().setCurrentGame(profileIndex_);
    koProfileAllSettingInfo_.Write(allProfileSettingInfo_->bytes());
    const QString what = QStringLiteral("all-settings record not saved");
    if (!mayOverwrite(koProfileAllSettingInfo_.FileName(), false, what)) return false;
    return koProfileAllSettingInfo_.SaveStreamToRegistry() || noteFailure(what, koProfileAllSettingInfo_);
}

// --- reloading ---------------------------------------------------------------------------------
//
// On a reload the record in memory is the last good one: a value stored
// shorter than its record keeps that record's tail, and a value that cannot
// be read leaves the record as it was.

bool TDM::reloadSettingsBlob(TkoProfile& blob, std::span<const std::uint8_t> inMemory, const QString& what) {
    // A value found damaged before is free again once it reads whole; the
    // checks below hold it again when it does not.
    const RegistryLoad load = loadFromRegistry(blob, StoreDamage::Shown::Kept);
    if (load != RegistryLoad::Unreadable) noteSound(blob.FileName(), false);
    switch (load) {
    case RegistryLoad::Loaded:
        if (blob.stream().size() < inMemory.size()) {
            noteDamage(blob.FileName(), false, StoreDamage::Shown::Repaired,
                       QStringLiteral("%1 of %2 bytes completed from the record in memory").arg(what).arg(blob.stream().size()));
            completeFrom(blob.stream(), inMemory);
        }
        return true;
    case RegistryLoad::Missing:
        blob.RestoreToDefault();
        if (!blob.SaveStreamToRegistry()) noteFailure(QStringLiteral("default %1 not saved").arg(what), blob);
        return true;
    case RegistryLoad::Unreadable:
        break;
    }
    return false;
}

void TDM::LoadAllProfileInfoFromRegistry() {
    TkoProfile& blob = koProfileAllSettingInfo_;
    if (!reloadSettingsBlob(blob, allProfileSettingInfo_->bytes(), QStringLiteral("all-settings record"))) return;
    if (const RecordRepairs repairs = finishAllSettingsBlob(); !repairs.clean())
        noteDamage(blob.FileName(), false, StoreDamage::Shown::Repaired, repairs.notes.join(QStringLiteral("; ")));
    blob.Read(allProfileSettingInfo_->bytes());
}

void TDM::LoadProfileGroupSettingInfoFromRegistry() {
    TkoProfile& blob = koProfileSettingGroup_;
    if (!reloadSettingsBlob(blob, profileSettingGroup_->bytes(), QStringLiteral("profile-group record"))) return;
    const RecordRepairs repairs = finishGroupBlob();
    if (repairs.unusable) {
        // Garbage stored over a good record: the record in memory stays.
        blob.Write(profileSettingGroup_->bytes());
        noteDamage(blob.FileName(), false, StoreDamage::Shown::Kept, repairs.notes.join(QStringLiteral("; ")));
        return;
    }
    if (!repairs.clean()) noteDamage(blob.FileName(), false, StoreDamage::Shown::Repaired, repairs.notes.join(QStringLiteral("; ")));
    blob.Read(profileSettingGroup_->bytes());
    const auto group = profileSettingGroup_->view();
    profileGroupIndex_ = group.currentProfileGroup();
    profileIndex_ = group.profileIndexOfProfileGroup(static_cast<std::size_t>(profileGroupIndex_));
}

void TDM::LoadCurrentProfileInfoFromRegistry() {
    TkoProfile& blob = currentBlob();
    const RegistryLoad load = loadFromRegistry(blob, StoreDamage::Shown::Kept);
    if (load == RegistryLoad::Missing) noteSound(blob.FileName(), false);
    if (load == RegistryLoad::Loaded) {
        const bool whole = blob.stream().size() >= TMOUSEPROFILEINFO::kSize;
        completeFrom(blob.stream(), currentProfileInfo_->bytes());
        RecordRepairs repairs = finishGameBlob(blob, QStringLiteral("profile %1").arg(profileIndex_ + 1));
        if (!whole) repairs.note(QStringLiteral("a short profile completed from the one in memory"));
        if (repairs.clean())
            noteSound(blob.FileName(), false);
        else
            noteDamage(blob.FileName(), false, StoreDamage::Shown::Repaired, repairs.notes.join(QStringLiteral("; ")));
    }
    blob.Read(currentProfileInfo_->bytes());
}

bool TDM::LoadCurrentProfileInfoFromFile(const QString& AFile) {
    TkoProfile& blob = currentBlob();
    // A longer file contributes its first profile's worth, whatever its size.
    const bool loaded = blob.LoadStreamFromFile(AFile, TMOUSEPROFILEINFO::kSize);
    if (loaded) {
        completeFrom(blob.stream(), currentProfileInfo_->bytes());
        if (blob.stream().size() > TMOUSEPROFILEINFO::kSize) blob.stream().resize(TMOUSEPROFILEINFO::kSize);
        finishGameBlob(blob, QStringLiteral("profile %1").arg(profileIndex_ + 1));
    } else {
        noteFailure(QStringLiteral("profile %1 not loaded").arg(profileIndex_ + 1), blob);
    }
    blob.Read(currentProfileInfo_->bytes());
    return loaded;
}

bool TDM::ChangeCurrentProfileFileNameAndPath(const QString& AProfileFilePath) {
    const auto refuse = [&](const QString& why) {
        note(QStringLiteral("profile %1 not re-bound to \"%2\": %3").arg(profileIndex_ + 1).arg(AProfileFilePath, why));
        return false;
    };
    if (!QDir::isAbsolutePath(AProfileFilePath) || AProfileFilePath.contains(QChar(0))) return refuse(QStringLiteral("not a full path"));
    const QFileInfo info(AProfileFilePath);
    const QString name = info.fileName();
    const QString folder = info.absolutePath();
    if (!TkoProfile::isSafeFileName(name)) return refuse(QStringLiteral("no usable file name"));
    // The record's fields hold 20 and 1023 characters; a longer name or
    // folder is refused rather than cut into one that names another file.
    if (static_cast<std::size_t>(name.size()) >= kProfileFileNameChars) return refuse(QStringLiteral("file name too long"));
    if (static_cast<std::size_t>(folder.size()) >= kPathChars) return refuse(QStringLiteral("folder too long"));
    if (!QFileInfo(folder).isDir()) return refuse(QStringLiteral("folder does not exist"));
    if (isReservedValueName(name)) return refuse(QStringLiteral("the registry key keeps a setting of that name"));
    const auto group = profileSettingGroup_->view();
    for (std::size_t j = 0; j < kGameProfiles; ++j) {
        if (static_cast<int>(j) == profileIndex_) continue;
        if (group.profileSettingList(j).fileName().compare(name, Qt::CaseInsensitive) == 0)
            return refuse(QStringLiteral("profile %1 already uses that name").arg(j + 1));
    }

    TkoProfile& blob = currentBlob();
    blob.SetFileName(name);
    blob.SetFilePath(folder);
    const auto entry = group.profileSettingList(static_cast<std::size_t>(profileIndex_));
    entry.setFileName(name);
    entry.setFilePath(folder);
    return true;
}

// --- defaults ------------------------------------------------------------------------------------

void TDM::RestoreCurrentProfileInfoToDefault() {
    TkoProfile& blob = currentBlob();
    blob.RestoreToDefault();
    blob.Read(currentProfileInfo_->bytes());
}

void TDM::RestoreToDefaultCPISetting() { defaults::writeDefaultCpiSetting(currentProfileInfo_->view()); }

void TDM::RestoreToDefaultLightAndReportAdvancedSetting() {
    defaults::writeDefaultLightAndReportAdvancedSetting(currentProfileInfo_->view());
}

void TDM::koProfileSettingGroupRestoreToDefault(TkoProfile::Stream& AStream) {
    const ProfileSettingGroupView<std::uint8_t> group(defaults::recordBytesOf<TProfileSettingGroup::kSize>(AStream));
    if (!defaults::writeDefaultProfileSettingGroup(group, profilesFolder_))
        note(QStringLiteral("profiles folder \"%1\" does not fit the profile-group record").arg(profilesFolder_));
}

void TDM::koProfileAllSettingInfoRestoreToDefault(TkoProfile::Stream& AStream) {
    const AllGamesInfoView<std::uint8_t> all(defaults::recordBytesOf<TALLGAMESINFO::kSize>(AStream));
    defaults::writeDefaultAllSettings(all, TkoLanguage::GetOSDefaultLang());
}

void TDM::koProfileGame1RestoreToDefault(TkoProfile::Stream& AStream) {
    const MouseProfileInfoView<std::uint8_t> profile(defaults::recordBytesOf<TMOUSEPROFILEINFO::kSize>(AStream));
    defaults::writeDefaultGameProfile(profile);
}

}  // namespace px
