#pragma once
// The factory content of every settings record the data module stores: the
// profile-group record, the all-settings record and the game profile, and the
// two partial resets behind the Defaults buttons of the Sensitivity and
// Advanced pages. All values are fixed; none comes from config.ini.
//
// Every writer changes only the fields it lists and leaves every other byte
// of the record as it was. Run on a zero-filled record (a first start) that
// gives a clean default; run on the current profile ("Reset All") it keeps
// what the defaults do not cover: the horizontal-wheel records, the headers
// of buttons 8 to 15, the function data of buttons 11 to 15, the macro
// records themselves (only their count is reset) and the reserved fields.

#include "core/records/button_function_table.h"
#include "core/records/profile_records.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace px::defaults {

// --- where the records live ---------------------------------------------------------

// The per-user registry key of the settings and of registry-stored profiles.
inline constexpr QStringView kRegistryKeyPath = u"software\\RVMouseSeriesX740";
// The registry values of the two settings records. A game profile's value is
// named after its file, in the same key, so no profile may take these names.
inline constexpr QStringView kProfileSettingGroupValue = u"ProfileSettingGroup.pfd";
inline constexpr QStringView kAllSettingValue = u"ProfileAllSetting.pfd";
// The integer value Tuner writes into the same key on every profile switch;
// short enough for a profile's name field, so the data module keeps profiles
// from taking it.
inline constexpr QStringView kProfileIdValue = u"ProfileID";
// The folder of the profile files inside the user's documents folder.
inline constexpr QStringView kProfilesFolderName = u"Gaming Mouse Profiles";

// documentsFolder + "/Gaming Mouse Profiles".
QString profilesFolderIn(const QString& documentsFolder);
// The macro folder of game profile `index` (0..4): profilesFolder +
// "/Profile<index + 1>_Macros".
QString macroFolderOf(const QString& profilesFolder, std::size_t index);

// --- the default game profile ------------------------------------------------------------

// The header fields of one default button or wheel record.
struct DefaultButtonRecord {
    std::uint16_t buttonIndex;
    std::uint16_t functionId;  // row of ButtonFunctionTable
    std::uint8_t kind;         // ButtonKind
    std::int32_t functionType;
    std::int32_t itemId;
};

// Buttons 1 to 7: click, right click, middle button, backward, forward, DPI +
// and DPI -. Their function types and item ids are those of the rows of the
// assignment table they name.
inline constexpr std::array<DefaultButtonRecord, 7> kDefaultButtons = {{
    {0, ButtonFunction::kClick, ButtonKind::kPlain, ButtonFunctionTable[ButtonFunction::kClick].functionType, 1},
    {1, ButtonFunction::kRightClick, ButtonKind::kPlain, ButtonFunctionTable[ButtonFunction::kRightClick].functionType, 2},
    {2, ButtonFunction::kMiddleButton, ButtonKind::kPlain, ButtonFunctionTable[ButtonFunction::kMiddleButton].functionType, 3},
    {3, ButtonFunction::kBackward, ButtonKind::kPlain, FunctionType::kBack, 5},
    {4, ButtonFunction::kForward, ButtonKind::kPlain, FunctionType::kForward, 4},
    {5, ButtonFunction::kDpiUp, ButtonKind::kSensitivity, FunctionType::kSensitivityUp, 13},
    {6, ButtonFunction::kDpiDown, ButtonKind::kSensitivity, FunctionType::kSensitivityDown, 14},
}};
// The constants agree with the rows they name, so a button menu shows the
// default assignment under its own caption.
static_assert([] {
    for (const DefaultButtonRecord& r : kDefaultButtons)
        if (ButtonFunctionTable[r.functionId].functionType != r.functionType || ButtonFunctionTable[r.functionId].itemId != r.itemId)
            return false;
    return true;
}());

// The vertical wheel: [0] turning up, [1] turning down (function ids of the
// wheel records: 0 up, 1 down).
inline constexpr std::array<DefaultButtonRecord, kWheelRecords> kDefaultVWheel = {{
    {0, 0, ButtonKind::kPlain, FunctionType::kWheelUp, 1},
    {1, 1, ButtonKind::kPlain, FunctionType::kWheelDown, 2},
}};

