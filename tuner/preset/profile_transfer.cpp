#include "tuner/preset/profile_transfer.h"

#include "core/store/data_module.h"
#include "core/store/ko_profile.h"
#include "core/records/profile_records.h"
#include "tuner/widgets/message_dialog.h"
#include "tuner/preset/profile_file_dialog.h"
#include "platform/registry/atomic_file.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace px {

namespace {

constexpr QChar kSeparator = QLatin1Char('/');

// The name of the folder that shows whether the user may write into a folder.
const QString kProbeFolderName = QStringLiteral("tmp2323");

void tell(const char* text, const char* text1 = "") {
    ShowMessageDialog(QString::fromLatin1(transfer_text::kWarning), QString::fromLatin1(text), QString::fromLatin1(text1));
}

// Tells why a file was refused; true when it was accepted.
bool acceptOrTell(const QString& path) {
    switch (CheckProfileFile(path)) {
        case ProfileFileCheck::Accepted:
            return true;
        case ProfileFileCheck::Missing:
            tell(transfer_text::kMissing, transfer_text::kChooseAnother);
            return false;
        case ProfileFileCheck::Unreadable:
            tell(transfer_text::kUnreadable, transfer_text::kChooseAnother);
            return false;
        case ProfileFileCheck::TooShort:
        case ProfileFileCheck::NotAProfile:
            tell(transfer_text::kNotAProfile, transfer_text::kChooseAnother);
            return false;
    }
    return false;
}

// The saves after an import: the profile under its value name, then the
// profile-group record.
bool storeImport(TDM& dm) {
    bool stored = dm.SaveCurrentProfileInfoToRegistry();
    dm.SaveBackToProfileGroupSettingInfo();
    stored &= dm.SaveProfileGroupSettingInfoToRegistry();
    if (!stored) tell(transfer_text::kNotStored);
    return stored;
}

// Where the current profile is stored, in its blob and in its entry of the
// profile-group record.
struct Binding {
    QString blobName, blobFolder, entryName, entryFolder;

