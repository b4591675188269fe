#pragma once
// Profile-to-device encoders and the constant tables around them.
//
// The encoders turn one game profile into the images the mouse keeps for one
// onboard mode: the 65-byte button map, the five macro blocks, the 32-byte
// CPI table, the 6-byte light record and the report-rate code. They read the
// profile and never change it. A profile can come from anywhere (an imported
// file, a registry value written by an older program), so whatever does not
// fit the device images is never cut into another meaning: it is encoded as
// the neutral value named below and noted in the returned RecordRepairs.
//
// Also here: the sensor's supported CPI steps with the snapping rule of the
// settings pages and defaults, the scaling rates of the filter driver's CPI
// record, the hot-key and media-key tables of the button menus, the program
// identity strings and the reader of [OtherConfig] and [HelpFiles].

#include "core/records/macro_records.h"
#include "core/records/profile_records.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace px {

inline constexpr std::size_t kButtonMapSize = 65;
inline constexpr std::size_t kCpiTableSize = 32;
inline constexpr std::size_t kDeviceLedRecordSize = 6;
using DeviceButtonMap = std::array<std::uint8_t, kButtonMapSize>;
using DeviceCpiTable = std::array<std::uint8_t, kCpiTableSize>;
using DeviceLedRecord = std::array<std::uint8_t, kDeviceLedRecordSize>;

// Button records a macro block scan looks at whatever ButtonCount says.
inline constexpr std::size_t kMacroScanRecords = 10;

// --- button map ---------------------------------------------------------------
//
// Byte 0 the button count, then 4 bytes per button: function type and three
// parameter bytes. Beyond the plain layout:
// - ButtonCount is clamped into 0..15.
// - The distinct macros of the macro buttons, first reference first, take
//   slots 0..4; a button whose macro would need a sixth slot, or a macro-type
//   button without a macro record, is encoded as Disable (14, 0, 0, 0).
// - The length bytes of a macro button are those of the block that
//   EncodeMacroBlocks writes for its macro (0 when the profile's macro list
//   has no macro of that number), so map and block always agree.
// - A function type outside 0..255 is encoded as Disable.
// - A key whose usage does not fit the keyboard page byte of the map (a usage
//   above 255, or a consumer-page key such as a volume or media key) is sent
//   as 0 (no key), as is a HID code above 255 in a type-14 button.
// - A fire-key repeat count above 255 is sent as 255; a wheel parameter
//   outside 0..255 as 0.
RecordRepairs EncodeButtonMap(MouseProfileInfoView<const std::uint8_t> profile, DeviceButtonMap& map);

// --- macro blocks ---------------------------------------------------------------
//
// The blocks of the macros referenced by the macro button records, in slot
// order. The slots are collected over records 0..9, or over all counted
// buttons when ButtonCount exceeds ten, so every slot that the button map
// names has its block. The image is zeroed first. A macro is encoded from the
// first macro of the profile's list with its number; its actions are clamped
// to 128, and a looping macro keeps at most 127 actions so that it and its
// loop entry fit one block. Keyboard actions carry the key's usage, 0 when it
// does not fit (see the button map).
RecordRepairs EncodeMacroBlocks(MouseProfileInfoView<const std::uint8_t> profile, TDEVICEMACROBLOCKS& blocks);

// One device action: byte 0 the type with the press state in bit 7, then the
// two value bytes; a delay becomes units of 10 ms rounded to the nearest,
// halves to even. A state other than 0 and 1, or a type that does not fit the
// 7 type bits, leaves the three bytes zero and returns false.
bool MacroActionToDeviceCode(std::uint16_t type, std::uint16_t state, std::uint8_t first, std::uint8_t second,
                             std::span<std::uint8_t, kDeviceActionSize> out);

// --- CPI table --------------------------------------------------------------------
//
// CPILevel (clamped to at most 10), CurrentCPIIndex (clamped into 0..9), then
// per level 0..9 the enabled byte and the sensor step + 1 for X and for Y.
RecordRepairs EncodeCpiTable(MouseProfileInfoView<const std::uint8_t> profile, DeviceCpiTable& table);

// The sensor's supported CPI values, step index 0 to 7.
inline constexpr std::array<std::uint32_t, 8> kSensorCpiSteps = {400, 800, 1200, 1700, 2100, 2500, 3000, 3400};

std::uint32_t MaxCardinal(std::uint32_t a, std::uint32_t b);
// b when it is strictly nearer to target than a, else a.
std::int32_t NearestOf(std::int32_t a, std::int32_t b, std::int32_t target);
// The nearest sensor step value; ties go to the lower one.
std::uint32_t SnapCpiValue(std::uint32_t value);
// The step index (0..7) of SnapCpiValue(value).
int CpiValueToStep(std::uint32_t value);
// 0 when x or y is 0, else CpiValueToStep(MaxCardinal(x, y)).
int GetCpiStepOfMax(std::uint32_t x, std::uint32_t y);

