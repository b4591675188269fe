/*
 * Builds a normal and an extended table of keyboard rows, indexed by virtual-key code, and answers
 * lookups by code and flag: HID usage, description, and two conversions of modifier flag bits.
 * Each table is first filled with a placeholder row at every index, then the constant rows are
 * written over their own indices. SelectKeyboardInfoRow is the one path the lookups use to choose
 * a row: it maps the saved 224/225 spelling of the flag to 0/1, rejects codes outside the table,
 * and picks the normal or the extended table. Both tables live in one function-local static, so
 * returned references and pointers stay valid for the rest of the program.
 */
#include "core/services/key_code.h"

namespace px {
namespace {

// A row as written in the source; the tables are built from these once.
struct ConstantKeyRow {
    // Also the index the row is written to in its table, so it must lie inside the table;
    // overlay() reaches it through at().
    int vkCode;
    // Latin-1 text, converted with QString::fromLatin1 when the table is built.
    const char* vkName;
    // Copied into the row unchanged; placeholder rows get 0.
    int scanCode;
    // Copied as written; SelectKeyboardInfoRow compares a normal row's value with kKeyExtended to
    // decide whether that row already answers extended lookups.
    int extended;
    // -1 when the key has no usage; VKCodeToHIDCode turns that into 0.
    int hidCode;
    // UTF-16 literal, converted with QString::fromUtf16 when the table is built.
    const char16_t* description;
};

// Every key of the normal table. The browser, volume, media and launch rows
// carry usages of the consumer-control page, the others usages of the
// keyboard page; the page is not recorded, so 173 (mute) and 164 (left Alt)
// both carry 226. Each row lands at the index of its own code, so the order
// here only matters for readability.
// clang-format off
// {VKCode, VKName, ScanCode, Extended, HIDCode, KeyDescription}
constexpr ConstantKeyRow kNormalRows[] = {
    {0, "VK_NULL", 0, 224, -1, u""},
    {1, "VK_LBUTTON", 0, 224, -1, u"Mouse Left Click"},
    {2, "VK_RBUTTON", 0, 224, -1, u"Mouse Right Click"},
    {3, "VK_CANCEL", 0, 224, -1, u"Control Break"},
    {4, "VK_MBUTTON", 0, 224, -1, u"Mouse Middle Click"},
    {5, "VK_UNDEFINED_05", 0, 224, -1, u"Undefined"},
    {6, "VK_UNDEFINED_06", 0, 224, -1, u"Undefined"},
    {7, "VK_UNDEFINED_07", 0, 224, -1, u"Undefined"},
    {8, "VK_BACK", 0, 224, 42, u"BACKSPACE"},
    {9, "VK_TAB", 0, 224, 43, u"TAB"},
    {10, "VK_UNDEFINED_0A", 0, 224, -1, u"Undefined"},
    {11, "VK_UNDEFINED_0B", 0, 224, -1, u"Undefined"},
    {12, "VK_CLEAR", 0, 224, 156, u"CLEAR"},
    {13, "VK_RETURN", 0, 224, 40, u"ENTER"},
    {14, "VK_UNDEFINED_0E", 0, 224, -1, u"Undefined"},
    {15, "VK_UNDEFINED_0F", 0, 224, -1, u"Undefined"},
    {16, "VK_SHIFT", 0, 224, -1, u"SHIFT"},
    {17, "VK_CONTROL", 0, 224, -1, u"CTRL"},
    {18, "VK_MENU", 0, 224, -1, u"ALT"},
    {19, "VK_PAUSE", 0, 224, 72, u"PAUSE"},
    {20, "VK_CAPITAL", 0, 224, 57, u"CAPS LOCK"},
    {21, "VK_UNDEFINED_15", 0, 224, -1, u"Undefined"},
    {22, "VK_UNDEFINED_16", 0, 224, -1, u"Undefined"},
    {23, "VK_UNDEFINED_17", 0, 224, -1, u"Undefined"},
    {24, "VK_UNDEFINED_18", 0, 224, -1, u"Undefined"},
    {25, "VK_UNDEFINED_19", 0, 224, -1, u"Undefined"},
    {26, "VK_UNDEFINED_1A", 0, 224, -1, u"Undefined"},
    {27, "VK_ESCAPE", 0, 224, 41, u"ESC"},
    {28, "VK_UNDEFINED_1C", 0, 224, -1, u"Undefined"},
    {29, "VK_UNDEFINED_1D", 0, 224, -1, u"Undefined"},
    {30, "VK_UNDEFINED_1E", 0, 224, -1, u"Undefined"},
    {31, "VK_UNDEFINED_1F", 0, 224, -1, u"Undefined"},
    {32, "VK_SPACE", 0, 224, 44, u"SPACEBAR"},
    {33, "VK_PRIOR", 0, 224, 97, u"PAGE UP"},
    {34, "VK_NEXT", 0, 224, 91, u"PAGE DOWN"},
    {35, "VK_END", 0, 224, 89, u"END"},
    {36, "VK_HOME", 0, 224, 95, u"HOME"},
    {37, "VK_LEFT", 0, 224, 92, u"LEFT ARROW"},
    {38, "VK_UP", 0, 224, 96, u"UP ARROW"},
    {39, "VK_RIGHT", 0, 224, 94, u"RIGHT ARROW"},
    {40, "VK_DOWN", 0, 224, 90, u"DOWN ARROW"},
    {41, "VK_SELECT", 0, 224, -1, u"SELECT"},
    {42, "VK_PRINT", 0, 224, -1, u"PRINT"},
    {43, "VK_EXECUTE", 0, 224, -1, u"EXECUTE"},
    {44, "VK_SNAPSHOT", 0, 225, 70, u"PRINT SCREEN"},
    {45, "VK_NUMPAD0_INSERT", 0, 224, 98, u"Keypad 0 Insert"},
    {46, "VK_DELETE", 0, 224, 99, u"Keypad DEL"},
    {47, "VK_HELP", 0, 224, -1, u"HELP"},
    {48, "VK_0", 0, 224, 39, u"0"},
    {49, "VK_1", 0, 224, 30, u"1"},
    {50, "VK_2", 0, 224, 31, u"2"},
    {51, "VK_3", 0, 224, 32, u"3"},
    {52, "VK_4", 0, 224, 33, u"4"},
    {53, "VK_5", 0, 224, 34, u"5"},
    {54, "VK_6", 0, 224, 35, u"6"},
    {55, "VK_7", 0, 224, 36, u"7"},
    {56, "VK_8", 0, 224, 37, u"8"},
    {57, "VK_9", 0, 224, 38, u"9"},
    {58, "VK_UNDEFINED_3A", 0, 224, -1, u"Undefined"},
    {59, "VK_UNDEFINED_3B", 0, 224, -1, u"Undefined"},
    {60, "VK_UNDEFINED_3C", 0, 224, -1, u"Undefined"},
    {61, "VK_UNDEFINED_3D", 0, 224, -1, u"Undefined"},
    {62, "VK_UNDEFINED_3E", 0, 224, -1, u"Undefined"},
    {63, "VK_UNDEFINED_3F", 0, 224, -1, u"Undefined"},
    {64, "VK_UNDEFINED_40", 0, 224, -1, u"Undefined"},
    {65, "VK_A", 0, 224, 4, u"A"},
    {66, "VK_B", 0, 224, 5, u"B"},
    {67, "VK_C", 0, 224, 6, u"C"},
    {68, "VK_D", 0, 224, 7, u"D"},
    {69, "VK_E", 0, 224, 8, u"E"},
    {70, "VK_F", 0, 224, 9, u"F"},
    {71, "VK_G", 0, 224, 10, u"G"},
    {72, "VK_H", 0, 224, 11, u"H"},
    {73, "VK_I", 0, 224, 12, u"I"},
    {74, "VK_J", 0, 224, 13, u"J"},
    {75, "VK_K", 0, 224, 14, u"K"},
    {76, "VK_L", 0, 224, 15, u"L"},
    {77, "VK_M", 0, 224, 16, u"M"},
    {78, "VK_N", 0, 224, 17, u"N"},
    {79, "VK_O", 0, 224, 18, u"O"},
    {80, "VK_P", 0, 224, 19, u"P"},
    {81, "VK_Q", 0, 224, 20, u"Q"},
    {82, "VK_R", 0, 224, 21, u"R"},
    {83, "VK_S", 0, 224, 22, u"S"},
    {84, "VK_T", 0, 224, 23, u"T"},
    {85, "VK_U", 0, 224, 24, u"U"},
    {86, "VK_V", 0, 224, 25, u"V"},
    {87, "VK_W", 0, 224, 26, u"W"},
    {88, "VK_X", 0, 224, 27, u"X"},
    {89, "VK_Y", 0, 224, 28, u"Y"},
    {90, "VK_Z", 0, 224, 29, u"Z"},
    {91, "VK_LWIN", 0, 225, 227, u"L WIN"},
    {92, "VK_RWIN", 0, 225, 231, u"R WIN"},
    {93, "VK_APP", 0, 225, 101, u"APP"},
    {94, "VK_UNDEFINED_5E", 0, 224, -1, u"Undefined"},
    {95, "VK_UNDEFINED_5F", 0, 224, -1, u"Undefined"},
    {96, "VK_NUMPAD0", 0, 224, 98, u"NUMPAD 0"},
    {97, "VK_NUMPAD1", 0, 224, 89, u"NUMPAD 1"},
    {98, "VK_NUMPAD2", 0, 224, 90, u"NUMPAD 2"},
    {99, "VK_NUMPAD3", 0, 224, 91, u"NUMPAD 3"},
    {100, "VK_NUMPAD4", 0, 224, 92, u"NUMPAD 4"},
    {101, "VK_NUMPAD5", 0, 224, 93, u"NUMPAD 5"},
    {102, "VK_NUMPAD6", 0, 224, 94, u"NUMPAD 6"},
    {103, "VK_NUMPAD7", 0, 224, 95, u"NUMPAD 7"},
    {104, "VK_NUMPAD8", 0, 224, 96, u"NUMPAD 8"},
    {105, "VK_NUMPAD9", 0, 224, 97, u"NUMPAD 9"},
    {106, "VK_MULTIPLY", 0, 224, 85, u"Multiply"},
    {107, "VK_ADD", 0, 224, 87, u"+"},
    {108, "VK_SEPARATOR", 0, 224, 151, u"Separator"},
    {109, "VK_SUBTRACT", 0, 224, 86, u"-"},
    {110, "VK_DECIMAL", 0, 224, 99, u"Decimal"},
    {111, "VK_DIVIDE", 0, 225, 84, u"Divide"},
    {112, "VK_F1", 0, 224, 58, u"F1"},
    {113, "VK_F2", 0, 224, 59, u"F2"},
    {114, "VK_F3", 0, 224, 60, u"F3"},
    {115, "VK_F4", 0, 224, 61, u"F4"},
    {116, "VK_F5", 0, 224, 62, u"F5"},
    {117, "VK_F6", 0, 224, 63, u"F6"},
    {118, "VK_F7", 0, 224, 64, u"F7"},
    {119, "VK_F8", 0, 224, 65, u"F8"},
    {120, "VK_F9", 0, 224, 66, u"F9"},
    {121, "VK_F10", 0, 224, 67, u"F10"},
    {122, "VK_F11", 0, 224, 68, u"F11"},
    {123, "VK_F12", 0, 224, 69, u"F12"},
    {124, "VK_F13", 0, 224, 104, u"F13"},
    {125, "VK_F14", 0, 224, 105, u"F14"},
    {126, "VK_F15", 0, 224, 106, u"F15"},
    {127, "VK_F16", 0, 224, 107, u"F16"},
    {128, "VK_F17", 0, 224, 108, u"F17"},
    {129, "VK_F18", 0, 224, 109, u"F18"},
    {130, "VK_F19", 0, 224, 110, u"F19"},
    {131, "VK_F20", 0, 224, 111, u"F20"},
    {132, "VK_F21", 0, 224, 112, u"F21"},
    {133, "VK_F22", 0, 224, 113, u"F22"},
    {134, "VK_F23", 0, 224, 114, u"F23"},
    {135, "VK_F24", 0, 224, 115, u"F24"},
    {136, "VK_UNDEFINED_88", 0, 224, -1, u"Undefined"},
    {137, "VK_UNDEFINED_89", 0, 224, -1, u"Undefined"},
    {138, "VK_UNDEFINED_8A", 0, 224, -1, u"Undefined"},
    {139, "VK_UNDEFINED_8B", 0, 224, -1, u"Undefined"},
    {140, "VK_UNDEFINED_8C", 0, 224, -1, u"Undefined"},
    {141, "VK_UNDEFINED_8D", 0, 224, -1, u"Undefined"},
    {142, "VK_UNDEFINED_8E", 0, 224, -1, u"Undefined"},
    {143, "VK_UNDEFINED_8F", 0, 224, -1, u"Undefined"},
    {144, "VK_NUMLOCK", 0, 225, 83, u"NUM LOCK"},
    {145, "VK_SCROLL", 0, 224, 71, u"Scroll Lock"},
    {146, "VK_UNDEFINED_92", 0, 224, -1, u"Undefined"},
    {147, "VK_UNDEFINED_93", 0, 224, -1, u"Undefined"},
    {148, "VK_UNDEFINED_94", 0, 224, -1, u"Undefined"},
    {149, "VK_UNDEFINED_95", 0, 224, -1, u"Undefined"},
    {150, "VK_UNDEFINED_96", 0, 224, -1, u"Undefined"},
    {151, "VK_UNDEFINED_97", 0, 224, -1, u"Undefined"},
    {152, "VK_UNDEFINED_98", 0, 224, -1, u"Undefined"},
    {153, "VK_UNDEFINED_99", 0, 224, -1, u"Undefined"},
    {154, "VK_UNDEFINED_9A", 0, 224, -1, u"Undefined"},
    {155, "VK_UNDEFINED_9B", 0, 224, -1, u"Undefined"},
    {156, "VK_UNDEFINED_9C", 0, 224, -1, u"Undefined"},
    {157, "VK_UNDEFINED_9D", 0, 224, -1, u"Undefined"},
    {158, "VK_UNDEFINED_9E", 0, 224, -1, u"Undefined"},
    {159, "VK_UNDEFINED_9F", 0, 224, -1, u"Undefined"},
    {160, "VK_LSHIFT", 0, 224, 225, u"L SHIFT"},
    {161, "VK_RSHIFT", 0, 225, 229, u"R SHIFT"},
    {162, "VK_LCONTROL", 0, 224, 224, u"L CTRL"},
    {163, "VK_RCONTROL", 0, 225, 228, u"R CTRL"},
    {164, "VK_LMENU", 0, 224, 226, u"L ALT"},
    {165, "VK_RMENU", 0, 225, 230, u"R ALT"},
    {166, "VK_BROWSER_BACK", 0, 225, 548, u"BROWSER_BACK"},
    {167, "VK_BROWSER_FORWARD", 0, 225, 549, u"BROWSER_FORWARD"},
    {168, "VK_BROWSER_REFRESH", 0, 225, 551, u"BROWSER_REFRESH"},
    {169, "VK_BROWSER_STOP", 0, 225, 550, u"BROWSER_STOP"},
    {170, "VK_BROWSER_SEARCH", 0, 225, 545, u"BROWSER_SEARCH"},
    {171, "VK_BROWSER_FAVORITES", 0, 225, 554, u"BROWSER_FAVORITES"},
    {172, "VK_BROWSER_HOME", 0, 225, 547, u"BROWSER_HOME"},
    {173, "VK_VOLUME_MUTE", 0, 225, 226, u"VOLUME_MUTE"},
    {174, "VK_VOLUME_DOWN", 0, 225, 234, u"VOLUME_DOWN"},
    {175, "VK_VOLUME_UP", 0, 225, 233, u"VOLUME_UP"},
    {176, "VK_MEDIA_NEXT_TRACK", 0, 225, 181, u"MEDIA_NEXT_TRACK"},
    {177, "VK_MEDIA_PREV_TRACK", 0, 225, 182, u"MEDIA_PREV_TRACK"},
    {178, "VK_MEDIA_STOP", 0, 225, 183, u"MEDIA_STOP"},
    {179, "VK_MEDIA_PLAY_PAUSE", 0, 225, 205, u"MEDIA_PLAY_PAUSE"},
    {180, "VK_LAUNCH_MAIL", 0, 225, 394, u"LAUNCH_MAIL"},
    {181, "VK_LAUNCH_MEDIA_SELECT", 0, 225, 387, u"LAUNCH_MEDIA_SELECT"},
    {182, "VK_LAUNCH_APP1", 0, 225, 404, u"LAUNCH_APP1"},
    {183, "VK_LAUNCH_APP2", 0, 225, 402, u"LAUNCH_APP2"},
    // Punctuation keys of the main block.
    {186, "VK_OEM_1", 0, 224, 51, u";:"},
    {187, "VK_OEM_PLUS", 0, 224, 46, u"+="},
    {188, "VK_OEM_COMMA", 0, 224, 54, u",<"},
    {189, "VK_OEM_MINUS", 0, 224, 45, u"-_"},
    {190, "VK_OEM_PERIOD", 0, 224, 55, u".>"},
    {191, "VK_OEM_2", 0, 224, 56, u"/?"},
    {192, "VK_OEM_3", 0, 224, 53, u"~`"},
    {219, "VK_OEM_4", 0, 224, 47, u"[{"},
    {220, "VK_OEM_5", 0, 224, 49, u"\\|"},
    {221, "VK_OEM_6", 0, 224, 48, u"]}"},
    {222, "VK_OEM_7", 0, 224, 52, u"'\""},
    {223, "VK_OEM_8", 0, 224, -1, u"None"},
    {224, "VK_UNDEFINED_E0", 0, 224, -1, u"Undefined"},
    {225, "VK_OEM_AX", 0, 224, -1, u"AX"},
    {226, "VK_OEM_102", 0, 224, -1, u"\\|"},
};
// Keys whose extended form differs from the normal one: the navigation
// cluster and keypad Enter.
constexpr ConstantKeyRow kExtendedRows[] = {
    {13, "VK_RETURN", 0, 225, 88, u"ENTER"},
    {45, "VK_INSERT", 0, 225, 73, u"INS"},
    {46, "VK_DELETE", 0, 225, 76, u"DEL"},
    {255, "VK_POWER", 94, 225, 76, u"DEL"},
    {33, "VK_PRIOR", 0, 225, 75, u"PAGE UP"},
    {34, "VK_NEXT", 0, 225, 78, u"PAGE DOWN"},
    {35, "VK_END", 0, 225, 77, u"END"},
    {36, "VK_HOME", 0, 225, 74, u"HOME"},
    {37, "VK_LEFT", 0, 225, 80, u"LEFT ARROW"},
    {38, "VK_UP", 0, 225, 82, u"UP ARROW"},
    {39, "VK_RIGHT", 0, 225, 79, u"RIGHT ARROW"},
    {40, "VK_DOWN", 0, 225, 81, u"DOWN ARROW"},
};
// clang-format on


QString hexDigits(int value, int width) {
    // Pads with zeros on the left to the given width, then upper-cases the hex letters:
    // hexDigits(184, 3) gives "0B8".
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper();
}

// Gives every index a placeholder row, so a code with no constant row still yields a row. Index
// 184, absent from kNormalRows, ends up as VK_UNDEFINED_0B8 with description UNDEFINED_0B8, HID -1
// and the flag passed in for the whole table.
void fillDefaults(TKeyboardInfoTables& table, int extended) {
    for (int i = 0; i < kKeyTableRows; ++i) {
        auto& row = table[static_cast<std::size_t>(i)];
        row.VKName = QStringLiteral("VK_UNDEFINED_") + hexDigits(i, 3);
        row.VKCode = i;
        row.ScanCode = 0;
        row.Extended = extended;
        row.HIDCode = -1;
        row.KeyDescription = QStringLiteral("UNDEFINED_") + hexDigits(i, 3);
    }
}

// Writes each constant row over the placeholder at its own code. If two rows of one array shared a
// code, the later one would win.
template <std::size_t N>
void overlay(TKeyboardInfoTables& table, const ConstantKeyRow (&rows)[N]) {
    for (const auto& c : rows) {
        // at() bounds-checks the code, so a row code outside the table is not written past its
        // end.
        auto& row = table.at(static_cast<std::size_t>(c.vkCode));
        row.VKName = QString::fromLatin1(c.vkName);
        row.VKCode = c.vkCode;
        row.ScanCode = c.scanCode;
        row.Extended = c.extended;
        row.HIDCode = c.hidCode;
        row.KeyDescription = QString::fromUtf16(c.description);
    }
}

// Owns both tables, so one static initialisation builds them together.
struct KeyboardInfoTables {
    TKeyboardInfoTables normal;
    TKeyboardInfoTables extended;

