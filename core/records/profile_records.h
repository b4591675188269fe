#pragma once
// Profile and settings records: a game profile (the bytes of a .pfd file and
// of a profile's registry value), its settings and button function records,
// the profile-group record ("ProfileSettingGroup.pfd") and the all-settings
// record ("ProfileAllSetting.pfd"). Tuner and Sentry read each other's bytes,
// so every layout is fixed to the byte and every field is reached through the
// little-endian accessors of base/bytes.h; reserved bytes and whatever follows
// a text terminator are carried along untouched.

#include "base/bytes.h"
#include "core/records/macro_records.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <span>

namespace px {

// --- TProfileHeader, 60 bytes ---------------------------------------------------

// Format version written into every game profile.
inline constexpr std::int32_t kProfileFileVersion = 259;

template <class B>
class ProfileHeaderView : public bytes::ImageView<ProfileHeaderView, B, 60> {
    using Base = bytes::ImageView<ProfileHeaderView, B, 60>;

public:
    using Base::Base;

    std::int32_t fFileVersion() const { return bytes::getI32<0>(this->b_); }
    void setFFileVersion(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<0>(this->b_, v); }
    std::span<B, 8> fFileType() const { return bytes::field<4, 8>(this->b_); }      // reserved
    std::span<B, 44> fFileName() const { return bytes::field<12, 44>(this->b_); }   // reserved
    std::uint32_t fProfileSize() const { return bytes::getU32<56>(this->b_); }      // reserved
    void setFProfileSize(std::uint32_t v) const requires bytes::Writable<B> { bytes::setU32<56>(this->b_, v); }
};
using TProfileHeader = bytes::ByteImage<ProfileHeaderView, 60>;

// --- TFUNCTIONLIST, 800 reserved bytes -------------------------------------------

template <class B>
class FunctionListView : public bytes::ImageView<FunctionListView, B, 800> {
    using Base = bytes::ImageView<FunctionListView, B, 800>;

public:
    using Base::Base;
};
using TFUNCTIONLIST = bytes::ByteImage<FunctionListView, 800>;

// --- key and fire parameters of a button ---------------------------------------------

// TSINGLEKEYINFO, 4 bytes.
template <class B>
class SingleKeyInfoView : public bytes::ImageView<SingleKeyInfoView, B, 4> {
    using Base = bytes::ImageView<SingleKeyInfoView, B, 4>;

public:
    using Base::Base;

    // Virtual-key code.
    std::uint16_t nKeyValue1() const { return bytes::getU16<0>(this->b_); }
    void setNKeyValue1(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<0>(this->b_, v); }
    // Extended-key flag: 0 or 224 normal, 1 or 225 extended.
    std::uint16_t nKey1Extended() const { return bytes::getU16<2>(this->b_); }
    void setNKey1Extended(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<2>(this->b_, v); }
};
using TSINGLEKEYINFO = bytes::ByteImage<SingleKeyInfoView, 4>;

// Modifier flags of a key combination (combined by OR).
namespace ComboModifier {
inline constexpr std::uint16_t kAlt = 1;
inline constexpr std::uint16_t kCtrl = 2;
inline constexpr std::uint16_t kShift = 4;
inline constexpr std::uint16_t kWin = 8;
}  // namespace ComboModifier

// TCOMBOKEYINFO, 10 bytes.
template <class B>
class ComboKeyInfoView : public bytes::ImageView<ComboKeyInfoView, B, 10> {
    using Base = bytes::ImageView<ComboKeyInfoView, B, 10>;

public:
    using Base::Base;

    std::uint16_t nKeyValue1() const { return bytes::getU16<0>(this->b_); }
    void setNKeyValue1(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<0>(this->b_, v); }
    std::uint16_t nKey1Extended() const { return bytes::getU16<2>(this->b_); }
    void setNKey1Extended(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<2>(this->b_, v); }
    // Second key, 0 when there is none.
    std::uint16_t nKeyValue2() const { return bytes::getU16<4>(this->b_); }
    void setNKeyValue2(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<4>(this->b_, v); }
    std::uint16_t nKey2Extended() const { return bytes::getU16<6>(this->b_); }
    void setNKey2Extended(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<6>(this->b_, v); }
    // ComboModifier flags.
    std::uint16_t nModifier() const { return bytes::getU16<8>(this->b_); }
    void setNModifier(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<8>(this->b_, v); }
};
using TCOMBOKEYINFO = bytes::ByteImage<ComboKeyInfoView, 10>;

// TFIREKEYINFO, 4 bytes.
template <class B>
class FireKeyInfoView : public bytes::ImageView<FireKeyInfoView, B, 4> {
    using Base = bytes::ImageView<FireKeyInfoView, B, 4>;

public:
    using Base::Base;

