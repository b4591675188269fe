/*
 * Encodes one game profile into the byte images the mouse keeps for an onboard mode: the button
 * map, the macro blocks, the CPI table, the light record and the report-rate code. It also
 * provides CPI snapping, the button swap that yields the mouse's view, fixed key tables and the
 * config.ini reader. EncodeButtonMap and EncodeMacroBlocks both call collectMacroSlots and
 * extentOf, so a macro button's slot and length bytes match the block written for that macro. A
 * value that does not fit is replaced by a neutral value and recorded in the returned
 * RecordRepairs; encoding never fails. The key tables are function-local statics built once, on
 * first use.
 */
#include "core/device/device_encoders.h"

#include "core/services/ini_file.h"
#include "core/services/key_code.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace px {

namespace {

using ProfileRo = MouseProfileInfoView<const std::uint8_t>;
using ConfigRo = MouseConfigInfoView<const std::uint8_t>;
using MacroRo = MacroKeyInfoView<const std::uint8_t>;
using ListRo = MacroKeyInfoListView<const std::uint8_t>;

// The device's "Disable": a HID code of zero.
constexpr std::uint8_t kDisabledType = static_cast<std::uint8_t>(FunctionType::kHidCode);

// Clamps ButtonCount into 0..kProfileButtons, so a stored count of -3 becomes 0. A clamp is noted
// only when `notes` is given.
std::size_t clampedButtonCount(ConfigRo config, RecordRepairs* notes) {
    const std::int32_t count = config.buttonCount();
    const std::int32_t fixed = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(kProfileButtons));
    if (fixed != count && notes) notes->note(QStringLiteral("button count %1 sent as %2").arg(count).arg(fixed));
    return static_cast<std::size_t>(fixed);
}

// The macro numbers that own device blocks: the distinct macros of the macro
// records among the first `records` button records, first reference first,
// at most one per block.
struct MacroSlots {
    // Slot k holds the macro number whose block is block k; only the first `size` entries mean
    // anything.
    std::array<std::uint16_t, kMacroBlockCount> numbers{};
    std::size_t size = 0;

    // A linear search over the filled slots; the result is the block index that the button map
    // writes into byte 1 of a macro entry.
    std::optional<std::size_t> slotOf(std::uint16_t number) const {
        for (std::size_t k = 0; k < size; ++k)
            if (numbers[k] == number) return k;
        return std::nullopt;
    }
};

// Scans button records in order and keeps only records of kind kMacro. For buttons naming macros
// 7, 3, 7, macro 7 gets slot 0 and macro 3 gets slot 1. A repeated number keeps its first slot.
// Once every block is taken, new numbers get no slot, so slotOf finds nothing for them and the
// button map disables those buttons.
MacroSlots collectMacroSlots(ConfigRo config, std::size_t records) {
    MacroSlots macroSlots;
    // The kProfileButtons bound keeps the scan inside the record array whatever `records` asks
    // for.
    for (std::size_t i = 0; i < records && i < kProfileButtons; ++i) {
        const auto button = config.buttonFuncInfo(i);
        if (button.kind() != ButtonKind::kMacro) continue;
        const std::uint16_t number = button.macro().nMacroIndex();
        if (macroSlots.slotOf(number) || macroSlots.size == kMacroBlockCount) continue;
        macroSlots.numbers[macroSlots.size++] = number;
    }
    return macroSlots;
}

// Records the block scan covers: the first ten, or every counted button of a
// profile with more, so no slot in the map is left without its block.
std::size_t macroScanRecords(ConfigRo config) {
    // No notes are passed, so the count clamp is not recorded here. A count of 4 scans 10 records;
    // a count of 12 scans 12. Because the button map scans only its first `count` records, its
    // slots are a prefix of these and keep the same indices.
    return std::max(kMacroScanRecords, clampedButtonCount(config, nullptr));
}

// The first macro of the profile's list with this number.
std::optional<MacroRo> listMacro(ListRo list, std::uint16_t number) {
    // The stored list count is capped at kMacroListSlots, so a bad count cannot index past the
    // list. When numbers repeat, the earliest macro wins.
    const std::size_t count = std::min<std::size_t>(list.nMacroInfoCount(), kMacroListSlots);
    for (std::size_t m = 0; m < count; ++m)
        if (list.macroInfos(m).nMacroIndex() == number) return list.macroInfos(m);
    return std::nullopt;
}

