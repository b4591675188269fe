/*
 * Lookups over ButtonFunctionTable in both directions: a bounds check for function ids, a
 * first-match scan of the rows for menu items.
 */
#include "core/records/button_function_table.h"

namespace px {

std::optional<ButtonFunctionRow> ButtonFunctionRowOf(std::int64_t functionId) {
    if (functionId < 0 || functionId >= static_cast<std::int64_t>(kButtonFunctionRows)) return std::nullopt;
    return ButtonFunctionTable[static_cast<std::size_t>(functionId)];
}

std::int32_t FunctionIndexOfMenuId(std::int32_t itemId) {
    for (std::size_t row = 0; row < kButtonFunctionRows; ++row)
        if (ButtonFunctionTable[row].itemId == itemId) return static_cast<std::int32_t>(row);
    // With no matching row the item id comes back unchanged: item 17 gives 17, while item 1001
    // gives row 21.
    return itemId;
}

std::int32_t MenuIdOfFunctionIndex(std::int64_t functionId) {
    const auto row = ButtonFunctionRowOf(functionId);
    return row ? row->itemId : -1;
}

}  // namespace px