    // Number of repeated clicks.
    std::uint16_t nLoopCount() const { return bytes::getU16<0>(this->b_); }
    void setNLoopCount(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<0>(this->b_, v); }
    // Delay between them in units of 10 ms.
    std::uint16_t delyValue() const { return bytes::getU16<2>(this->b_); }
    void setDelyValue(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<2>(this->b_, v); }
};
using TFIREKEYINFO = bytes::ByteImage<FireKeyInfoView, 4>;

// --- TBUTTONFUNCINFO: the function of one button or wheel direction, 3772 bytes -

// Which parameter field of a button record is in force.
namespace ButtonKind {
inline constexpr std::uint8_t kSensitivity = 0;
inline constexpr std::uint8_t kPlain = 1;
inline constexpr std::uint8_t kKeyCombination = 3;
inline constexpr std::uint8_t kMacro = 4;
inline constexpr std::uint8_t kFireKey = 5;
inline constexpr std::uint8_t kSingleKey = 8;
inline constexpr std::uint8_t kHidCode = 10;
}  // namespace ButtonKind

// The device's function code of a button (the byte of the device button map).
namespace FunctionType {
inline constexpr std::int32_t kLeftClick = 1;
inline constexpr std::int32_t kRightClick = 2;
inline constexpr std::int32_t kMiddleClick = 3;
inline constexpr std::int32_t kBack = 4;
inline constexpr std::int32_t kForward = 5;
inline constexpr std::int32_t kSensitivitySwitch = 8;
inline constexpr std::int32_t kSensitivityUp = 9;
inline constexpr std::int32_t kSensitivityDown = 10;
inline constexpr std::int32_t kWheelUp = 11;
inline constexpr std::int32_t kWheelDown = 12;
inline constexpr std::int32_t kEighthButton = 13;
inline constexpr std::int32_t kHidCode = 14;  // media key; an all-zero code is "Disable"
inline constexpr std::int32_t kKeyCombination = 15;
inline constexpr std::int32_t kSingleKey = 16;
inline constexpr std::int32_t kMacro = 17;
inline constexpr std::int32_t kFireKey = 18;
inline constexpr std::int32_t kRawParameters = 19;
}  // namespace FunctionType

template <class B>
class ButtonFuncInfoView : public bytes::ImageView<ButtonFuncInfoView, B, 3772> {
    using Base = bytes::ImageView<ButtonFuncInfoView, B, 3772>;

public:
    using Base::Base;
    static constexpr std::size_t kSingleKey = 2;
    static constexpr std::size_t kComboKey = 6;
    static constexpr std::size_t kHidCode = 16;
    static constexpr std::size_t kMacro = 24;
    static constexpr std::size_t kFireKey = 916;
    static constexpr std::size_t kWheelParameter = 924;
    static constexpr std::size_t kRawParameters = 3748;
    // The function data: the parameter fields, of which the kind names one.
    static constexpr std::size_t kFunctionDataSize = 3752;
    static constexpr std::size_t kButtonIndex = 3752;
    static constexpr std::size_t kFunctionId = 3754;
    static constexpr std::size_t kKind = 3756;
    static constexpr std::size_t kFunctionType = 3760;
    static constexpr std::size_t kItemId = 3764;

    SingleKeyInfoView<B> singleKey() const { return SingleKeyInfoView<B>(bytes::field<kSingleKey, 4>(this->b_)); }
    ComboKeyInfoView<B> comboKey() const { return ComboKeyInfoView<B>(bytes::field<kComboKey, 10>(this->b_)); }
    HidCodeInfoView<B> hidCode() const { return HidCodeInfoView<B>(bytes::field<kHidCode, 6>(this->b_)); }
    // Kind 4: a copy of the assigned macro; its nMacroIndex identifies it.
    MacroKeyInfoView<B> macro() const {
        return MacroKeyInfoView<B>(bytes::field<kMacro, TMACROKEYINFO::kSize>(this->b_));
    }
    FireKeyInfoView<B> fireKey() const { return FireKeyInfoView<B>(bytes::field<kFireKey, 4>(this->b_)); }
    // The parameter byte of function types 11 and 12.
    std::int32_t wheelParameter() const { return bytes::getI32<kWheelParameter>(this->b_); }
    void setWheelParameter(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<kWheelParameter>(this->b_, v); }
    // The three parameter bytes of function type 19.
    std::span<B, 3> rawParameters() const { return bytes::field<kRawParameters, 3>(this->b_); }
    std::span<B, kFunctionDataSize> functionData() const { return bytes::field<0, kFunctionDataSize>(this->b_); }

