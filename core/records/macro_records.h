#pragma once
// Macro, CPI and device-image records: one macro action, one macro (the bytes
// of a .macro file), the macro list of a profile, the five macro blocks of one
// onboard mode, the sensitivity record for the filter driver and the HID form
// of a key. Each record is an owned byte image (bytes::ByteImage) with a view
// template over its exact bytes; every field goes through the little-endian
// accessors of base/bytes.h at its fixed offset.

#include "base/bytes.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <span>

namespace px {

// The 16-bit word that opens every device command buffer (it is not sent to
// the mouse) and the password field of CPI_UNIT, which the filter driver
// checks before it accepts a sensitivity record.
inline constexpr std::uint16_t kCommandGuardWord = 0x5A74;

// --- what validation repaired --------------------------------------------------

// The outcome of validating a record that came from a file, the registry, an
// import or the mouse: one line per field that had to be repaired, so the
// caller can tell the user or keep a note. Empty for a sound record.
struct RecordRepairs {
    QStringList notes;
    // Set when the record holds what no program of this system writes (a
    // name of garbage): it is damaged as a whole, and repairing its fields
    // one by one would only make something up.
    bool unusable = false;

    bool clean() const { return notes.isEmpty(); }
    void note(const QString& what) { notes.append(what); }
    void append(const RecordRepairs& other) {
        notes.append(other.notes);
        unusable = unusable || other.unusable;
    }
};

// --- text fields -------------------------------------------------------------

namespace records {

template <std::size_t Off, std::size_t Chars, class B, std::size_t N>
QString wideText(std::span<B, N> b) {
    return QString::fromStdU16String(bytes::getWide<Off, Chars>(b));
}

// Refuses (returns false, field unchanged) a text that does not fit with its
// terminator or that holds a NUL, which would silently cut it on reading.
template <std::size_t Off, std::size_t Chars, std::size_t N>
bool setWideText(std::span<std::uint8_t, N> b, QStringView text) {
    if (text.contains(QChar(u'\0'))) return false;
    return bytes::setWide<Off, Chars>(b, std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())));
}

// True when `name` can be used as a file name inside a folder without naming
// another place: not empty, no path separator of either platform, not "." or
// "..".
bool isSafeFileName(QStringView name);

// True when `name` is a safe file name (above) that this program could have
// written into a record: it comes from the defaults or from a file the user
// chose, so it is whole UTF-16 and holds no control character, no private-use
// or unassigned code point and no noncharacter. Anything else in a stored
// record is damage, not a name.
bool isWritableFileName(QStringView name);

}  // namespace records

// --- TMACROKEY: one macro action, 6 bytes ------------------------------------

namespace MacroActionType {
inline constexpr std::uint16_t kMouseButton = 1;
inline constexpr std::uint16_t kKeyboardKey = 4;
inline constexpr std::uint16_t kMediaKey = 5;
inline constexpr std::uint16_t kDelay = 6;
// Only in the device image: the last entry of a looping macro.
inline constexpr std::uint16_t kLoop = 7;
}  // namespace MacroActionType

template <class B>
class MacroKeyView : public bytes::ImageView<MacroKeyView, B, 6> {
    using Base = bytes::ImageView<MacroKeyView, B, 6>;

public:
    using Base::Base;

    std::uint16_t nKeyType() const { return bytes::getU16<0>(this->b_); }
    void setNKeyType(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<0>(this->b_, v); }
    // 1 press, 0 release; 0 for delays.
    std::uint16_t nKeyState() const { return bytes::getU16<2>(this->b_); }
    void setNKeyState(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<2>(this->b_, v); }
    // The two value bytes; their meaning follows the action type (virtual-key
    // code and extended flag of a key, low and high byte of a delay, ...).
    std::uint8_t value1() const { return bytes::getU8<4>(this->b_); }
    void setValue1(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<4>(this->b_, v); }
    std::uint8_t value2() const { return bytes::getU8<5>(this->b_); }
    void setValue2(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<5>(this->b_, v); }
    // A delay's length in milliseconds: DELAY_L + 256 * DELAY_H.
    std::uint16_t delay() const { return bytes::getU16<4>(this->b_); }
    void setDelay(std::uint16_t ms) const requires bytes::Writable<B> { bytes::setU16<4>(this->b_, ms); }
};
using TMACROKEY = bytes::ByteImage<MacroKeyView, 6>;

// --- TMACROKEYINFO: one macro, 892 bytes (a .macro file) -----------------------

inline constexpr std::size_t kMacroMaxActions = 128;
inline constexpr std::size_t kMacroNameChars = 50;

