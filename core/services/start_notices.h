#pragma once
// What a program tells the user when it starts and something it needs is
// not there or cannot be trusted: a file of the program folder that the
// install should have put beside it, or an emulation folder that is not the
// user's alone. Each notice is a text of the language table and, for the
// curious, the English detail (the path, the reason) to show beneath it.
// Kept apart from the windows so that each program shows them its own way
// and tests read them without a window.

#include <QString>

#include <optional>

namespace px {

namespace start_text {
inline constexpr const char* kImagesMissing = "The Images folder beside the program is missing!";
inline constexpr const char* kConfigMissing = "The file config.ini beside the program is missing!";
inline constexpr const char* kReinstall = "Please install the program again.";
inline constexpr const char* kEmulationRefused = "The emulation folder cannot be used: the mouse is not used.";
inline constexpr const char* kNoRuntimeFolder = "No private folder for the programs' messages can be made!";
inline constexpr const char* kError = "Error";
}  // namespace start_text

struct StartNotice {
    QString text;    // English key of the language table
    QString detail;  // English, untranslated: the path or the reason
};

// A missing Images/ folder or config.ini in `programFolder` (the first of
// the two that is missing), when the program needs it.
std::optional<StartNotice> missingProgramFile(const QString& programFolder, bool needsImages, bool needsConfig);

// When PX740_EMULATION names a folder that cannot be trusted.
std::optional<StartNotice> emulationNotice();

}  // namespace px