    std::uint16_t buttonIndex() const { return bytes::getU16<kButtonIndex>(this->b_); }
    void setButtonIndex(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<kButtonIndex>(this->b_, v); }
    // Row of ButtonFunctionTable for a button; 0..5 for a wheel record.
    std::uint16_t functionId() const { return bytes::getU16<kFunctionId>(this->b_); }
    void setFunctionId(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<kFunctionId>(this->b_, v); }
    // ButtonKind.
    std::uint8_t kind() const { return bytes::getU8<kKind>(this->b_); }
    void setKind(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<kKind>(this->b_, v); }
    // FunctionType.
    std::int32_t functionType() const { return bytes::getI32<kFunctionType>(this->b_); }
    void setFunctionType(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<kFunctionType>(this->b_, v); }
    // Menu item last chosen for the record; 0 none.
    std::int32_t itemId() const { return bytes::getI32<kItemId>(this->b_); }
    void setItemId(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<kItemId>(this->b_, v); }
};
using TBUTTONFUNCINFO = bytes::ByteImage<ButtonFuncInfoView, 3772>;
static_assert(ButtonFuncInfoView<const std::uint8_t>::kMacro + TMACROKEYINFO::kSize == ButtonFuncInfoView<const std::uint8_t>::kFireKey);
// The macro number of a macro button lies at offset 800 of its record.
static_assert(ButtonFuncInfoView<const std::uint8_t>::kMacro + MacroKeyInfoView<const std::uint8_t>::kNMacroIndex == 800);
static_assert(ButtonFuncInfoView<const std::uint8_t>::kItemId + 8 == TBUTTONFUNCINFO::kSize);

// --- small settings records -----------------------------------------------------------

// CPI level entry of CPIState / HWCPIState, 6 bytes.
template <class B>
class CpiLevelView : public bytes::ImageView<CpiLevelView, B, 6> {
    using Base = bytes::ImageView<CpiLevelView, B, 6>;

public:
    using Base::Base;

    std::uint16_t x() const { return bytes::getU16<0>(this->b_); }
    void setX(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<0>(this->b_, v); }
    std::uint16_t y() const { return bytes::getU16<2>(this->b_); }
    void setY(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<2>(this->b_, v); }
    // 1 the level is in use, 0 not.
    std::uint16_t enabled() const { return bytes::getU16<4>(this->b_); }
    void setEnabled(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<4>(this->b_, v); }
};
using CpiLevelEntry = bytes::ByteImage<CpiLevelView, 6>;

// TLEDCONFIG, 6 bytes.
template <class B>
class LedConfigView : public bytes::ImageView<LedConfigView, B, 6> {
    using Base = bytes::ImageView<LedConfigView, B, 6>;

public:
    using Base::Base;

    std::uint8_t r() const { return bytes::getU8<0>(this->b_); }
    void setR(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<0>(this->b_, v); }
    std::uint8_t g() const { return bytes::getU8<1>(this->b_); }
    void setG(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<1>(this->b_, v); }
    std::uint8_t b() const { return bytes::getU8<2>(this->b_); }
    void setB(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<2>(this->b_, v); }
    // Light level, 0 off.
    std::uint8_t brightLevel() const { return bytes::getU8<3>(this->b_); }
    void setBrightLevel(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<3>(this->b_, v); }
    std::uint8_t breathSpeed() const { return bytes::getU8<4>(this->b_); }
    void setBreathSpeed(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<4>(this->b_, v); }
    std::uint8_t breathSecond() const { return bytes::getU8<5>(this->b_); }
    void setBreathSecond(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<5>(this->b_, v); }
};
using TLEDCONFIG = bytes::ByteImage<LedConfigView, 6>;

// TSENSORLIFT, 1 byte: stored with the profile, never sent to the mouse.
template <class B>
class SensorLiftView : public bytes::ImageView<SensorLiftView, B, 1> {
    using Base = bytes::ImageView<SensorLiftView, B, 1>;

public:
    using Base::Base;

    std::uint8_t sensorLift() const { return bytes::getU8<0>(this->b_); }
    void setSensorLift(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<0>(this->b_, v); }
};
using TSENSORLIFT = bytes::ByteImage<SensorLiftView, 1>;

// TPROFILE_MACRO_PATH, 1026 bytes: one path of 513 characters.
template <class B>
class ProfileMacroPathView : public bytes::ImageView<ProfileMacroPathView, B, 1026> {
    using Base = bytes::ImageView<ProfileMacroPathView, B, 1026>;

public:
    using Base::Base;
    static constexpr std::size_t kChars = 513;