// How much of a macro reaches its block.
struct MacroExtent {
    // Actions actually encoded, after clamping and any trimming for the loop entry.
    std::size_t actions = 0;
    // A looping macro gets one extra entry after its actions, holding the loop count.
    bool loop = false;
    std::size_t entries() const { return actions + (loop ? 1 : 0); }
    // Bytes of the block: a looping macro with 5 actions has 6 entries, so 6 × kDeviceActionSize
    // bytes.
    std::int32_t blockLength() const { return static_cast<std::int32_t>(kDeviceActionSize * entries()); }
};

// Clamps the stored action count into 0..kMacroMaxActions and marks a loop for any positive loop
// count. When the loop entry would not fit, actions are trimmed. For example, a looping macro with
// 128 actions needs 129 entries, so it keeps 127 actions and the loop entry fills the block.
MacroExtent extentOf(MacroRo macro, RecordRepairs* notes, std::uint16_t number) {
    MacroExtent e;
    const std::int32_t count = macro.macroListCount();
    e.actions = static_cast<std::size_t>(std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(kMacroMaxActions)));
    e.loop = macro.nLoopCount() > 0;
    if (notes && static_cast<std::int32_t>(e.actions) != count)
        notes->note(QStringLiteral("macro %1: action count %2 taken as %3").arg(number).arg(count).arg(e.actions));
    // Only a looping macro can overflow here, since the action clamp alone already fits a block.
    if (e.loop && e.entries() > kMacroBlockEntries) {
        e.actions = kMacroBlockEntries - 1;
        if (notes)
            notes->note(QStringLiteral("macro %1: a looping macro keeps %2 actions besides its loop entry; the rest is left out")
                            .arg(number)
                            .arg(e.actions));
    }
    return e;
}

// Notes name the place they are about; `Where` builds that name only when a
// note is made, so encoding a sound profile builds no text at all.
template <class Where>
std::uint8_t keyUsage(int vk, int extended, const Where& where, RecordRepairs& notes) {
    // A usable usage byte is returned as is; otherwise the key is noted and sent as 0, which reads
    // as no key.
    if (const auto usage = KeyboardUsageByte(vk, extended)) return *usage;
    notes.note(where() + QStringLiteral(": key %1 (flag %2) has no keyboard usage the mouse can send; sent as no key")
                             .arg(vk)
                             .arg(extended));
    return 0;
}

template <class Where>
std::uint8_t byteOrZero(std::int64_t v, const Where& where, const char* what, RecordRepairs& notes) {
    // Values 0..255 pass through; anything else, negative included, is noted and becomes 0.
    if (v >= 0 && v <= 255) return static_cast<std::uint8_t>(v);
    notes.note(where() + QStringLiteral(": %1 %2 does not fit a byte; sent as 0").arg(QLatin1String(what)).arg(v));
    return 0;
}

// Writes the Disable encoding: type byte kDisabledType with all three parameter bytes zero.
void setDisabled(std::span<std::uint8_t, 4> entry) {
    entry[0] = kDisabledType;
    entry[1] = entry[2] = entry[3] = 0;
}

}  // namespace

// --- button map ------------------------------------------------------------------