template <class B>
class MacroKeyInfoView : public bytes::ImageView<MacroKeyInfoView, B, 892> {
    using Base = bytes::ImageView<MacroKeyInfoView, B, 892>;

public:
    using Base::Base;
    static constexpr std::size_t kMacroList = 0;
    static constexpr std::size_t kMacroListCount = 768;
    static constexpr std::size_t kNMacroIndex = 776;
    static constexpr std::size_t kSzMacroName = 780;

    MacroKeyView<B> macroList(std::size_t i) const {
        return MacroKeyView<B>(bytes::element<kMacroList, TMACROKEY::kSize, kMacroMaxActions>(this->b_, i));
    }
    // Number of actions in force, 0 to 128 in a valid record.
    std::int32_t macroListCount() const { return bytes::getI32<kMacroListCount>(this->b_); }
    void setMacroListCount(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<kMacroListCount>(this->b_, v); }
    std::uint16_t nAutoAddDelay() const { return bytes::getU16<772>(this->b_); }
    void setNAutoAddDelay(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<772>(this->b_, v); }
    std::uint16_t nLoopCount() const { return bytes::getU16<774>(this->b_); }
    void setNLoopCount(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<774>(this->b_, v); }
    std::uint16_t nMacroIndex() const { return bytes::getU16<kNMacroIndex>(this->b_); }
    void setNMacroIndex(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<kNMacroIndex>(this->b_, v); }
    std::uint8_t macroUse() const { return bytes::getU8<778>(this->b_); }
    void setMacroUse(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<778>(this->b_, v); }
    QString szMacroName() const { return records::wideText<kSzMacroName, kMacroNameChars>(this->b_); }
    bool setSzMacroName(QStringView name) const requires bytes::Writable<B> {
        return records::setWideText<kSzMacroName, kMacroNameChars>(this->b_, name);
    }
    std::uint32_t version() const { return bytes::getU32<880>(this->b_); }
    void setVersion(std::uint32_t v) const requires bytes::Writable<B> { bytes::setU32<880>(this->b_, v); }
    std::int32_t haveErrors() const { return bytes::getI32<884>(this->b_); }
    void setHaveErrors(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<884>(this->b_, v); }
    std::int32_t errorCount() const { return bytes::getI32<888>(this->b_); }
    void setErrorCount(std::int32_t v) const requires bytes::Writable<B> { bytes::setI32<888>(this->b_, v); }
};
using TMACROKEYINFO = bytes::ByteImage<MacroKeyInfoView, 892>;
static_assert(MacroKeyInfoView<const std::uint8_t>::kMacroListCount == kMacroMaxActions * TMACROKEY::kSize);
static_assert(MacroKeyInfoView<const std::uint8_t>::kSzMacroName + 2 * kMacroNameChars + 12 == TMACROKEYINFO::kSize);

// --- TMACROKEYINFOLIST: the macros of a profile, 18736 bytes -------------------

inline constexpr std::size_t kMacroListSlots = 21;

template <class B>
class MacroKeyInfoListView : public bytes::ImageView<MacroKeyInfoListView, B, 18736> {
    using Base = bytes::ImageView<MacroKeyInfoListView, B, 18736>;

public:
    using Base::Base;
    static constexpr std::size_t kNMacroInfoCount = 18732;

    MacroKeyInfoView<B> macroInfos(std::size_t i) const {
        return MacroKeyInfoView<B>(bytes::element<0, TMACROKEYINFO::kSize, kMacroListSlots>(this->b_, i));
    }
    // Number of macros in force, 0 to 21 in a valid record.
    std::uint16_t nMacroInfoCount() const { return bytes::getU16<kNMacroInfoCount>(this->b_); }
    void setNMacroInfoCount(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<kNMacroInfoCount>(this->b_, v); }
};
using TMACROKEYINFOLIST = bytes::ByteImage<MacroKeyInfoListView, 18736>;
static_assert(kMacroListSlots * TMACROKEYINFO::kSize == MacroKeyInfoListView<const std::uint8_t>::kNMacroInfoCount);
static_assert(MacroKeyInfoListView<const std::uint8_t>::kNMacroInfoCount + 4 == TMACROKEYINFOLIST::kSize);

// --- TMACROINFOLIST_TO_DEVICE: 4464 bytes, reserved inside a profile ------------

template <class B>
class MacroInfoListToDeviceView : public bytes::ImageView<MacroInfoListToDeviceView, B, 4464> {
    using Base = bytes::ImageView<MacroInfoListToDeviceView, B, 4464>;

public:
    using Base::Base;

    MacroKeyInfoView<B> macroInfos(std::size_t i) const {
        return MacroKeyInfoView<B>(bytes::element<0, TMACROKEYINFO::kSize, 5>(this->b_, i));
    }
    std::uint16_t nMacroInfoCount() const { return bytes::getU16<4460>(this->b_); }
    void setNMacroInfoCount(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<4460>(this->b_, v); }
};
using TMACROINFOLIST_TO_DEVICE = bytes::ByteImage<MacroInfoListToDeviceView, 4464>;
static_assert(5 * TMACROKEYINFO::kSize + 4 == TMACROINFOLIST_TO_DEVICE::kSize);