    QString filePath() const { return records::wideText<0, kChars>(this->b_); }
    bool setFilePath(QStringView v) const requires bytes::Writable<B> { return records::setWideText<0, kChars>(this->b_, v); }
};
using TPROFILE_MACRO_PATH = bytes::ByteImage<ProfileMacroPathView, 1026>;

// --- TMOUSECONFIGINFO: all settings of a profile, 84204 bytes ---------------------------

inline constexpr std::size_t kProfileButtons = 15;
inline constexpr std::size_t kWheelRecords = 2;
inline constexpr std::size_t kCpiStateEntries = 11;
// Levels that reach the device table and the driver record.
inline constexpr std::size_t kCpiLevelsUsed = 10;
inline constexpr std::size_t kCurrentCpiIndexMax = kCpiLevelsUsed - 1;
inline constexpr std::uint16_t kCpiLevelMax = kCpiLevelsUsed;

template <class B>
class MouseConfigInfoView : public bytes::ImageView<MouseConfigInfoView, B, 84204> {
    using Base = bytes::ImageView<MouseConfigInfoView, B, 84204>;

public:
    using Base::Base;
    static constexpr std::size_t kButtonFuncInfo = 0;
    static constexpr std::size_t kVWheelButtonFuncInfo = 56580;
    static constexpr std::size_t kHWheelButtonFuncInfo = 64124;
    static constexpr std::size_t kVWheelType = 71668;
    static constexpr std::size_t kReportRate = 71686;
    static constexpr std::size_t kCurrentCPIIndex = 71688;
    static constexpr std::size_t kUseDiffentXY = 71700;
    static constexpr std::size_t kCPIState = 71724;
    static constexpr std::size_t kHWCPIState = 71790;
    static constexpr std::size_t kCPILevel = 71856;
    static constexpr std::size_t kApplicationList = 71860;
    static constexpr std::size_t kLEDConfig = 82120;
    static constexpr std::size_t kSensorlift = 82126;
    static constexpr std::size_t kButtonCount = 82128;
    static constexpr std::size_t kProfilePath = 82132;
    static constexpr std::size_t kMacroPath = 83158;
    static constexpr std::size_t kApplyCPISettingEachProfile = 84184;
    static constexpr std::size_t kFireKeyCount = 84200;

    // Record i is button i + 1.
    ButtonFuncInfoView<B> buttonFuncInfo(std::size_t i) const {
        return ButtonFuncInfoView<B>(bytes::element<kButtonFuncInfo, TBUTTONFUNCINFO::kSize, kProfileButtons>(this->b_, i));
    }
    // [0] turning up, [1] turning down.
    ButtonFuncInfoView<B> vWheelButtonFuncInfo(std::size_t i) const {
        return ButtonFuncInfoView<B>(bytes::element<kVWheelButtonFuncInfo, TBUTTONFUNCINFO::kSize, kWheelRecords>(this->b_, i));
    }
    ButtonFuncInfoView<B> hWheelButtonFuncInfo(std::size_t i) const {  // reserved
        return ButtonFuncInfoView<B>(bytes::element<kHWheelButtonFuncInfo, TBUTTONFUNCINFO::kSize, kWheelRecords>(this->b_, i));
    }