    static Binding of(TDM& dm) {
        const TkoProfile& blob = *dm.profileBlob(dm.profileIndex());
        const auto entry = dm.profileSettingGroup().view().profileSettingList(static_cast<std::size_t>(dm.profileIndex()));
        return {blob.FileName(), blob.FilePath(), entry.fileName(), entry.filePath()};
    }
    void restore(TDM& dm) const {
        TkoProfile& blob = *dm.profileBlob(dm.profileIndex());
        blob.SetFileName(blobName);
        blob.SetFilePath(blobFolder);
        const auto entry = dm.profileSettingGroup().view().profileSettingList(static_cast<std::size_t>(dm.profileIndex()));
        entry.setFileName(entryName);
        entry.setFilePath(entryFolder);
    }
};

enum class Probe { Writable, NotWritable, NotRemoved };

// Whether a folder can be made in `folder`, by making one and removing it.
// Only a folder this call made is removed: when the probe's name is already
// taken (a folder of the user's, say), a fresh name that begins with it is
// used instead.
// A probe of an earlier run that was killed between making and removing it
// stays behind empty. Such a folder of the user's is removed first, so that
// probes do not pile up; rmdir leaves a folder with anything in it alone, and
// lstat keeps a link from being followed.
void removeStaleProbes(const QDir& dir) {
    QStringList names{kProbeFolderName};
    const QRegularExpression fresh(QStringLiteral("^%1-[A-Za-z0-9]{6}$").arg(kProbeFolderName));
    for (const QString& name : dir.entryList({kProbeFolderName + QStringLiteral("-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        if (fresh.match(name).hasMatch()) names << name;
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) ::rmdir(path.constData());
    }
}

Probe probeWritePermission(const QString& folder) {
    QDir dir(folder);
    removeStaleProbes(dir);
    const QString fixed = dir.filePath(kProbeFolderName);
    const QFileInfo existing(fixed);
    if (!existing.exists() && !existing.isSymLink()) {
        if (dir.mkdir(kProbeFolderName)) return dir.rmdir(kProbeFolderName) ? Probe::Writable : Probe::NotRemoved;
        // Made by someone else meanwhile: probe under a fresh name below.
        if (!QFileInfo::exists(fixed)) return Probe::NotWritable;
    }
    QTemporaryDir probe(dir.filePath(kProbeFolderName + QStringLiteral("-XXXXXX")));
    if (!probe.isValid()) return Probe::NotWritable;
    probe.setAutoRemove(false);
    return QDir().rmdir(probe.path()) ? Probe::Writable : Probe::NotRemoved;
}

}  // namespace

namespace {

// The one file the user took in `dialog`; empty when cancelled.
QString chosenFile(QFileDialog& dialog) {
    prepareProfileFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QString QtProfileFileDialogs::openProfileFile(const QString& initialFolder) {
    QFileDialog dialog(parent_, QString(), AddTrailingBackslash(initialFolder), QStringLiteral("pfd (*.pfd)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return chosenFile(dialog);
}

QString QtProfileFileDialogs::saveProfileFile(const QString& initialFolder) {
    QFileDialog dialog(parent_, QString(), AddTrailingBackslash(initialFolder), QStringLiteral("pfd (*.pfd)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("pfd"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    return chosenFile(dialog);
}

QString AddTrailingBackslash(const QString& APath) { return APath.endsWith(kSeparator) ? APath : APath + kSeparator; }

QString PresetProfileFile(const QString& programFolder, int number) {
    return AddTrailingBackslash(programFolder) + QStringLiteral("PresetProfile%1.pfd").arg(number);
}

ProfileFileCheck CheckProfileFile(const QString& path) {
    if (path.isEmpty()) return ProfileFileCheck::Missing;
    const QFileInfo info(path);
    if (!info.exists()) return ProfileFileCheck::Missing;
    // The file is read the way the data module will read it.
    TkoProfile probe;
    if (!probe.LoadStreamFromFile(path, TMOUSEPROFILEINFO::kSize)) return ProfileFileCheck::Unreadable;
    if (probe.stream().size() < TMOUSEPROFILEINFO::kSize) return ProfileFileCheck::TooShort;
    auto profile = std::make_unique<TMOUSEPROFILEINFO>();
    probe.Read(profile->bytes());
    return profile->view().profileHeader().fFileVersion() == kProfileFileVersion ? ProfileFileCheck::Accepted
                                                                                : ProfileFileCheck::NotAProfile;
}

bool LoadProfileFile(TDM& dm, const QString& AFile) {
    if (!acceptOrTell(AFile)) return false;
    if (!dm.LoadCurrentProfileInfoFromFile(AFile)) {
        tell(transfer_text::kUnreadable);
        return false;
    }
    return storeImport(dm);
}

bool LoadProfileFileWithDialog(TDM& dm, const QString& AInitialDir, ProfileFileDialogs& dialogs) {
    const QString file = dialogs.openProfileFile(AddTrailingBackslash(AInitialDir));
    if (file.isEmpty()) return false;
    if (!acceptOrTell(file)) return false;

    const Binding previous = Binding::of(dm);
    if (!dm.ChangeCurrentProfileFileNameAndPath(QFileInfo(file).absoluteFilePath())) {
        tell(transfer_text::kCannotBind, transfer_text::kCannotBindHint);
        return false;
    }
    if (!dm.LoadCurrentProfileInfoFromFile(file)) {
        // Gone since the test: the profile keeps its old file.
        previous.restore(dm);
        tell(transfer_text::kUnreadable);
        return false;
    }
    return storeImport(dm);
}

bool SaveProfileFileWithDialog(TDM& dm, const QString& AInitialDir, ProfileFileDialogs& dialogs) {
    const QString file = dialogs.saveProfileFile(AddTrailingBackslash(AInitialDir));
    if (file.isEmpty()) return false;
    switch (probeWritePermission(QFileInfo(file).absolutePath())) {
        case Probe::Writable:
            break;
        case Probe::NotWritable:
            tell(transfer_text::kNoPermission);
            return false;
        case Probe::NotRemoved:
            tell(transfer_text::kNotSaved);
            return false;
    }
    if (!dm.SaveCurrentProfileInfoToFile(file)) {
        tell(transfer_text::kNotSaved,
             files::linkOfAnotherUserOnTheWay(file).isEmpty() ? "" : transfer_text::kLinkOfAnotherUser);
        return false;
    }
    return true;
}

QString ProfileFileBehindLinkOfAnotherUser(TDM& dm) {
    for (int i = 0; i < static_cast<int>(kGameProfiles); ++i) {
        const TkoProfile* blob = dm.profileBlob(i);
        if (blob == nullptr || blob->FilePath().isEmpty()) continue;
        if (const QString link = files::linkOfAnotherUserOnTheWay(blob->FilePath() + blob->FileName()); !link.isEmpty())
            return link;
    }
    return QString();
}

}  // namespace px