// --- TDEVICEMACROBLOCKS: the five macro blocks of one mode, 1940 bytes ---------

inline constexpr std::size_t kMacroBlockCount = 5;
inline constexpr std::size_t kMacroBlockSize = 384;
inline constexpr std::size_t kDeviceActionSize = 3;
inline constexpr std::size_t kMacroBlockEntries = kMacroBlockSize / kDeviceActionSize;

template <class B>
class DeviceMacroBlocksView : public bytes::ImageView<DeviceMacroBlocksView, B, 1940> {
    using Base = bytes::ImageView<DeviceMacroBlocksView, B, 1940>;

public:
    using Base::Base;
    static constexpr std::size_t kLengths = kMacroBlockCount * kMacroBlockSize;

    // Block k (slot k, device block k + 1).
    std::span<B, kMacroBlockSize> block(std::size_t k) const {
        return bytes::element<0, kMacroBlockSize, kMacroBlockCount>(this->b_, k);
    }
    // Entry j (a 3-byte device action) of block k.
    std::span<B, kDeviceActionSize> entry(std::size_t k, std::size_t j) const {
        return bytes::element<0, kDeviceActionSize, kMacroBlockEntries>(block(k), j);
    }
    // Bytes in use in block k (3 x entries), 0 for an empty block.
    std::int32_t length(std::size_t k) const {
        return bytes::getI32<0>(bytes::element<kLengths, 4, kMacroBlockCount>(this->b_, k));
    }
    void setLength(std::size_t k, std::int32_t v) const requires bytes::Writable<B> {
        bytes::setI32<0>(bytes::element<kLengths, 4, kMacroBlockCount>(this->b_, k), v);
    }
};
using TDEVICEMACROBLOCKS = bytes::ByteImage<DeviceMacroBlocksView, 1940>;
static_assert(kMacroBlockEntries == 128);
static_assert(DeviceMacroBlocksView<const std::uint8_t>::kLengths == 1920);
static_assert(DeviceMacroBlocksView<const std::uint8_t>::kLengths + 4 * kMacroBlockCount == TDEVICEMACROBLOCKS::kSize);

// --- CPI_UNIT: the filter driver's sensitivity record, 238 bytes ---------------

// Level entry of CPI_UNIT: 9 bytes without alignment.
template <class B>
class CpiUnitLevelView : public bytes::ImageView<CpiUnitLevelView, B, 9> {
    using Base = bytes::ImageView<CpiUnitLevelView, B, 9>;

public:
    using Base::Base;

    std::uint8_t enabled() const { return bytes::getU8<0>(this->b_); }
    void setEnabled(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<0>(this->b_, v); }
    std::uint32_t x() const { return bytes::getU32<1>(this->b_); }
    void setX(std::uint32_t v) const requires bytes::Writable<B> { bytes::setU32<1>(this->b_, v); }
    std::uint32_t y() const { return bytes::getU32<5>(this->b_); }
    void setY(std::uint32_t v) const requires bytes::Writable<B> { bytes::setU32<5>(this->b_, v); }
};

// XY: the scaling of one level in percent.
template <class B>
class XYView : public bytes::ImageView<XYView, B, 4> {
    using Base = bytes::ImageView<XYView, B, 4>;

public:
    using Base::Base;

    std::int16_t x() const { return bytes::getI16<0>(this->b_); }
    void setX(std::int16_t v) const requires bytes::Writable<B> { bytes::setI16<0>(this->b_, v); }
    std::int16_t y() const { return bytes::getI16<2>(this->b_); }
    void setY(std::int16_t v) const requires bytes::Writable<B> { bytes::setI16<2>(this->b_, v); }
};
using XY = bytes::ByteImage<XYView, 4>;

inline constexpr std::size_t kCpiUnitLevels = 10;

template <class B>
class CpiUnitView : public bytes::ImageView<CpiUnitView, B, 238> {
    using Base = bytes::ImageView<CpiUnitView, B, 238>;

public:
    using Base::Base;
    static constexpr std::size_t kHWCpi = 18;
    static constexpr std::size_t kSTCpi = 108;
    static constexpr std::size_t kXYCpiRate = 198;
    static constexpr std::size_t kLevelSize = 9;