    std::uint16_t vWheelType() const { return bytes::getU16<kVWheelType>(this->b_); }
    void setVWheelType(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<kVWheelType>(this->b_, v); }
    std::uint16_t hWheelType() const { return bytes::getU16<71670>(this->b_); }
    void setHWheelType(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<71670>(this->b_, v); }
    // Scroll lines per notch; 20 stands for one page.
    std::uint16_t vWheelSpeed() const { return bytes::getU16<71672>(this->b_); }
    void setVWheelSpeed(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<71672>(this->b_, v); }
    std::uint16_t hWheelSpeed() const { return bytes::getU16<71674>(this->b_); }
    void setHWheelSpeed(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<71674>(this->b_, v); }
    // The mouse's own wheel value (low 7 bits of the wheel/light byte).
    std::int8_t hwvWheelValue() const { return bytes::getI8<71676>(this->b_); }
    void setHwvWheelValue(std::int8_t v) const requires bytes::Writable<B> { bytes::setI8<71676>(this->b_, v); }
    // Wheel light: 0 off, 1 on (bit 7 of the wheel/light byte).
    std::int8_t wheelLedOnOff() const { return bytes::getI8<71677>(this->b_); }
    void setWheelLedOnOff(std::int8_t v) const requires bytes::Writable<B> { bytes::setI8<71677>(this->b_, v); }
    std::uint16_t doubleClickSpeed() const { return bytes::getU16<71678>(this->b_); }
    void setDoubleClickSpeed(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<71678>(this->b_, v); }
    std::uint16_t pointerSpeed() const { return bytes::getU16<71680>(this->b_); }
    void setPointerSpeed(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<71680>(this->b_, v); }
    std::uint16_t pointerAcceleration() const { return bytes::getU16<71682>(this->b_); }
    void setPointerAcceleration(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<71682>(this->b_, v); }
    std::uint16_t useSystemPointerSpeedSetting() const { return bytes::getU16<71684>(this->b_); }
    void setUseSystemPointerSpeedSetting(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<71684>(this->b_, v); }
    // USB report rate in Hz: 125, 250, 500 or 1000.
    std::uint16_t reportRate() const { return bytes::getU16<kReportRate>(this->b_); }
    void setReportRate(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<kReportRate>(this->b_, v); }
    // Active sensitivity level, from 0.
    std::int32_t currentCPIIndex() const { return bytes::getI32<kCurrentCPIIndex>(this->b_); }
    void setCurrentCPIIndex(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<kCurrentCPIIndex>(this->b_, v); }
    std::uint16_t currentCPIX() const { return bytes::getU16<71692>(this->b_); }
    void setCurrentCPIX(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<71692>(this->b_, v); }
    std::uint16_t currentCPIY() const { return bytes::getU16<71694>(this->b_); }
    void setCurrentCPIY(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<71694>(this->b_, v); }
    std::uint16_t minCPI() const { return bytes::getU16<71696>(this->b_); }
    void setMinCPI(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<71696>(this->b_, v); }
    std::uint16_t maxCPI() const { return bytes::getU16<71698>(this->b_); }
    void setMaxCPI(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<71698>(this->b_, v); }
    std::uint16_t useDiffentXY(std::size_t i) const {
        return bytes::getU16<0>(bytes::element<kUseDiffentXY, 2, kCpiStateEntries>(this->b_, i));
    }
    void setUseDiffentXY(std::size_t i, std::uint16_t v) const requires bytes::Writable<B> {
        bytes::setU16<0>(bytes::element<kUseDiffentXY, 2, kCpiStateEntries>(this->b_, i), v);
    }
    std::uint16_t useCPIOnScreenFlyShow() const { return bytes::getU16<71722>(this->b_); }
    void setUseCPIOnScreenFlyShow(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<71722>(this->b_, v); }
    // The levels as the user set them (entries 0..9 used, 10 reserved).
    CpiLevelView<B> cpiState(std::size_t k) const {
        return CpiLevelView<B>(bytes::element<kCPIState, CpiLevelEntry::kSize, kCpiStateEntries>(this->b_, k));
    }
    // The same levels snapped to the sensor's supported values.
    CpiLevelView<B> hwCPIState(std::size_t k) const {
        return CpiLevelView<B>(bytes::element<kHWCPIState, CpiLevelEntry::kSize, kCpiStateEntries>(this->b_, k));
    }
    // Number of level slots (byte 0 of the device CPI table).
    std::uint16_t cpiLevel() const { return bytes::getU16<kCPILevel>(this->b_); }
    void setCPILevel(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<kCPILevel>(this->b_, v); }
    std::uint16_t autoSwitchProfileWhenAppRun() const { return bytes::getU16<71858>(this->b_); }
    void setAutoSwitchProfileWhenAppRun(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<71858>(this->b_, v); }
    std::span<B, 10260> applicationList() const { return bytes::field<kApplicationList, 10260>(this->b_); }  // reserved
    LedConfigView<B> ledConfig() const { return LedConfigView<B>(bytes::field<kLEDConfig, TLEDCONFIG::kSize>(this->b_)); }
    SensorLiftView<B> sensorlift() const { return SensorLiftView<B>(bytes::field<kSensorlift, 1>(this->b_)); }
    // Buttons of the profile (byte 0 of the device button map), 0..15 when valid.
    std::int32_t buttonCount() const { return bytes::getI32<kButtonCount>(this->b_); }
    void setButtonCount(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<kButtonCount>(this->b_, v); }
    ProfileMacroPathView<B> profilePath() const {  // reserved
        return ProfileMacroPathView<B>(bytes::field<kProfilePath, TPROFILE_MACRO_PATH::kSize>(this->b_));
    }
    ProfileMacroPathView<B> macroPath() const {  // reserved: the storage entry's macro folder is the one in use
        return ProfileMacroPathView<B>(bytes::field<kMacroPath, TPROFILE_MACRO_PATH::kSize>(this->b_));
    }
    std::int32_t applyCPISettingEachProfile() const { return bytes::getI32<kApplyCPISettingEachProfile>(this->b_); }
    void setApplyCPISettingEachProfile(std::int32_t v) const requires bytes::Writable<B> {
        bytes::setI32<kApplyCPISettingEachProfile>(this->b_, v);
    }
    std::int32_t applyAccelaration() const { return bytes::getI32<84188>(this->b_); }
    void setApplyAccelaration(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<84188>(this->b_, v); }
    std::int32_t applyDiffirentXY() const { return bytes::getI32<84192>(this->b_); }
    void setApplyDiffirentXY(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<84192>(this->b_, v); }
    // Defaults of a new fire-key assignment: delay in units of 10 ms, repeat count.
    std::int32_t fireKeySpeed() const { return bytes::getI32<84196>(this->b_); }
    void setFireKeySpeed(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<84196>(this->b_, v); }
    std::int32_t fireKeyCount() const { return bytes::getI32<kFireKeyCount>(this->b_); }
    void setFireKeyCount(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<kFireKeyCount>(this->b_, v); }
};
using TMOUSECONFIGINFO = bytes::ByteImage<MouseConfigInfoView, 84204>;

namespace layout {
using CI = MouseConfigInfoView<const std::uint8_t>;
static_assert(CI::kButtonFuncInfo + kProfileButtons * TBUTTONFUNCINFO::kSize == CI::kVWheelButtonFuncInfo);
static_assert(CI::kVWheelButtonFuncInfo + kWheelRecords * TBUTTONFUNCINFO::kSize == CI::kHWheelButtonFuncInfo);
static_assert(CI::kHWheelButtonFuncInfo + kWheelRecords * TBUTTONFUNCINFO::kSize == CI::kVWheelType);
static_assert(CI::kUseDiffentXY + 2 * kCpiStateEntries + 2 == CI::kCPIState);
static_assert(CI::kCPIState + kCpiStateEntries * CpiLevelEntry::kSize == CI::kHWCPIState);
static_assert(CI::kHWCPIState + kCpiStateEntries * CpiLevelEntry::kSize == CI::kCPILevel);
static_assert(CI::kApplicationList + 10260 == CI::kLEDConfig);
static_assert(CI::kLEDConfig + TLEDCONFIG::kSize == CI::kSensorlift);
static_assert(CI::kSensorlift + 2 == CI::kButtonCount);
static_assert(CI::kProfilePath + TPROFILE_MACRO_PATH::kSize == CI::kMacroPath);
static_assert(CI::kMacroPath + TPROFILE_MACRO_PATH::kSize == CI::kApplyCPISettingEachProfile);
static_assert(CI::kFireKeyCount + 4 == TMOUSECONFIGINFO::kSize);
}  // namespace layout

// --- TMOUSEPROFILEINFO: one game profile, 109888 bytes ------------------------------

template <class B>
class MouseProfileInfoView : public bytes::ImageView<MouseProfileInfoView, B, 109888> {
    using Base = bytes::ImageView<MouseProfileInfoView, B, 109888>;

public:
    using Base::Base;
    static constexpr std::size_t kProfileHeader = 0;
    static constexpr std::size_t kFunctionList = 60;
    static constexpr std::size_t kConfigInfo = 860;
    static constexpr std::size_t kHWheelFunctionList = 85064;
    static constexpr std::size_t kVWheelFunctionList = 85864;
    static constexpr std::size_t kMacroKeyInfoList = 86664;
    static constexpr std::size_t kMacroInfoToDevice = 105400;
    static constexpr std::size_t kOtherConfig = 109864;
    static constexpr std::size_t kOtherConfigSize = 24;