RecordRepairs EncodeButtonMap(ProfileRo profile, DeviceButtonMap& map) {
    // The notes collect every value changed on its way to the map and are returned to the caller.
    RecordRepairs notes;
    const auto config = profile.configInfo();
    const auto list = profile.macroKeyInfoList();
    // Zeroing first leaves entries past the button count, and parameter bytes a case does not set,
    // at zero.
    map.fill(0);

    const std::size_t count = clampedButtonCount(config, &notes);
    map[0] = static_cast<std::uint8_t>(count);
    // Slots are collected over exactly the encoded buttons, so every macro button written below
    // has been scanned.
    const MacroSlots macroSlots = collectMacroSlots(config, count);

    for (std::size_t i = 0; i < count; ++i) {
        const auto b = config.buttonFuncInfo(i);
        // The location text is built only if a note is made.
        const auto where = [i] { return QStringLiteral("button %1").arg(i + 1); };
        // Button i occupies bytes 1+4i..4+4i; button 3 (i = 2) is bytes 9..12.
        const std::span<std::uint8_t, 4> entry(map.data() + 1 + 4 * i, 4);
        const std::int32_t type = b.functionType();
        // A type that cannot be stored in the type byte is noted and written as Disable.
        if (type < 0 || type > 255) {
            notes.note(where() + QStringLiteral(": function type %1 unknown to the mouse; sent as Disable").arg(type));
            setDisabled(entry);
            continue;
        }
        // The type byte is written before the switch. Each case fills only its own parameter
        // bytes.
        entry[0] = static_cast<std::uint8_t>(type);

        switch (type) {
        case FunctionType::kWheelUp:
        case FunctionType::kWheelDown:
            entry[1] = byteOrZero(b.wheelParameter(), where, "wheel parameter", notes);
            break;
        case FunctionType::kHidCode:
            // Byte 1 stays 0 for this type; the two HID codes go to bytes 2 and 3.
            entry[2] = byteOrZero(b.hidCode().nKeyValue1(), where, "HID code", notes);
            entry[3] = byteOrZero(b.hidCode().nKeyValue2(), where, "second HID code", notes);
            break;
        case FunctionType::kKeyCombination: {
            const auto combo = b.comboKey();
            entry[1] = ModifierFlagsToHIDModifier(static_cast<std::uint8_t>(combo.nModifier() & 0x0F));
            // Byte 2 and byte 3 take the keyboard usages of the first and second key; an unusable
            // key becomes 0.
            entry[2] = keyUsage(combo.nKeyValue1(), combo.nKey1Extended(), where, notes);
            entry[3] = keyUsage(combo.nKeyValue2(), combo.nKey2Extended(), where, notes);
            break;
        }
        case FunctionType::kSingleKey:
            entry[2] = keyUsage(b.singleKey().nKeyValue1(), b.singleKey().nKey1Extended(), where, notes);
            break;
        case FunctionType::kMacro: {
            const std::uint16_t number = b.macro().nMacroIndex();
            // Only a record of kind kMacro can own a slot. A macro function type on a record of
            // any other kind gets none and is disabled.
            const auto slot = b.kind() == ButtonKind::kMacro ? macroSlots.slotOf(number) : std::nullopt;
            if (!slot) {
                notes.note(b.kind() == ButtonKind::kMacro
                               ? where() + QStringLiteral(": macro %1 would need a sixth macro block; sent as Disable").arg(number)
                               : where() + QStringLiteral(": macro function without a macro; sent as Disable"));
                setDisabled(entry);
                break;
            }
            // The length stays 0 when the list lacks the macro, matching the empty block
            // EncodeMacroBlocks leaves. extentOf gets no notes here, so its clamps are recorded
            // only once, by EncodeMacroBlocks.
            std::int32_t length = 0;
            if (const auto macro = listMacro(list, number))
                length = extentOf(*macro, nullptr, number).blockLength();
            else
                notes.note(where() + QStringLiteral(": macro %1 is not in the profile's macro list; its block is empty").arg(number));
            entry[1] = static_cast<std::uint8_t>(*slot);
            // The length is split low byte first; a length of 300 gives 44 then 1.
            entry[2] = static_cast<std::uint8_t>(length & 0xFF);
            entry[3] = static_cast<std::uint8_t>(length >> 8);
            break;
        }
        case FunctionType::kFireKey: {
            const std::uint16_t loops = b.fireKey().nLoopCount();
            // Counts above 255 are noted and saturate at 255 rather than wrapping.
            if (loops > 255) notes.note(where() + QStringLiteral(": fire-key count %1 sent as 255").arg(loops));
            entry[1] = static_cast<std::uint8_t>(std::min<std::uint16_t>(loops, 255));
            // The delay is written low byte first into bytes 2 and 3.
            entry[2] = static_cast<std::uint8_t>(b.fireKey().delyValue() & 0xFF);
            entry[3] = static_cast<std::uint8_t>(b.fireKey().delyValue() >> 8);
            break;
        }
        case FunctionType::kRawParameters:
            // Raw parameter bytes are copied unchanged into the entry, from byte 1 on.
            std::copy(b.rawParameters().begin(), b.rawParameters().end(), entry.begin() + 1);
            break;
        // Any other type in 0..255 keeps its type byte with zero parameters.
        default:
            break;
        }
    }
    return notes;
}

