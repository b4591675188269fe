// Encoding one full profile for one onboard mode: the button map, the five
// macro blocks, the CPI table and the light record, as Apply does twice.
#include "core/device/device_encoders.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace px;

// Fifteen buttons of every parameterised kind, five looping macros of 127
// key actions each (the largest blocks the mouse holds) and ten CPI levels.
std::unique_ptr<TMOUSEPROFILEINFO> fullProfile() {
    auto p = std::make_unique<TMOUSEPROFILEINFO>();
    const auto c = p->view().configInfo();
    // c and the views taken from it lie over the bytes of *p itself (const only as handles), so
    // every setter below writes straight into the profile and nothing has to be copied back.
    c.setButtonCount(15);
    const auto list = p->view().macroKeyInfoList();
    list.setNMacroInfoCount(5);
    // Macros take indexes 0 to 4, the same numbers that buttons 0 to 4 name further down.
    for (std::uint16_t m = 0; m < 5; ++m) {
        const auto macro = list.macroInfos(m);
        macro.setNMacroIndex(m);
        macro.setMacroListCount(127);
        macro.setNLoopCount(3);
        // Actions repeat in threes: j % 3 of 0 is a keyboard key with state 1, 1 a keyboard key
        // with state 0, 2 a delay; Value1 cycles 65 to 90, so j = 26 gives 65 again.
        for (std::size_t j = 0; j < 127; ++j) {
            const auto a = macro.macroList(j);
            a.setNKeyType(j % 3 == 2 ? MacroActionType::kDelay : MacroActionType::kKeyboardKey);
            a.setNKeyState(j % 3 == 0 ? 1 : 0);
            a.setValue1(static_cast<std::uint8_t>(65 + j % 26));
        }
    }
    // Buttons below 5 name macro i, 5 to 9 are Ctrl with key 65 + i (i = 7 gives 72), the rest
    // single keys 112 + i (i = 10 gives 122).
    for (std::size_t i = 0; i < kProfileButtons; ++i) {
        const auto b = c.buttonFuncInfo(i);
        if (i < 5) {
            b.setKind(ButtonKind::kMacro);
            b.setFunctionType(FunctionType::kMacro);
            b.macro().setNMacroIndex(static_cast<std::uint16_t>(i));
        } else if (i < 10) {
            b.setKind(ButtonKind::kKeyCombination);
            b.setFunctionType(FunctionType::kKeyCombination);
            b.comboKey().setNModifier(ComboModifier::kCtrl);
            b.comboKey().setNKeyValue1(static_cast<std::uint16_t>(65 + i));
        } else {
            b.setKind(ButtonKind::kSingleKey);
            b.setFunctionType(FunctionType::kSingleKey);
            b.singleKey().setNKeyValue1(static_cast<std::uint16_t>(112 + i));
        }
    }
    c.setCPILevel(10);
    c.setCurrentCPIIndex(2);
    // X and Y rise by 300 per level: k = 0 gives 400, k = 2 gives 1000.
    for (std::size_t k = 0; k < kCpiLevelsUsed; ++k) {
        c.cpiState(k).setX(static_cast<std::uint16_t>(400 + 300 * k));
        c.cpiState(k).setY(static_cast<std::uint16_t>(400 + 300 * k));
        c.cpiState(k).setEnabled(1);
    }
    c.ledConfig().setB(255);
    c.ledConfig().setBrightLevel(1);
    return p;
}

void BM_EncodeFullProfile(benchmark::State& state) {
    const auto profile = fullProfile();
    // The outputs are made once, outside the loop, so each iteration times only the four encoders.
    DeviceButtonMap map;
    auto blocks = std::make_unique<TDEVICEMACROBLOCKS>();
    DeviceCpiTable table;
    for (auto _ : state) {
        EncodeButtonMap(*profile, map);
        EncodeMacroBlocks(*profile, *blocks);
        EncodeCpiTable(*profile, table);
        DeviceLedRecord led = EncodeLedRecord(profile->view().configInfo().ledConfig());
        benchmark::DoNotOptimize(map);
        benchmark::DoNotOptimize(blocks->raw);
        benchmark::DoNotOptimize(table);
        benchmark::DoNotOptimize(led);
    }
}
BENCHMARK(BM_EncodeFullProfile);

}  // namespace