    ProfileHeaderView<B> profileHeader() const {
        return ProfileHeaderView<B>(bytes::field<kProfileHeader, TProfileHeader::kSize>(this->b_));
    }
    FunctionListView<B> functionList() const {  // reserved
        return FunctionListView<B>(bytes::field<kFunctionList, TFUNCTIONLIST::kSize>(this->b_));
    }
    MouseConfigInfoView<B> configInfo() const {
        return MouseConfigInfoView<B>(bytes::field<kConfigInfo, TMOUSECONFIGINFO::kSize>(this->b_));
    }
    FunctionListView<B> hWheelFunctionList() const {  // reserved
        return FunctionListView<B>(bytes::field<kHWheelFunctionList, TFUNCTIONLIST::kSize>(this->b_));
    }
    FunctionListView<B> vWheelFunctionList() const {  // reserved
        return FunctionListView<B>(bytes::field<kVWheelFunctionList, TFUNCTIONLIST::kSize>(this->b_));
    }
    MacroKeyInfoListView<B> macroKeyInfoList() const {
        return MacroKeyInfoListView<B>(bytes::field<kMacroKeyInfoList, TMACROKEYINFOLIST::kSize>(this->b_));
    }
    MacroInfoListToDeviceView<B> macroInfoToDevice() const {  // reserved
        return MacroInfoListToDeviceView<B>(bytes::field<kMacroInfoToDevice, TMACROINFOLIST_TO_DEVICE::kSize>(this->b_));
    }
    // Reserved inside a profile; the live options are TOtherConfig.
    std::span<B, kOtherConfigSize> otherConfig() const { return bytes::field<kOtherConfig, kOtherConfigSize>(this->b_); }
};
using TMOUSEPROFILEINFO = bytes::ByteImage<MouseProfileInfoView, 109888>;

namespace layout {
using PI = MouseProfileInfoView<const std::uint8_t>;
static_assert(PI::kProfileHeader + TProfileHeader::kSize == PI::kFunctionList);
static_assert(PI::kFunctionList + TFUNCTIONLIST::kSize == PI::kConfigInfo);
static_assert(PI::kConfigInfo + TMOUSECONFIGINFO::kSize == PI::kHWheelFunctionList);
static_assert(PI::kHWheelFunctionList + TFUNCTIONLIST::kSize == PI::kVWheelFunctionList);
static_assert(PI::kVWheelFunctionList + TFUNCTIONLIST::kSize == PI::kMacroKeyInfoList);
static_assert(PI::kMacroKeyInfoList + TMACROKEYINFOLIST::kSize == PI::kMacroInfoToDevice);
static_assert(PI::kMacroInfoToDevice + TMACROINFOLIST_TO_DEVICE::kSize == PI::kOtherConfig);
static_assert(PI::kOtherConfig + PI::kOtherConfigSize == TMOUSEPROFILEINFO::kSize);
}  // namespace layout

// --- TPROFILESETTINGENTRY: where one game profile is stored, 6190 bytes ------------

namespace StorageFlag {
inline constexpr std::uint8_t kRegistry = 0;
inline constexpr std::uint8_t kFile = 1;
}  // namespace StorageFlag

inline constexpr std::size_t kPathChars = 1024;
inline constexpr std::size_t kProfileFileNameChars = 21;  // at most 20 characters and the terminator

template <class B>
class ProfileSettingEntryView : public bytes::ImageView<ProfileSettingEntryView, B, 6190> {
    using Base = bytes::ImageView<ProfileSettingEntryView, B, 6190>;

public:
    using Base::Base;
    static constexpr std::size_t kFilePath = 2;
    static constexpr std::size_t kKeyPath = 2050;
    static constexpr std::size_t kFileName = 4098;
    static constexpr std::size_t kMacroPath = 4140;
    static constexpr std::size_t kStorageFlag = 6188;