// --- macro blocks ------------------------------------------------------------------

bool MacroActionToDeviceCode(std::uint16_t type, std::uint16_t state, std::uint8_t first, std::uint8_t second,
                             std::span<std::uint8_t, kDeviceActionSize> out) {
    // The bytes are cleared first, so a rejected action leaves a blank entry.
    out[0] = out[1] = out[2] = 0;
    // The state must fit the single bit 7, and the type the seven bits below it.
    if (state > 1 || type > 0x7F) return false;
    out[0] = static_cast<std::uint8_t>(type | (state << 7));
    if (type == MacroActionType::kDelay) {
        // The delay in milliseconds is read from the two value bytes, low byte first. 1235 ms
        // gives 123 units with remainder 5; 123 is odd, so it rounds up to 124. 1225 ms stays at
        // 122. The largest delay, 65535 ms, gives 6554, which still fits two bytes.
        const unsigned ms = first + 256u * second;
        unsigned units = ms / 10;
        const unsigned rest = ms % 10;
        if (rest > 5 || (rest == 5 && (units & 1))) ++units;  // to the nearest, halves to even
        out[1] = static_cast<std::uint8_t>(units & 0xFF);
        out[2] = static_cast<std::uint8_t>(units >> 8);
    } else {
        // Non-delay values are copied as they are.
        out[1] = first;
        out[2] = second;
    }
    return true;
}

// The blocks are reset to empty first, so unused slots and macros missing from the list end with
// zero length.
RecordRepairs EncodeMacroBlocks(ProfileRo profile, TDEVICEMACROBLOCKS& blocks) {
    RecordRepairs notes;
    blocks = TDEVICEMACROBLOCKS{};
    const auto config = profile.configInfo();
    const auto list = profile.macroKeyInfoList();
    const auto out = blocks.view();
    // Scanning at least the first ten records keeps every slot the button map names, at the same
    // index, with a block here.
    const MacroSlots macroSlots = collectMacroSlots(config, macroScanRecords(config));

    for (std::size_t k = 0; k < macroSlots.size; ++k) {
        const std::uint16_t number = macroSlots.numbers[k];
        const auto macro = listMacro(list, number);
        if (!macro) continue;  // the button map reports it
        // Clamps and trims are noted here, once per macro.
        const MacroExtent extent = extentOf(*macro, &notes, number);
        for (std::size_t j = 0; j < extent.actions; ++j) {
            const auto action = macro->macroList(j);
            std::uint8_t first = action.value1();
            const std::uint8_t second = action.value2();
            const std::uint16_t type = action.nKeyType();
            // A keyboard action's first value is taken as the key code and its second as the
            // extended flag. Only the first is replaced by the usage; the second is still sent
            // unchanged.
            if (type == MacroActionType::kKeyboardKey)
                first = keyUsage(first, second, [&] { return QStringLiteral("macro %1 action %2").arg(number).arg(j + 1); }, notes);
            // A rejected action stays zero but still counts toward the block length.
            if (!MacroActionToDeviceCode(type, action.nKeyState(), first, second, out.entry(k, j)))
                notes.note(QStringLiteral("macro %1 action %2: type %3 state %4 cannot be sent; left blank")
                               .arg(number)
                               .arg(j + 1)
                               .arg(type)
                               .arg(action.nKeyState()));
        }
        // The loop entry goes right after the kept actions, at index extent.actions, with the
        // 16-bit loop count low byte first.
        if (extent.loop) {
            const std::uint16_t loops = macro->nLoopCount();
            MacroActionToDeviceCode(MacroActionType::kLoop, 0, static_cast<std::uint8_t>(loops & 0xFF),
                                    static_cast<std::uint8_t>(loops >> 8), out.entry(k, extent.actions));
        }
        // The length comes from the same extentOf result the button map uses, so the map and the
        // block agree.
        out.setLength(k, extent.blockLength());
    }
    return notes;
}

// --- CPI ------------------------------------------------------------------------------

std::uint32_t MaxCardinal(std::uint32_t a, std::uint32_t b) { return a > b ? a : b; }