    std::uint16_t password() const { return bytes::getU16<0>(this->b_); }
    void setPassword(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<0>(this->b_, v); }
    std::uint16_t needApplyNewCPI() const { return bytes::getU16<2>(this->b_); }
    void setNeedApplyNewCPI(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<2>(this->b_, v); }
    std::uint16_t reportLength() const { return bytes::getU16<4>(this->b_); }
    void setReportLength(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<4>(this->b_, v); }
    std::uint8_t xLowByte() const { return bytes::getU8<6>(this->b_); }
    void setXLowByte(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<6>(this->b_, v); }
    std::uint8_t xHighByte() const { return bytes::getU8<7>(this->b_); }
    void setXHighByte(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<7>(this->b_, v); }
    std::uint8_t yLowByte() const { return bytes::getU8<8>(this->b_); }
    void setYLowByte(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<8>(this->b_, v); }
    std::uint8_t yHighByte() const { return bytes::getU8<9>(this->b_); }
    void setYHighByte(std::uint8_t v) const requires bytes::Writable<B> { bytes::setU8<9>(this->b_, v); }
    std::int16_t xCounter() const { return bytes::getI16<10>(this->b_); }
    void setXCounter(std::int16_t v) const requires bytes::Writable<B> { bytes::setI16<10>(this->b_, v); }
    std::int16_t yCounter() const { return bytes::getI16<12>(this->b_); }
    void setYCounter(std::int16_t v) const requires bytes::Writable<B> { bytes::setI16<12>(this->b_, v); }
    std::uint16_t cpiCount() const { return bytes::getU16<14>(this->b_); }
    void setCpiCount(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<14>(this->b_, v); }
    std::uint16_t currentCpi() const { return bytes::getU16<16>(this->b_); }
    void setCurrentCpi(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<16>(this->b_, v); }

    // The hardware levels (what the sensor delivers), k = 0 to 9.
    CpiUnitLevelView<B> hwCpi(std::size_t k) const {
        return CpiUnitLevelView<B>(bytes::element<kHWCpi, kLevelSize, kCpiUnitLevels>(this->b_, k));
    }
    // The levels the user chose.
    CpiUnitLevelView<B> stCpi(std::size_t k) const {
        return CpiUnitLevelView<B>(bytes::element<kSTCpi, kLevelSize, kCpiUnitLevels>(this->b_, k));
    }
    XYView<B> xyCpiRate(std::size_t k) const {
        return XYView<B>(bytes::element<kXYCpiRate, XY::kSize, kCpiUnitLevels>(this->b_, k));
    }
};
using CPI_UNIT = bytes::ByteImage<CpiUnitView, 238>;
static_assert(CpiUnitView<const std::uint8_t>::kHWCpi + kCpiUnitLevels * 9 == CpiUnitView<const std::uint8_t>::kSTCpi);
static_assert(CpiUnitView<const std::uint8_t>::kSTCpi + kCpiUnitLevels * 9 == CpiUnitView<const std::uint8_t>::kXYCpiRate);
static_assert(CpiUnitView<const std::uint8_t>::kXYCpiRate + kCpiUnitLevels * XY::kSize == CPI_UNIT::kSize);

// --- THID_CODE_INFO: the HID form of a key assignment, 6 bytes ------------------

template <class B>
class HidCodeInfoView : public bytes::ImageView<HidCodeInfoView, B, 6> {
    using Base = bytes::ImageView<HidCodeInfoView, B, 6>;

public:
    using Base::Base;

    // USB HID usage of the first key (a consumer-page usage for media keys).
    std::uint16_t nKeyValue1() const { return bytes::getU16<0>(this->b_); }
    void setNKeyValue1(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<0>(this->b_, v); }
    std::uint16_t nKeyValue2() const { return bytes::getU16<2>(this->b_); }
    void setNKeyValue2(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<2>(this->b_, v); }
    // HID modifier bits: Ctrl 1, Shift 2, Alt 4, Win 8.
    std::uint16_t nModifier() const { return bytes::getU16<4>(this->b_); }
    void setNModifier(std::uint16_t v) const requires bytes::Writable<B> { bytes::setU16<4>(this->b_, v); }
};
using THID_CODE_INFO = bytes::ByteImage<HidCodeInfoView, 6>;

// --- validation of records that come from outside ------------------------------
//
// Rules, applied in place (every repair is noted):
// - MacroListCount outside 0..128 is clamped into it.
// - szMacroName may fill all its 50 characters without a terminator and is
//   kept whole; '/' and '\' in it become '_' because the name is also the
//   name of the macro's file, which must stay inside the macro folder.
// - nMacroInfoCount above 21 is clamped to 21; the counted macros are then
//   validated one by one (the slots behind the count are left as stored).
// Action types, states and the loop count are left as they are: the encoders
// turn an unknown state into a blank action and cut an over-long loop.
RecordRepairs validate(MacroKeyInfoView<std::uint8_t> macro);
RecordRepairs validate(MacroKeyInfoListView<std::uint8_t> list);
inline RecordRepairs validate(TMACROKEYINFO& macro) { return validate(macro.view()); }
inline RecordRepairs validate(TMACROKEYINFOLIST& list) { return validate(list.view()); }

}  // namespace px