    std::uint16_t leadingWord() const { return bytes::getU16<0>(this->b_); }
    void setLeadingWord(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<0>(this->b_, v); }
    // Folder of the profile's .pfd file, without trailing separator.
    QString filePath() const { return records::wideText<kFilePath, kPathChars>(this->b_); }
    bool setFilePath(QStringView v) const requires bytes::Writable<B> { return records::setWideText<kFilePath, kPathChars>(this->b_, v); }
    // Registry key of the profile's value.
    QString keyPath() const { return records::wideText<kKeyPath, kPathChars>(this->b_); }
    bool setKeyPath(QStringView v) const requires bytes::Writable<B> { return records::setWideText<kKeyPath, kPathChars>(this->b_, v); }
    // Name of the .pfd file and of the registry value.
    QString fileName() const { return records::wideText<kFileName, kProfileFileNameChars>(this->b_); }
    bool setFileName(QStringView v) const requires bytes::Writable<B> {
        return records::setWideText<kFileName, kProfileFileNameChars>(this->b_, v);
    }
    // The profile's macro folder.
    QString macroPath() const { return records::wideText<kMacroPath, kPathChars>(this->b_); }
    bool setMacroPath(QStringView v) const requires bytes::Writable<B> { return records::setWideText<kMacroPath, kPathChars>(this->b_, v); }
    // StorageFlag: 0 registry value, 1 .pfd file.
    std::uint8_t storageFlag() const { return bytes::getU8<kStorageFlag>(this->b_); }
    void setStorageFlag(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<kStorageFlag>(this->b_, v); }
};
using TPROFILESETTINGENTRY = bytes::ByteImage<ProfileSettingEntryView, 6190>;
static_assert(ProfileSettingEntryView<const std::uint8_t>::kFileName + 2 * kProfileFileNameChars ==
              ProfileSettingEntryView<const std::uint8_t>::kMacroPath);
static_assert(ProfileSettingEntryView<const std::uint8_t>::kMacroPath + 2 * kPathChars ==
              ProfileSettingEntryView<const std::uint8_t>::kStorageFlag);
static_assert(ProfileSettingEntryView<const std::uint8_t>::kStorageFlag + 2 == TPROFILESETTINGENTRY::kSize);

// --- TProfileSettingGroup: modes and storage of the five profiles, 30964 bytes -----

inline constexpr std::size_t kGameProfiles = 5;
inline constexpr std::size_t kModes = 2;

template <class B>
class ProfileSettingGroupView : public bytes::ImageView<ProfileSettingGroupView, B, 30964> {
    using Base = bytes::ImageView<ProfileSettingGroupView, B, 30964>;

public:
    using Base::Base;
    static constexpr std::size_t kProfileIndexOfProfileGroup = 4;
    static constexpr std::size_t kProfileSettingList = 12;

    // The current mode: 0 first, 1 second.
    std::int32_t currentProfileGroup() const { return bytes::getI32<0>(this->b_); }
    void setCurrentProfileGroup(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<0>(this->b_, v); }
    // Profile index (0..4) shown by mode `mode`.
    std::int32_t profileIndexOfProfileGroup(std::size_t mode) const {
        return bytes::getI32<0>(bytes::element<kProfileIndexOfProfileGroup, 4, kModes>(this->b_, mode));
    }
    void setProfileIndexOfProfileGroup(std::size_t mode, std::int32_t v) const requires bytes::Writable<B> {
        bytes::setI32<0>(bytes::element<kProfileIndexOfProfileGroup, 4, kModes>(this->b_, mode), v);
    }
    ProfileSettingEntryView<B> profileSettingList(std::size_t i) const {
        return ProfileSettingEntryView<B>(
            bytes::element<kProfileSettingList, TPROFILESETTINGENTRY::kSize, kGameProfiles>(this->b_, i));
    }
};
using TProfileSettingGroup = bytes::ByteImage<ProfileSettingGroupView, 30964>;
static_assert(ProfileSettingGroupView<const std::uint8_t>::kProfileSettingList + kGameProfiles * TPROFILESETTINGENTRY::kSize + 2 ==
              TProfileSettingGroup::kSize);

// --- TALLGAMESINFO: the all-settings record, 30960 bytes ----------------------------

inline constexpr std::int32_t kLanguageCount = 3;  // "0409", "0804", "0404"

template <class B>
class AllGamesInfoView : public bytes::ImageView<AllGamesInfoView, B, 30960> {
    using Base = bytes::ImageView<AllGamesInfoView, B, 30960>;

public:
    using Base::Base;
    static constexpr std::size_t kCurrentGame = 30952;
    static constexpr std::size_t kCurrentLanguage = 30956;