// Distances are computed in 64 bits, so differences near the int32 limits cannot overflow. On a
// tie, `a` is kept.
std::int32_t NearestOf(std::int32_t a, std::int32_t b, std::int32_t target) {
    const std::int64_t da = std::llabs(static_cast<std::int64_t>(target) - a);
    const std::int64_t db = std::llabs(static_cast<std::int64_t>(target) - b);
    return da > db ? b : a;
}

// Values at or beyond the ends clamp to step 0 or step 7. Otherwise the bracketing pair of steps
// is found and the nearer one wins, ties going down. 1450 lies 250 from both 1200 and 1700, so it
// gives step 2. 1500 is nearer 1700, so it gives step 3.
int CpiValueToStep(std::uint32_t value) {
    const auto& t = kSensorCpiSteps;
    if (value <= t.front()) return 0;
    if (value >= t.back()) return static_cast<int>(t.size()) - 1;
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] <= value && value < t[i + 1]) {
            const auto nearest = NearestOf(static_cast<std::int32_t>(t[i]), static_cast<std::int32_t>(t[i + 1]),
                                           static_cast<std::int32_t>(value));
            return static_cast<int>(nearest == static_cast<std::int32_t>(t[i]) ? i : i + 1);
        }
    }
    return static_cast<int>(t.size()) - 1;  // not reached: the steps rise
}

// The step index is always 0..7, so the table lookup stays in range.
std::uint32_t SnapCpiValue(std::uint32_t value) { return kSensorCpiSteps[static_cast<std::size_t>(CpiValueToStep(value))]; }

int GetCpiStepOfMax(std::uint32_t x, std::uint32_t y) {
    // An axis set to 0 makes the whole level step 0.
    if (x == 0 || y == 0) return 0;
    return CpiValueToStep(MaxCardinal(x, y));
}

// Byte 0 holds the level count, byte 1 the current level, and each level then takes three bytes.
RecordRepairs EncodeCpiTable(ProfileRo profile, DeviceCpiTable& table) {
    RecordRepairs notes;
    const auto config = profile.configInfo();
    table.fill(0);

    const std::uint16_t levels = config.cpiLevel();
    if (levels > kCpiLevelMax) notes.note(QStringLiteral("CPI level count %1 sent as %2").arg(levels).arg(kCpiLevelMax));
    // Level counts above kCpiLevelMax are noted and saturate.
    table[0] = static_cast<std::uint8_t>(std::min<std::uint16_t>(levels, kCpiLevelMax));

    const std::int32_t current = config.currentCPIIndex();
    const std::int32_t fixed = std::clamp<std::int32_t>(current, 0, static_cast<std::int32_t>(kCurrentCpiIndexMax));
    if (fixed != current) notes.note(QStringLiteral("current CPI level %1 sent as %2").arg(current).arg(fixed));
    table[1] = static_cast<std::uint8_t>(fixed);

    // Level k fills bytes 2+3k..4+3k; level 9 ends at byte 31, the last byte of the table.
    for (std::size_t k = 0; k < kCpiLevelsUsed; ++k) {
        const auto level = config.cpiState(k);
        table[2 + 3 * k] = static_cast<std::uint8_t>(level.enabled() & 0xFF);
        // X and Y both get one step, taken from the larger axis. A disabled level gets 0, an
        // enabled one its step + 1. Example: x = 800, y = 1600 snaps 1600 to 1700 (step 3), so
        // both bytes are 4.
        const std::uint8_t step = level.enabled() == 0 ? 0 : static_cast<std::uint8_t>(GetCpiStepOfMax(level.x(), level.y()) + 1);
        table[3 + 3 * k] = step;
        table[4 + 3 * k] = step;
    }
    return notes;
}

