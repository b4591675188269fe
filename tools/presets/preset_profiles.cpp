#include "tools/presets/preset_profiles.h"

#include "core/records/button_function_table.h"
#include "core/store/default_profiles.h"
#include "core/device/device_encoders.h"

#include <array>

namespace px::presets {

namespace {

using Config = MouseConfigInfoView<std::uint8_t>;

struct Light {
    std::uint8_t r, g, b, brightLevel, breathSpeed;
};

struct Preset {
    std::uint16_t reportRate;
    std::array<std::uint16_t, 4> cpiLevels;  // sensor steps, so the hardware table holds the same values
    Light light;
};

// Each light is one of the six colours of the Advanced page, and each
// breathing speed one its bar shows (1 "Low" to 3 "High"), so that the page
// shows what the mouse does.
constexpr std::array<Preset, kPresetCount> kPresets = {{
    {1000, {800, 1700, 2500, 3400}, {255, 0, 0, 3, 3}},
    {500, {1200, 1700, 2100, 2500}, {0, 255, 0, 2, 2}},
    {250, {400, 800, 1200, 1700}, {255, 0, 255, 2, 1}},
}};

// Virtual-key codes of the keys the presets assign.
constexpr std::uint16_t kVkSpace = 0x20;
constexpr std::uint16_t kVkI = 0x49;
constexpr std::uint16_t kVkM = 0x4D;

// The header of a record as the button menus write it for a row of the
// assignment table.
void setFunction(ButtonFuncInfoView<std::uint8_t> button, std::uint16_t functionId, std::uint8_t kind) {
    const ButtonFunctionRow& row = ButtonFunctionTable[functionId];
    button.setFunctionId(functionId);
    button.setKind(kind);
    button.setFunctionType(row.functionType);
    button.setItemId(row.itemId);
}

void setSingleKey(ButtonFuncInfoView<std::uint8_t> button, std::uint16_t vk) {
    setFunction(button, ButtonFunction::kSingleKey, ButtonKind::kSingleKey);
    button.singleKey().setNKeyValue1(vk);
    button.singleKey().setNKey1Extended(0);
}

void setFireKey(ButtonFuncInfoView<std::uint8_t> button, std::uint16_t shots, std::uint16_t delayTens) {
    setFunction(button, ButtonFunction::kFireKey, ButtonKind::kFireKey);
    button.fireKey().setNLoopCount(shots);
    button.fireKey().setDelyValue(delayTens);
}

void setEditHotKey(ButtonFuncInfoView<std::uint8_t> button, int entry) {
    setFunction(button, static_cast<std::uint16_t>(ButtonFunction::kFirstBasic + entry), ButtonKind::kKeyCombination);
    TCOMBOKEYINFO combo;
    GetEditHotKeyInfo(entry, combo);
    button.comboKey().assign(combo.bytes());
}

void setCpiLevels(Config config, const std::array<std::uint16_t, 4>& levels) {
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const auto hardware = static_cast<std::uint16_t>(SnapCpiValue(levels[k]));
        for (const auto& [level, value] : {std::pair{config.cpiState(k), levels[k]}, std::pair{config.hwCPIState(k), hardware}}) {
            level.setX(value);
            level.setY(value);
            level.setEnabled(1);
        }
    }
    config.setCPILevel(static_cast<std::uint16_t>(levels.size()));
    config.setCurrentCPIIndex(1);
}

}  // namespace

QString presetFileName(int number) { return QStringLiteral("PresetProfile%1.pfd").arg(number); }

bool writePresetProfile(int number, MouseProfileInfoView<std::uint8_t> profile) {
    if (number < 1 || number > kPresetCount) return false;
    const Preset& preset = kPresets[static_cast<std::size_t>(number - 1)];
    defaults::writeDefaultGameProfile(profile);
    const Config config = profile.configInfo();
    config.setReportRate(preset.reportRate);
    setCpiLevels(config, preset.cpiLevels);
    const auto led = config.ledConfig();
    led.setR(preset.light.r);
    led.setG(preset.light.g);
    led.setB(preset.light.b);
    led.setBrightLevel(preset.light.brightLevel);
    led.setBreathSpeed(preset.light.breathSpeed);

    // Buttons 4 and 5 (records 3 and 4).
    switch (number) {
        case 1:
            setFireKey(config.buttonFuncInfo(3), 3, 5);
            break;
        case 2:
            setEditHotKey(config.buttonFuncInfo(3), 3);  // Ctrl+A
            setSingleKey(config.buttonFuncInfo(4), kVkSpace);
            break;
        case 3:
            setSingleKey(config.buttonFuncInfo(3), kVkI);
            setSingleKey(config.buttonFuncInfo(4), kVkM);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace px::presets