    // Defaults must come before the overlay: fillDefaults rewrites every index and would erase the
    // constant rows if it ran after.
    KeyboardInfoTables() {
        fillDefaults(normal, kKeyNormal);
        overlay(normal, kNormalRows);
        fillDefaults(extended, kKeyExtended);
        overlay(extended, kExtendedRows);
    }
};

// Built on first use; the initialisation of a function-local static is
// thread-safe, so a lookup from a hook or worker thread cannot see a
// half-built table.
const KeyboardInfoTables& BuildKeyboardInfoTables() {
    static const KeyboardInfoTables tables;
    return tables;
}

}  // namespace

// Returns the whole normal table directly, without the flag mapping or range check of
// SelectKeyboardInfoRow.
const TKeyboardInfoTables& NormalKeyboardInfoTable() { return BuildKeyboardInfoTables().normal; }

// Shares the static with NormalKeyboardInfoTable, so the first call of either builds both tables.
const TKeyboardInfoTables& ExtendedKeyboardInfoTable() { return BuildKeyboardInfoTables().extended; }

// Example: VK_LEFT (37) with flag 0 or 224 gives the normal row, HID 92. With 1 or 225, its normal
// row is written 224, so the extended row with HID 80 is chosen. A flag other than 0, 1, 224 or
// 225 also falls through to the extended table.
const TKeyboardInfoTable* SelectKeyboardInfoRow(int vkCode, int extended) {
    // Saved assignments spell the flag 224/225, the hook 0/1.
    if (extended == kKeyNormal) extended = 0;
    else if (extended == kKeyExtended) extended = 1;

    const auto& tables = BuildKeyboardInfoTables();
    // Codes outside the table give null, which both lookup functions below turn into their empty
    // results.
    if (vkCode < 0 || vkCode >= kKeyTableRows) return nullptr;
    const auto index = static_cast<std::size_t>(vkCode);

    // Flag 0 takes the normal row even for keys whose normal row is written with the extended
    // spelling.
    if (extended == 0) return &tables.normal[index];
    // Keys that exist only in an extended form (right-hand modifiers, the
    // Windows keys, the media keys, ...) live in the normal table already.
    if (extended == 1 && tables.normal[index].Extended == kKeyExtended) return &tables.normal[index];
    // VK_LWIN (91), written 225 in the normal table, is answered by the check above. An extended
    // lookup of a code listed only in the normal table with 224, such as VK_A (65), lands on its
    // placeholder here, with HID -1 and the description UNDEFINED_041.
    return &tables.extended[index];
}

unsigned VKCodeToHIDCode(int vkCode, int extended) {
    const auto* row = SelectKeyboardInfoRow(vkCode, extended);
    // A rejected code and a row with no usage (-1) both give 0, so callers cannot tell a missing
    // key from a key without a usage.
    if (row == nullptr || row->HIDCode < 0) return 0;
    return static_cast<unsigned>(row->HIDCode);
}

QString GetKeyDescription(int vkCode, int extended) {
    const auto* row = SelectKeyboardInfoRow(vkCode, extended);
    // An out-of-range code gives an empty string, and so does VK_NULL (0), whose row is written
    // with an empty description. Unlisted codes give their placeholder text instead.
    return row == nullptr ? QString() : row->KeyDescription;
}

// Uses the fixed order Alt, Ctrl, Shift, WIN, each followed by a plus so a key name can be
// appended: Ctrl with Shift gives "Ctrl+Shift+", and no flags give an empty string.
QString ModifierFlagsToText(std::uint8_t flags) {
    QString text;
    if (flags & kModifierAlt) text += QStringLiteral("Alt+");
    if (flags & kModifierCtrl) text += QStringLiteral("Ctrl+");
    if (flags & kModifierShift) text += QStringLiteral("Shift+");
    if (flags & kModifierWin) text += QStringLiteral("WIN+");
    return text;
}

// Builds the modifier byte of a USB HID keyboard report, where bits 0 to 3 are left Ctrl, Shift,
// Alt and GUI. Only the left-hand bits are set, and flag bits other than these four are dropped:
// Ctrl with Alt gives 0x05.
std::uint8_t ModifierFlagsToHIDModifier(std::uint8_t flags) {
    std::uint8_t hid = 0;
    if (flags & kModifierCtrl) hid |= 0x01;
    if (flags & kModifierShift) hid |= 0x02;
    if (flags & kModifierAlt) hid |= 0x04;
    if (flags & kModifierWin) hid |= 0x08;
    return hid;
}

}  // namespace px