void CalcCpiRates(CpiUnitView<std::uint8_t> unit) {
    const auto rate = [](std::uint32_t chosen, std::uint32_t hardware) {
        // Computed in 64 bits, so chosen × 100 cannot overflow. 1700 chosen on 3400 hardware gives
        // 50.
        const std::uint64_t percent = static_cast<std::uint64_t>(chosen) * 100u / hardware;
        return static_cast<std::int16_t>(std::min<std::uint64_t>(percent, std::numeric_limits<std::int16_t>::max()));
    };
    for (std::size_t k = 0; k < kCpiUnitLevels; ++k) {
        const auto hw = unit.hwCpi(k);
        const auto st = unit.stCpi(k);
        const auto xy = unit.xyCpiRate(k);
        // A zero hardware value on either axis zeroes both rates; it would otherwise divide by
        // zero.
        if (hw.x() != 0 && hw.y() != 0) {
            xy.setX(rate(st.x(), hw.x()));
            xy.setY(rate(st.y(), hw.y()));
        } else {
            xy.setX(0);
            xy.setY(0);
        }
    }
}

// --- light and report rate ------------------------------------------------------------

void LedColorToDeviceOrder(std::uint8_t red, std::uint8_t green, std::uint8_t blue, LedConfigView<const std::uint8_t> led,
                           DeviceLedRecord& out) {
    // The device expects green, blue, red, followed by the brightness and the two breath bytes.
    out[0] = green;
    out[1] = blue;
    out[2] = red;
    out[3] = led.brightLevel();
    out[4] = led.breathSpeed();
    out[5] = led.breathSecond();
}

DeviceLedRecord EncodeLedRecord(LedConfigView<const std::uint8_t> led) {
    DeviceLedRecord out{};
    // Each colour is inverted as 255 minus the value, so full red (255) is sent as 0.
    LedColorToDeviceOrder(static_cast<std::uint8_t>(255 - led.r()), static_cast<std::uint8_t>(255 - led.g()),
                          static_cast<std::uint8_t>(255 - led.b()), led, out);
    return out;
}

std::uint8_t ReportRateToDeviceCode(std::uint16_t rateHz) {
    switch (rateHz) {
    case 250: return 4;
    case 500: return 2;
    case 1000: return 1;
    // The fallback code also covers 125 Hz itself.
    default: return 8;  // 125 Hz, and every rate the mouse does not know
    }
}

std::uint8_t ReportRateToDeviceCode(ProfileRo profile) { return ReportRateToDeviceCode(profile.configInfo().reportRate()); }

bool SwapButtonFunctions(MouseProfileInfoView<std::uint8_t> profile, int a, int b) {
    const int last = static_cast<int>(kProfileButtons) - 1;
    // Either index out of range returns false before anything is written.
    if (a < 0 || b < 0 || a > last || b > last) return false;
    const auto config = profile.configInfo();
    const auto ra = config.buttonFuncInfo(static_cast<std::size_t>(a));
    const auto rb = config.buttonFuncInfo(static_cast<std::size_t>(b));
    // Exchanges the two records byte for byte inside the profile's own storage.
    std::swap_ranges(ra.bytes().begin(), ra.bytes().end(), rb.bytes().begin());
    return true;
}

void ToDeviceView(MouseProfileInfoView<std::uint8_t> profile) {
    // The order matters: records 3 and 4 are swapped first. The count is then set to eight, and
    // record 7 gets the eighth-button kind and type. Only those two fields of record 7 change; its
    // parameter bytes remain.
    SwapButtonFunctions(profile, 3, 4);
    const auto config = profile.configInfo();
    config.setButtonCount(static_cast<std::int32_t>(kDeviceButtonCount));
    const auto eighth = config.buttonFuncInfo(kDeviceButtonCount - 1);
    eighth.setKind(ButtonKind::kSensitivity);
    eighth.setFunctionType(FunctionType::kEighthButton);
}

// --- key tables ---------------------------------------------------------------------------

std::optional<std::uint8_t> KeyboardUsageByte(int vkCode, int extended) {
    // A usage of 0, meaning no usage, passes through as 0. The consumer-page exclusion applies
    // only to keys that do have a usage.
    const unsigned usage = VKCodeToHIDCode(vkCode, extended);
    // The browser, volume, media and launch keys (166..183) carry usages of
    // the consumer page; a keyboard field would read them as other keys.
    const bool consumerPage = vkCode >= 166 && vkCode <= 183 && usage != 0;
    if (usage > 255 || consumerPage) return std::nullopt;
    return static_cast<std::uint8_t>(usage);
}

