#pragma once
// What the macro manager makes of a keyboard recording and of a macro's
// actions, apart from its window: the recorded entries of the hook component
// turned into macro actions with their delays, and the rows that show a
// macro's actions.

#include "core/services/key_trap.h"
#include "core/records/macro_records.h"

#include <QString>

#include <vector>

namespace px {

// The option buttons of the manager that a recording reads.
struct MacroRecordingOptions {
    bool autoDelay = true;     // "Record delays between action"
    bool customDelay = false;  // "Insert default delay"
    int customDelayMs = 10;    // its value
    bool loop = false;         // the loop button
    int loopValue = 0;         // the loop count box
};

// A recording holds at most this many actions.
inline constexpr int kMaxRecordedActions = 127;
// Delays are never shorter than this.
inline constexpr int kMinimumDelayMs = 10;
inline constexpr int kMaximumDelayMs = 65535;

// The current macro `current` with the recorded entries as its actions
// (from slot 0, at most 127), its automatic-delay flag and its loop count
// taken from the options. Delay entries become delay actions only with
// automatic delays (the fixed value when the custom delay is on, never below
// 10 ms); a key entry equal to the last key produced is a repeat and is
// dropped.
TMACROKEYINFO ConvertRecording(const TMACROKEYINFO& current, const TMacroKeyList& entries,
                               const MacroRecordingOptions& options);

// How a row of the action list looks.
enum class MacroRowKind { Delay, KeyDown, KeyUp, Mouse };

struct MacroActionRow {
    int action = 0;  // the position of the action the row shows
    MacroRowKind kind = MacroRowKind::Delay;
    QString text;
};

// The rows of a macro's actions: delays (only when the macro records its
// delays), key presses and releases, mouse buttons; other actions get no row.
// Texts are shown as they come (key names already translated).
std::vector<MacroActionRow> MacroActionRows(MacroKeyInfoView<const std::uint8_t> macro);

// The row that shows action `action`: the first row of that action or of a
// later one, else the last row; -1 without rows.
int rowOfAction(const std::vector<MacroActionRow>& rows, int action);

}  // namespace px
