#pragma once
// What a program tells the user when it starts and something it needs is
// not there or cannot be trusted: a file of the program folder that the
// install should have put beside it, or an emulation folder that is not the
// user's alone; stored settings found damaged, pictures or texts of the
// install that cannot be used. Each notice is a text of the language table
// and the detail beneath it: an English sentence naming the path or the
// reason, as the layers below say it (and the logs keep it). shownDetail()
// gives it in the current language, every path in it kept as it is.
// Kept apart from the windows so that each program shows them its own way
// and tests read them without a window.

#include <QString>
#include <QStringList>

#include <optional>

namespace px {

namespace start_text {
inline constexpr const char* kImagesMissing = "The Images folder beside the program is missing!";
inline constexpr const char* kConfigMissing = "The file config.ini beside the program is missing!";
inline constexpr const char* kReinstall = "Please install the program again.";
inline constexpr const char* kEmulationRefused = "The emulation folder cannot be used: the mouse is not used.";
inline constexpr const char* kNoRuntimeFolder = "No private folder for the programs' messages can be made!";
inline constexpr const char* kError = "Error";
inline constexpr const char* kWarning = "Warning";
inline constexpr const char* kEmptyConfigUsed = "The settings of an empty file are used.";
inline constexpr const char* kStoredDefaults = "Stored settings were damaged: the default settings are shown in their place.";
inline constexpr const char* kStoredRepaired = "Stored settings were damaged: what could be read of them is shown.";
inline constexpr const char* kSkinDamaged = "Pictures of the window are missing or damaged: it is drawn without them.";
inline constexpr const char* kLanguageMissing = "The file ko.local beside the program is missing!";
inline constexpr const char* kLanguageDamaged = "The file ko.local beside the program is damaged!";

// Detail sentences of this layer's own notices; %1, %2 are paths or names.
inline constexpr const char* kKeptIn = "Kept as it was in %1";
inline constexpr const char* kNotReadLeft = "%1 cannot be read and is left as it is";
inline constexpr const char* kNotCopiedLeft = "%1 cannot be copied and is left as it is";
inline constexpr const char* kIsMissing = "%1 is missing";
inline constexpr const char* kCannotBeShown = "%1 cannot be shown";
inline constexpr const char* kCannotBeShownAndMore = "%1 and %2 more cannot be shown";
}  // namespace start_text

struct StartNotice {
    QString text;    // English key of the language table
    QString detail;  // English: the path or the reason
};

// `detail` in the current language: each of its lines that is a sentence of
// the programs' own (those of the layers below that name a path or a reason,
// and those above) is translated, and what fills its places (paths, names,
// the system's own error texts) stays exactly as it is. A line of no known
// sentence is shown as it is.
QString shownDetail(const QString& detail);

// A missing Images/ folder or config.ini in `programFolder` (the first of
// the two that is missing), when the program needs it.
std::optional<StartNotice> missingProgramFile(const QString& programFolder, bool needsImages, bool needsConfig);

// When PX740_EMULATION names a folder that cannot be trusted.
std::optional<StartNotice> emulationNotice();

// A missing or damaged ko.local in `programFolder`; `loadError` is what the
// language component said when it read the file (empty: read whole).
std::optional<StartNotice> languageFileNotice(const QString& programFolder, const QString& loadError);

// The notice of one stored value or file found damaged: `stored` names it,
// `keptAt` is where its bytes are kept (the copy's name names the value, so
// the detail names the copy alone and stays short; empty: they are not, and
// `copyFailed` tells whether they were read but could not be copied), and
// `defaultsShown` tells which of the two texts applies.
StartNotice storeDamageNotice(const QString& stored, const QString& keptAt, bool copyFailed, bool defaultsShown);

// Pictures of the skin that could not be shown: a missing skin folder, or
// the files (the first one named, the rest counted).
std::optional<StartNotice> skinNotice(const QString& skinFolder, const QStringList& unusablePictures);

}  // namespace px