namespace {

using ComboTable = std::array<TCOMBOKEYINFO, kKeyTableEntries>;
using MediaTable = std::array<THID_CODE_INFO, kKeyTableEntries>;

// Builds an entry with the modifier and the first key set; every other field keeps the record's
// default value.
TCOMBOKEYINFO combo(std::uint16_t modifier, std::uint16_t key) {
    TCOMBOKEYINFO c;
    c.view().setNModifier(modifier);
    c.view().setNKeyValue1(key);
    return c;
}

struct HotKeyTables {
    ComboTable edit{};
    ComboTable windows{};
};

// The edit and Windows tables are built together on first use.
const HotKeyTables& hotKeyTables() {
    // Built once, on first call, by the lambda. Entries after the listed ones remain
    // value-initialised, and so zero.
    static const HotKeyTables tables = [] {
        HotKeyTables t;
        const std::uint16_t editKeys[] = {88, 67, 86, 65, 70, 78, 80, 83};  // X C V A F N P S
        for (std::size_t i = 0; i < std::size(editKeys); ++i) t.edit[i] = combo(ComboModifier::kCtrl, editKeys[i]);
        t.windows[0] = combo(ComboModifier::kAlt, 9);    // Alt+Tab
        t.windows[1] = combo(ComboModifier::kAlt, 115);  // Alt+F4
        t.windows[2] = combo(ComboModifier::kWin, 69);   // Win+E
        t.windows[3] = combo(ComboModifier::kWin, 82);   // Win+R
        t.windows[4] = combo(ComboModifier::kWin, 68);   // Win+D
        t.windows[5] = combo(ComboModifier::kWin, 76);   // Win+L
        return t;
    }();
    return tables;
}

// Each listed key's first value is its usage looked up with the extended flag set; entries past
// the eighth stay zero.
const MediaTable& mediaTable() {
    static const MediaTable table = [] {
        MediaTable t{};
        // Play/pause, stop, previous, next, volume up, volume down, mute,
        // launch media select.
        const int keys[] = {179, 178, 177, 176, 175, 174, 173, 181};
        // The consumer-page usages of the extended keys; a key without a
        // usage gives 0, never a 16-bit "none" value.
        const auto usageOf = [](int vk, int extended) {
            const unsigned usage = VKCodeToHIDCode(vk, extended);
            return static_cast<std::uint16_t>(usage > 0xFFFE ? 0 : usage);
        };
        for (std::size_t i = 0; i < std::size(keys); ++i) {
            t[i].view().setNKeyValue1(usageOf(keys[i], 1));
            t[i].view().setNKeyValue2(usageOf(0, 0));
        }
        return t;
    }();
    return table;
}

template <class Table, class Record>
bool copyEntry(const Table& table, int index, Record& out) {
    // An index outside 0..kKeyTableEntries-1 returns false with `out` untouched; otherwise the
    // whole record is copied.
    if (index < 0 || index >= kKeyTableEntries) return false;
    out = table[static_cast<std::size_t>(index)];
    return true;
}

}  // namespace

bool GetMediaHidCodeInfo(int index, THID_CODE_INFO& out) { return copyEntry(mediaTable(), index, out); }
bool GetEditHotKeyInfo(int index, TCOMBOKEYINFO& out) { return copyEntry(hotKeyTables().edit, index, out); }
bool GetWindowsHotKeyInfo(int index, TCOMBOKEYINFO& out) { return copyEntry(hotKeyTables().windows, index, out); }

// --- config.ini ------------------------------------------------------------------------------

void LoadOtherConfig(TOtherConfig& config, const QString& iniPath) {
    const IniFile ini(iniPath);
    // NoLogo is read from [OtherConfig], defaulting to 0.
    config.nologo = ini.ReadInteger(QStringLiteral("OtherConfig"), QStringLiteral("NoLogo"), 0);
    // helpFile is cleared first, so it ends holding only this file's entries, in section order.
    // Keys with empty values are skipped.
    config.helpFile.clear();
    for (const QString& name : ini.ReadSection(QStringLiteral("HelpFiles"))) {
        const QString value = ini.ReadString(QStringLiteral("HelpFiles"), name, QString());
        if (!value.isEmpty()) config.helpFile.append(name + u'=' + value);
    }
}

void LoadOtherConfig(TOtherConfig& config) {
    // The file is config.ini in the folder of the running program.
    LoadOtherConfig(config, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("config.ini")));
}

}  // namespace px
