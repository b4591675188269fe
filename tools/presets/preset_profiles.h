#pragma once
// The three preset profiles shipped beside Tuner (its PRESET menu copies one
// into the current profile). Each is the default game profile with the
// settings that suit its kind of game:
//   1 short game (fast shooters): 1000 Hz, high levels, a three-shot fire
//     key on the fourth button, red light breathing fast;
//   2 real-time strategy: 500 Hz, middle levels, Ctrl+A (select all) and
//     the space bar on the fourth and fifth buttons, green light breathing
//     at the middle speed;
//   3 role playing: 250 Hz, low levels, the inventory and map keys (I, M)
//     on the fourth and fifth buttons, slowly breathing magenta light.
// Every button record is one the button menus could have written, so the
// main window shows the presets' buttons under their own captions.

#include "core/records/profile_records.h"

#include <QString>

namespace px::presets {

inline constexpr int kPresetCount = 3;

// "PresetProfile<number>.pfd", number 1..3.
QString presetFileName(int number);

// Preset `number` (1..3) over `profile` (a zero-filled record gives exactly
// the shipped file). False, and nothing written, for any other number.
bool writePresetProfile(int number, MouseProfileInfoView<std::uint8_t> profile);

}  // namespace px::presets