// Fills XYCpiRate: per level the chosen value in percent of the hardware
// value (truncated), 0 for both axes when either hardware value is 0. A rate
// that the 16-bit field cannot hold is stored as 32767.
void CalcCpiRates(CpiUnitView<std::uint8_t> unit);
inline void CalcCpiRates(CPI_UNIT& unit) { CalcCpiRates(unit.view()); }

// --- light and report rate ------------------------------------------------------------

// The device light record from already inverted colours: green', blue',
// red', then the bright level and the two breath bytes of `led`.
void LedColorToDeviceOrder(std::uint8_t red, std::uint8_t green, std::uint8_t blue, LedConfigView<const std::uint8_t> led,
                           DeviceLedRecord& out);
// The light record as the mouse takes it: colours inverted, then in device order.
DeviceLedRecord EncodeLedRecord(LedConfigView<const std::uint8_t> led);

// 125 Hz 8, 250 Hz 4, 500 Hz 2, 1000 Hz 1. Any other rate (only a profile
// from elsewhere holds one) is sent as 125 Hz, which is also what the
// settings page shows for it.
std::uint8_t ReportRateToDeviceCode(std::uint16_t rateHz);
std::uint8_t ReportRateToDeviceCode(MouseProfileInfoView<const std::uint8_t> profile);

// Exchanges button records a and b (0..14) in place; false, and nothing
// changed, for an index outside the record array.
bool SwapButtonFunctions(MouseProfileInfoView<std::uint8_t> profile, int a, int b);
inline bool SwapButtonFunctions(TMOUSEPROFILEINFO& profile, int a, int b) { return SwapButtonFunctions(profile.view(), a, b); }

// --- the mouse's view of a profile ---------------------------------------------------------
//
// The mouse keeps a profile's buttons in an order of its own: its fourth and
// fifth buttons trade places against the profile's, it has eight buttons,
// and its eighth is always its own function (ButtonKind::kSensitivity,
// FunctionType::kEighthButton). The encoders above write the images of an
// onboard mode from this view, never from the stored profile itself.
inline constexpr std::size_t kDeviceButtonCount = 8;
// Turns `profile` into the mouse's view in place: a stored profile goes
// through it on a copy.
void ToDeviceView(MouseProfileInfoView<std::uint8_t> profile);
inline void ToDeviceView(TMOUSEPROFILEINFO& profile) { ToDeviceView(profile.view()); }

// --- key tables of the button menus ------------------------------------------------------

inline constexpr int kKeyTableEntries = 50;

// Copy entry `index` (0..49) of the table into `out` and return true; any
// other index leaves `out` unchanged and returns false. Entries past the
// listed ones are all zero.
bool GetMediaHidCodeInfo(int index, THID_CODE_INFO& out);
bool GetEditHotKeyInfo(int index, TCOMBOKEYINFO& out);
bool GetWindowsHotKeyInfo(int index, TCOMBOKEYINFO& out);

// The usage of a key as one byte of a keyboard-page device field: nothing
// when it has none that fits (above 255, or a consumer-page key); 0 for a key
// without any usage.
std::optional<std::uint8_t> KeyboardUsageByte(int vkCode, int extended);

// --- identity strings ----------------------------------------------------------------------

namespace identity {
// Tuner's single-instance name and the window class others find it by.
inline constexpr QStringView kTunerWindowClass = u"TPX740CfgMain";
inline constexpr QStringView kTunerCaption = u"PX740_CONFIG";
// The program files, side by side in the program folder.
inline constexpr QStringView kTunerProgram = u"Tuner";
inline constexpr QStringView kTunerTitle = u"Gaming Mouse Driver";
inline constexpr QStringView kSentryWindowClass = u"TPX740MonMain";
inline constexpr QStringView kSentryCaption = u"PX740_MONITOR";
inline constexpr QStringView kSentryProgram = u"Sentry";
inline constexpr QStringView kSentryTitle = u"Gaming Mouse Driver";
inline constexpr QStringView kSpareTitle = u"Gaming Mouse Driver";
}  // namespace identity

inline constexpr std::array<QStringView, 9> kIdentityStrings = {
    identity::kTunerWindowClass, identity::kTunerCaption,  identity::kTunerProgram,
    identity::kTunerTitle,       identity::kSentryWindowClass, identity::kSentryCaption,
    identity::kSentryProgram,    identity::kSentryTitle,   identity::kSpareTitle,
};

// --- config.ini options --------------------------------------------------------------------------

// Nologo from [OtherConfig] NoLogo (default 0) and helpFile from [HelpFiles]
// (one "name=value" entry per key in file order; a key with an empty value
// gives none), read from config.ini in the program folder. A missing file
// reads as empty. The four reserved fields are not touched.
void LoadOtherConfig(TOtherConfig& config);
// The same from a given file.
void LoadOtherConfig(TOtherConfig& config, const QString& iniPath);

}  // namespace px
