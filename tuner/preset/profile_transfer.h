#pragma once
// Profile import and export: the three preset profiles beside the program,
// any .pfd file chosen by the user, and saving the current profile into a
// .pfd file. Everything works on the data module; nothing here writes to the
// mouse (an imported profile reaches it with the next Apply) and nothing sets
// the window's settings-changed flag: an import is saved to the registry at
// once, so leaving right after it has nothing to ask about.
//
// A .pfd file is the 109888 bytes of one game profile. A file is taken only
// when it holds a whole profile whose first value (the file version) is 259;
// a longer file contributes its first 109888 bytes. Anything else is refused
// with a message and changes nothing: a shorter file would otherwise be
// merged into the profile that happens to be current.
//
// Every problem is told to the user through the message dialog; the routines
// then return false.

#include <QString>

class QWidget;

namespace px {

class TDM;

// The file dialogs of the import and export (a seam for the tests).
class ProfileFileDialogs {
public:
    virtual ~ProfileFileDialogs() = default;
    // The file chosen in the open dialog, starting in `initialFolder`; empty
    // when the user cancelled.
    virtual QString openProfileFile(const QString& initialFolder) = 0;
    // The same for the save dialog.
    virtual QString saveProfileFile(const QString& initialFolder) = 0;
};

// Qt's file dialogs: the one filter "pfd (*.pfd)"; the save dialog adds
// ".pfd" to a name without it and replaces an existing file without asking.
class QtProfileFileDialogs : public ProfileFileDialogs {
public:
    explicit QtProfileFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    QString openProfileFile(const QString& initialFolder) override;
    QString saveProfileFile(const QString& initialFolder) override;

private:
    QWidget* parent_;
};

// The path itself when it ends with the separator "/", else the path with
// "/" appended (an empty path gives "/").
QString AddTrailingBackslash(const QString& APath);

// The preset files beside the program: number 1 "Short Game Profile", 2
// "Real-Time Strategy", 3 "Role Playing Game".
inline constexpr int kPresetProfiles = 3;
QString PresetProfileFile(const QString& programFolder, int number);

// The acceptance test of a file about to become the current profile.
enum class ProfileFileCheck {
    Accepted,
    Missing,      // no path, or no such file
    Unreadable,   // there, but not a regular file that can be read
    TooShort,     // shorter than one profile
    NotAProfile,  // its first value is not 259
};
ProfileFileCheck CheckProfileFile(const QString& path);

// A preset (or any file) copied into the current profile: it keeps its name,
// folder and storage, and the profile and the profile-group record are saved
// to the registry.
bool LoadProfileFile(TDM& dm, const QString& AFile);

// A file chosen in the open dialog becomes the current profile's file: the
// profile is re-bound to the file's name and folder (so its registry value is
// named after the file from now on), loaded from it, and saved to the
// registry with the profile-group record. The old file and value stay.
bool LoadProfileFileWithDialog(TDM& dm, const QString& AInitialDir, ProfileFileDialogs& dialogs);

// The current profile as it is in memory, written into a file chosen in the
// save dialog (an existing file is replaced). The profile stays bound to its
// own file and value. A folder the user may not write into is told before
// anything is written; so is a file that is another user's link.
bool SaveProfileFileWithDialog(TDM& dm, const QString& AInitialDir, ProfileFileDialogs& dialogs);

// The first file of the five profiles that lies behind a link of another
// user (which a save refuses to follow), as that link; empty when none does.
QString ProfileFileBehindLinkOfAnotherUser(TDM& dm);

// The texts these routines show (English; the dialog translates them).
namespace transfer_text {
inline constexpr const char* kWarning = "Warning";
inline constexpr const char* kNoPermission = "No permission to save file!please change directory!";
inline constexpr const char* kNotAProfile = "This file is not a profile of this mouse!";
inline constexpr const char* kChooseAnother = "Please choose another profile file.";
inline constexpr const char* kMissing = "The profile file could not be found!";
inline constexpr const char* kUnreadable = "The profile file could not be read!";
inline constexpr const char* kCannotBind = "This file cannot become the profile's file!";
inline constexpr const char* kCannotBindHint =
    "Its name must have at most 20 characters and must not be the name of another profile's file.";
inline constexpr const char* kNotSaved = "The profile could not be saved!";
inline constexpr const char* kLinkOfAnotherUser = "The profile file is a link of another user: nothing was written to it.";
inline constexpr const char* kNotStored = "The profile was loaded but could not be stored!";
}  // namespace transfer_text

}  // namespace px