// Records whose function data the default clears.
inline constexpr std::size_t kClearedFunctionDataRecords = 10;

// The default sensitivity levels 0..3 (X and Y alike, all enabled); the
// hardware table holds the sensor step nearest to each.
inline constexpr std::array<std::uint16_t, 4> kDefaultCpiLevels = {400, 800, 1600, 3500};
// Level slots of a profile.
inline constexpr std::uint16_t kDefaultCpiLevelSlots = 4;
inline constexpr std::int32_t kDefaultCurrentCpiIndex = 1;

inline constexpr std::int32_t kDefaultButtonCount = 7;
inline constexpr std::int8_t kDefaultHwvWheelValue = 1;
inline constexpr std::int8_t kDefaultWheelLedOnOff = 1;
inline constexpr std::uint16_t kDefaultVWheelSpeed = 3;
inline constexpr std::uint16_t kDefaultDoubleClickSpeed = 550;
inline constexpr std::uint16_t kDefaultPointerSpeed = 10;
inline constexpr std::uint16_t kDefaultPointerAcceleration = 0;
inline constexpr std::uint16_t kDefaultReportRate = 500;
inline constexpr std::int32_t kDefaultFireKeySpeed = 10;
inline constexpr std::int32_t kDefaultFireKeyCount = 2;

// The default light: blue, light level 1, breathing speed 1.
inline constexpr std::uint8_t kDefaultLedR = 0;
inline constexpr std::uint8_t kDefaultLedG = 0;
inline constexpr std::uint8_t kDefaultLedB = 255;
inline constexpr std::uint8_t kDefaultBrightLevel = 1;
inline constexpr std::uint8_t kDefaultBreathSpeed = 1;

// The Advanced page's Defaults button differs from the game profile here.
inline constexpr std::int32_t kAdvancedResetApplyAccelaration = 1;
inline constexpr std::int32_t kAdvancedResetFireKeySpeed = 5;

// --- writers ---------------------------------------------------------------------------------

// The default profile-group record: mode 0 showing profile 0, mode 1 profile
// 1, and five file-stored entries "Profile<n>.pfd" in `profilesFolder` with
// their macro folders. A folder too long for its field is not cut: that
// field is left as it was and the result is false.
bool writeDefaultProfileSettingGroup(ProfileSettingGroupView<std::uint8_t> group, const QString& profilesFolder);

// The position (0 "0409", 1 "0804", 2 "0404") a first start stores for the
// system's default language id; every other language starts in English.
std::int32_t defaultLanguagePosition(const QString& osLanguageId);

// The default all-settings record; the language from `osLanguageId`.
void writeDefaultAllSettings(AllGamesInfoView<std::uint8_t> all, const QString& osLanguageId);

// The default game profile.
void writeDefaultGameProfile(MouseProfileInfoView<std::uint8_t> profile);

// The default sensitivity table alone (levels 0..9 of both tables) with the
// current level; shared by the game profile and the Sensitivity reset.
void writeDefaultCpiTable(MouseConfigInfoView<std::uint8_t> config);

// The Sensitivity page's Defaults: the CPI table, CurrentCPIIndex 1, the
// UseDiffentXY words 0..3 cleared and the three advanced flags. CPILevel is
// kept.
void writeDefaultCpiSetting(MouseProfileInfoView<std::uint8_t> profile);

// The Advanced page's Defaults: the advanced flags, the fire-key defaults,
// the report rate and the light.
void writeDefaultLightAndReportAdvancedSetting(MouseProfileInfoView<std::uint8_t> profile);

// --- on a blob --------------------------------------------------------------------------------

// The first N bytes of a blob as one record, after growing the blob with zero
// bytes to at least N (a handler may find a shorter blob after a load).
template <std::size_t N>
std::span<std::uint8_t, N> recordBytesOf(std::vector<std::uint8_t>& blob) {
    if (blob.size() < N) blob.resize(N, 0);
    return std::span<std::uint8_t, N>(blob.data(), N);
}

}  // namespace px::defaults