    ProfileSettingEntryView<B> allgameset(std::size_t i) const {
        return ProfileSettingEntryView<B>(bytes::element<0, TPROFILESETTINGENTRY::kSize, kGameProfiles>(this->b_, i));
    }
    // Index (0..4) of the current game profile.
    std::int32_t currentGame() const { return bytes::getI32<kCurrentGame>(this->b_); }
    void setCurrentGame(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<kCurrentGame>(this->b_, v); }
    // User-interface language: 0 "0409", 1 "0804", 2 "0404".
    std::int32_t currentLanguage() const { return bytes::getI32<kCurrentLanguage>(this->b_); }
    void setCurrentLanguage(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<kCurrentLanguage>(this->b_, v); }
};
using TALLGAMESINFO = bytes::ByteImage<AllGamesInfoView, 30960>;
static_assert(kGameProfiles * TPROFILESETTINGENTRY::kSize + 2 == AllGamesInfoView<const std::uint8_t>::kCurrentGame);
static_assert(AllGamesInfoView<const std::uint8_t>::kCurrentLanguage + 4 == TALLGAMESINFO::kSize);

// --- TOtherConfig: options of config.ini, in memory only ------------------------------

struct TOtherConfig {
    std::int32_t showNumLock = 0;       // reserved
    std::int32_t showCapsLock = 0;      // reserved
    std::int32_t showScrollLock = 0;    // reserved
    std::int32_t showLockStatePop = 0;  // reserved
    // One "language=help file" entry per key of [HelpFiles], in file order.
    QStringList helpFile;
    // [OtherConfig] NoLogo.
    std::int32_t nologo = 0;
};

// --- validation of records that come from outside -----------------------------------
//
// Every load from a file, the registry or an import runs one of these before
// the record is used. Each repairs in place and notes what it changed; after
// it, no count or index of the record can lead anything out of range.
//
// TMOUSEPROFILEINFO:
// - ButtonCount is clamped into 0..15 and CurrentCPIIndex into 0..9 (the
//   device table and the driver record carry ten levels); CPILevel, a byte
//   of the device table that counts level slots, is clamped to at most 10.
// - The macro list and the macro copy of every button and wheel record whose
//   kind is macro are validated as macros (see core/records/macro_records.h).
// - Everything else (reserved fields, stale parameters of other kinds, the
//   report rate, which the encoder maps) is left exactly as stored.
RecordRepairs validate(MouseProfileInfoView<std::uint8_t> profile);
inline RecordRepairs validate(TMOUSEPROFILEINFO& profile) { return validate(profile.view()); }

// TProfileSettingGroup:
// - CurrentProfileGroup is clamped into 0..1, both ProfileIndexOfProfileGroup
//   values into 0..4.
// - Each storage entry: a storage flag other than registry or file is taken
//   as file; FilePath, KeyPath, FileName and MacroPath without a terminator
//   lose their last character to one; a FileName that is not a plain file
//   name (empty, ".", "..", a path separator) is replaced by the name the
//   defaults give that entry, "Profile<n>.pfd", so it cannot name a file or
//   registry value outside its folder or key. A safe FileName that this
//   program could not have written (records::isWritableFileName) is
//   replaced the same way and marks the whole record unusable: the record
//   is garbage, and its owner takes the defaults in its place.
RecordRepairs validate(ProfileSettingGroupView<std::uint8_t> group);
inline RecordRepairs validate(TProfileSettingGroup& group) { return validate(group.view()); }

// TALLGAMESINFO:
// - CurrentGame is clamped into 0..4; a CurrentLanguage outside 0..2 becomes
//   0, the first language.
// - The five entries get the storage-flag and terminator rules of the group
//   record; their FileName is never used (only the defaults write them) and
//   is not replaced.
RecordRepairs validate(AllGamesInfoView<std::uint8_t> all);
inline RecordRepairs validate(TALLGAMESINFO& all) { return validate(all.view()); }

// The FileName the defaults give game profile `index` (0..4): "Profile1.pfd"..
QString defaultProfileFileName(std::size_t index);

}  // namespace px
