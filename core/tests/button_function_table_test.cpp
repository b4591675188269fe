/*
 * Checks the button-function table against expected rows, and checks that the two lookups between
 * function ids and menu item ids invert each other, including for ids outside the table.
 */
#include "core/records/button_function_table.h"

#include "core/records/profile_records.h"

#include <gtest/gtest.h>

using namespace px;

TEST(ButtonFunctionTable, RowsAndMenuIds) {
    // Expected triples: the function id, its function type, and the menu item id its row carries.
    const struct {
        std::int32_t functionId, functionType, itemId;
    } rows[] = {
        {0, FunctionType::kLeftClick, 1},       {1, FunctionType::kRightClick, 2},
        {2, FunctionType::kMiddleClick, 3},     {3, FunctionType::kForward, 4},
        {4, FunctionType::kBack, 5},            {5, FunctionType::kSingleKey, 6},
        {6, FunctionType::kKeyCombination, 7},  {7, FunctionType::kKeyCombination, 801},
        {14, FunctionType::kKeyCombination, 808}, {15, FunctionType::kKeyCombination, 901},
        {20, FunctionType::kKeyCombination, 906}, {21, FunctionType::kHidCode, 1001},
        {27, FunctionType::kHidCode, 1007},     {28, FunctionType::kMacro, 11},
        {29, FunctionType::kSensitivitySwitch, 12}, {30, FunctionType::kSensitivityUp, 13},
        {31, FunctionType::kSensitivityDown, 14}, {32, FunctionType::kFireKey, 15},
        {33, FunctionType::kHidCode, 16},
    };
    // For each listed id the row must exist, and both lookups must agree with it in both
    // directions.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.functionId);
        const auto row = ButtonFunctionRowOf(r.functionId);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->functionType, r.functionType);
        EXPECT_EQ(row->itemId, r.itemId);
        EXPECT_EQ(MenuIdOfFunctionIndex(r.functionId), r.itemId);
        EXPECT_EQ(FunctionIndexOfMenuId(r.itemId), r.functionId);
    }
    // Every item id names one row, so the two lookups invert each other.
    for (std::size_t id = 0; id < kButtonFunctionRows; ++id)
        EXPECT_EQ(FunctionIndexOfMenuId(ButtonFunctionTable[id].itemId), static_cast<std::int32_t>(id));
}

TEST(ButtonFunctionTable, IdsOutsideTheTable) {
    // Ids below zero, 34 (one past the highest listed, 33) and far beyond, including one above 32
    // bits, have no row and give menu id -1.
    for (const std::int64_t id : {-1LL, 34LL, 65535LL, 1LL << 40}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(ButtonFunctionRowOf(id));
        EXPECT_EQ(MenuIdOfFunctionIndex(id), -1);
    }
    // Items without a row of their own (the macro items) map to themselves.
    EXPECT_EQ(FunctionIndexOfMenuId(1102), 1102);
    // Item id 0, which no listed row carries, also comes back as itself.
    EXPECT_EQ(FunctionIndexOfMenuId(0), 0);
}
