/*
 * Builds macro actions, macros and macro lists as raw records for tests, and reads them back into
 * vectors. action writes type, state and two byte values, and keyDown, keyUp and delayOf are fixed
 * forms of it. macroOf and listOf copy each record byte by byte into the numbered slots and set
 * the count, while actionsOf and namesOf read back only the counted slots.
 */
#pragma once
// Small builders for macro actions, macros and macro lists shared by the
// macro model's and the macro manager's tests.

#include "core/records/macro_records.h"
#include "tuner/macro/macro_class.h"

#include <QString>

#include <initializer_list>
#include <vector>

namespace px::testing {

inline TMACROKEY action(std::uint16_t type, std::uint16_t state, std::uint8_t low, std::uint8_t high = 0) {
    TMACROKEY a;
    a.view().setNKeyType(type);
    a.view().setNKeyState(state);
    a.view().setValue1(low);
    a.view().setValue2(high);
    return a;
}
inline TMACROKEY keyDown(std::uint8_t vk, std::uint8_t extended = 0) { return action(MacroActionType::kKeyboardKey, 1, vk, extended); }
inline TMACROKEY keyUp(std::uint8_t vk, std::uint8_t extended = 0) { return action(MacroActionType::kKeyboardKey, 0, vk, extended); }
// The milliseconds are split into a low and a high byte. For example, 12000 is 0x2EE0, stored as
// low 0xE0 and high 0x2E.
inline TMACROKEY delayOf(std::uint16_t ms) {
    return action(MacroActionType::kDelay, 0, static_cast<std::uint8_t>(ms & 0xFF), static_cast<std::uint8_t>(ms >> 8));
}

// Only the first actions.size() slots are written. Later slots keep the default record contents,
// and the name goes through setMacroName.
inline TMACROKEYINFO macroOf(const QString& name, const std::vector<TMACROKEY>& actions = {}) {
    TMACROKEYINFO m;
    setMacroName(m.view(), name);
    m.view().setMacroListCount(static_cast<std::int32_t>(actions.size()));
    for (std::size_t i = 0; i < actions.size(); ++i) m.view().macroList(i).assign(actions[i].bytes());
    return m;
}

// Each copied macro gets its list position as nMacroIndex, replacing whatever index the source
// record carried.
inline TMACROKEYINFOLIST listOf(const std::vector<TMACROKEYINFO>& macros) {
    TMACROKEYINFOLIST l;
    l.view().setNMacroInfoCount(static_cast<std::uint16_t>(macros.size()));
    for (std::size_t i = 0; i < macros.size(); ++i) {
        l.view().macroInfos(i).assign(macros[i].bytes());
        l.view().macroInfos(i).setNMacroIndex(static_cast<std::uint16_t>(i));
    }
    return l;
}

// The loop runs to macroListCount, so a count of zero or less yields an empty vector.
inline std::vector<TMACROKEY> actionsOf(MacroKeyInfoView<const std::uint8_t> m) {
    std::vector<TMACROKEY> out;
    for (int i = 0; i < m.macroListCount(); ++i) out.push_back(TMACROKEY::fromBytes(m.macroList(static_cast<std::size_t>(i)).bytes()));
    return out;
}

inline QStringList namesOf(const TkoMacroClass& macros) {
    QStringList names;
    for (int i = 0; i < macros.MacroListCount(); ++i) names << macros.macroAt(i)->view().szMacroName();
    return names;
}

}  // namespace px::testing
