/*
 * Turns a recording of hook entries into a macro's actions, and turns a macro's actions into the
 * rows of the action list. ConvertRecording copies the current macro and overwrites its actions
 * from slot 0, so slots past the new count keep their old bytes. MacroActionRows skips some
 * actions, so row and action positions differ, and rowOfAction maps an action back to the row that
 * shows it.
 */
#include "tuner/macro/macro_recording.h"

#include "core/services/key_code.h"
#include "core/services/ko_language.h"
#include "tuner/macro/macro_class.h"

#include <algorithm>

namespace px {

TMACROKEYINFO ConvertRecording(const TMACROKEYINFO& current, const TMacroKeyList& entries,
                               const MacroRecordingOptions& options) {
    TMACROKEYINFO r = current;
    const auto v = r.view();
    // Looping counts only when it is on and positive: loopValue 70000 becomes 65535, while looping
    // off or loopValue 0 gives 0.
    v.setNLoopCount(static_cast<std::uint16_t>(options.loop && options.loopValue > 0 ? std::min(options.loopValue, 0xFFFF) : 0));

    int produced = 0;
    int lastKey = -1;
    for (const TMACROKEYHOOK& e : entries) {
        if (produced >= kMaxRecordedActions) break;
        if (e.nKeyType == kMacroEntryDelay) {
            if (!options.autoDelay) continue;
            int delay = options.customDelay ? options.customDelayMs : e.nKeyValue;
            delay = std::clamp(delay, kMinimumDelayMs, kMaximumDelayMs);
            const auto a = v.macroList(static_cast<std::size_t>(produced++));
            a.setNKeyType(MacroActionType::kDelay);
            a.setNKeyState(e.nKeyState);
            a.setDelay(static_cast<std::uint16_t>(delay));
        } else if (e.nKeyType == kMacroEntryKey) {
            // The state enters the key, so a press and its release differ: value 30, state 1,
            // extended 0 gives 286, and the release (state 0) gives 30. Delay entries never reset
            // lastKey, so a key repeated across a delay is still dropped.
            const int key = (e.nKeyState + e.nKeyValueExtended) * 256 + e.nKeyValue;
            if (key == lastKey) continue;  // a repeat of the same key
            const auto a = v.macroList(static_cast<std::size_t>(produced++));
            a.setNKeyType(MacroActionType::kKeyboardKey);
            a.setNKeyState(e.nKeyState);
            a.setValue1(static_cast<std::uint8_t>(e.nKeyValue));
            a.setValue2(static_cast<std::uint8_t>(e.nKeyValueExtended));
            lastKey = key;
        }
    }
    // Slots from produced on keep whatever the current macro held there.
    v.setMacroListCount(produced);
    v.setNAutoAddDelay(options.autoDelay ? 1 : 0);
    return r;
}

std::vector<MacroActionRow> MacroActionRows(MacroKeyInfoView<const std::uint8_t> macro) {
    std::vector<MacroActionRow> rows;
    const int n = std::clamp<int>(macro.macroListCount(), 0, static_cast<int>(kMacroMaxActions));
    const bool showDelays = macro.nAutoAddDelay() == 1;
    for (int i = 0; i < n; ++i) {
        const auto a = macro.macroList(static_cast<std::size_t>(i));
        const std::uint16_t type = a.nKeyType();
        const std::uint16_t state = a.nKeyState();
        const QString name = QLatin1Char(' ') + TranslateText(GetKeyDescription(a.value1(), a.value2()));
        if (type == MacroActionType::kDelay) {
            if (showDelays) rows.push_back({i, MacroRowKind::Delay, QString::number(actionValue(a))});
        } else if (type == MacroActionType::kKeyboardKey && (state == 0 || state == 1)) {
            rows.push_back({i, state == 1 ? MacroRowKind::KeyDown : MacroRowKind::KeyUp, name});
        } else if (type == MacroActionType::kMouseButton && (state == 0 || state == 1)) {
            rows.push_back({i, MacroRowKind::Mouse, name});
        }
    }
    return rows;
}

int rowOfAction(const std::vector<MacroActionRow>& rows, int action) {
    if (rows.empty()) return -1;
    // Rows are in action order, so the first row at or after the action is the nearest shown one:
    // with rows for actions 0, 2 and 5, action 3 gives row 2 and action 9 gives the last row.
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].action >= action) return static_cast<int>(r);
    return static_cast<int>(rows.size()) - 1;
}

}  // namespace px
