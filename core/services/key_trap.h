#pragma once
// TKeyTrap: global keyboard and mouse hooks for the key dialogs, the macro
// manager (recording keys) and Sentry (intercepting wheel notches), through
// the hook library libKeyTrap.so in the program folder.
//
// The library is loaded by the first instance of the process and released
// by the last one. Without it (file missing, or an export missing) the
// component still works, only without hooks: no key or mouse events arrive,
// and stopping a macro recording still reports an empty list. A missing file
// is reported through the message handler (see setMessageHandler).
//
// The library keeps one keyboard hook and one mouse hook per process. An
// instance that starts recording or hooking replaces whatever hook of that
// kind another instance had installed; an instance only ever removes a hook
// it installed itself.
//
// Every operation and every event runs on the thread that owns the
// component (the main thread): the library delivers its callbacks there.
//
// What the desktop lets a hook do: the single-key recorder only watches
// (its handler cannot keep a key from the focused window); the combination
// and macro recorders grab the keyboard while they record, so no key at all
// reaches the desktop then, modifiers and releases included; the mouse hook
// sees the wheel notches, and a notch it does not answer within 300 ms
// passes.

#include "platform/keytrap/abi/keytrap.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace px {

// Mouse buttons and functions as the button assignments name them. The hook
// produces BUTTON_NONE to WHEELDOWN only.
enum class TMouseButtons : std::uint8_t {
    BUTTON_NONE = 0,
    LCLICK = 1,
    RCLICK = 2,
    MCLICK = 3,
    XCLICK4 = 4,
    XCLICK5 = 5,
    WHEELUP = 6,
    WHEELDOWN = 7,
    BUTTONX1 = 8,
    BUTTONX2 = 9,
    BUTTONX3 = 10,
};

// A mouse message, as its number minus the first mouse message.
enum class TMouseButtonStates : std::uint8_t {
    MOUSEMOVE = 0,
    LBUTTONDOWN,
    LBUTTONUP,
    LBUTTONDBLCLK,
    RBUTTONDOWN,
    RBUTTONUP,
    RBUTTONDBLCLK,
    MBUTTONDOWN,
    MBUTTONUP,
    MBUTTONDBLCLK,
    MOUSEWHEEL,
    XBUTTONDOWN,
    XBUTTONUP,
    XBUTTONDBLCLK,
    MOUSEHWHEEL,
    OTHERFUNCTION,
};

// A set of TMouseButtonStates: bit n stands for value n (MOUSEWHEEL alone is 1024).
using TMouseButtonStateSet = std::uint16_t;

constexpr TMouseButtonStateSet mouseStateBit(TMouseButtonStates state) {
    return static_cast<TMouseButtonStateSet>(1u << static_cast<unsigned>(state));
}

enum class TMouseStatesToHook : std::uint8_t { HOOK_DOWN = 0, HOOK_UP = 1 };

// One mouse hook object: which button and messages it intercepts, and the
// button whose function replaces them. When ModifiedFunction equals
// MouseButton the object lets its events pass untouched.
struct TMouseHookDetail {
    TMouseButtons MouseButton = TMouseButtons::BUTTON_NONE;
    TMouseButtonStateSet MouseStateSet = 0;
    TMouseButtons ModifiedFunction = TMouseButtons::BUTTON_NONE;
    TMouseStatesToHook MouseStateToHook = TMouseStatesToHook::HOOK_DOWN;  // not used by the matching
};

// The key combination being recorded.
struct TCOMBOKEY {
    std::uint16_t nKeyValue1 = 0;  // virtual-key code of the first key, 0 = none
    std::uint16_t nKeyValue1Extended = 0;
    std::uint16_t nKeyValue2 = 0;
    std::uint16_t nKeyValue2Extended = 0;
    std::uint16_t nModifier = 0;  // 1 Alt, 2 Ctrl, 4 Shift, 8 Win
};

// One recorded macro entry: a key going down or up, or the delay before it.
struct TMACROKEYHOOK {
    std::uint16_t nKeyType = 0;           // 0 delay, 1 key
    std::uint16_t nKeyState = 0;          // 1 pressed, 0 released; 0 for a delay
    std::uint16_t nKeyValue = 0;          // virtual-key code, or the delay in milliseconds
    std::uint16_t nKeyValueExtended = 0;  // 1 extended key; 0 otherwise and for delays
    double Time = 0;                      // zero in recorded entries
    QString MacroKeyString;               // empty in recorded entries
    QString MacroKeyStateString;          // empty in recorded entries
};

inline constexpr std::uint16_t kMacroEntryDelay = 0;
inline constexpr std::uint16_t kMacroEntryKey = 1;

using TMacroKeyList = std::vector<TMACROKEYHOOK>;

// Events. Names of the parameters as the handlers know them.
using TOnRecordKeyboardSingleKey = std::function<void(int key, std::uint32_t scanKey, int state, int keyExtended,
                                                      const QString& singleKeyString, bool& blocked)>;
using TOnRecordKeyboardComboKey = std::function<void(int key1, int key1Extended, int key2, int key2Extended,
                                                     int modifier, const QString& comboKeyString)>;
// macroType is always 1; time is the event's time stamp in milliseconds;
// totalTime the milliseconds since the previous recorded event (0..65535);
// keyList the recording so far, this entry included.
using TOnRecordKeyboardMacroKeyEx =
    std::function<void(int macroType, int key, int state, int extended, double time, std::uint32_t totalTime,
                       const QString& macroKeyString, const QString& macroKeyStateString,
                       const TMacroKeyList& keyList)>;
// The whole recording; the component empties it once the handler returns.
using TOnStopRecordKeyboardMacroKey = std::function<void(const TMacroKeyList& keyboardRecordList)>;
using TOnHookMouseButton = std::function<void(TMouseButtons button, int state, bool& blocked)>;

// Shows a message to the user (text, caption). The programs route it to
// their message dialog.
using KeyTrapMessageHandler = void (*)(const QString& text, const QString& caption);

class TKeyTrap : public QObject {
public:
    // The macro recorder stops recording (and swallowing) once its list
    // holds more than this many entries.
    static constexpr std::size_t kMacroListLimit = 500;
    // Presses closer together than this form one combination.
    static constexpr std::uint32_t kComboWindowMs = 100;

    explicit TKeyTrap(QObject* owner = nullptr);
    ~TKeyTrap() override;
    TKeyTrap(const TKeyTrap&) = delete;
    TKeyTrap& operator=(const TKeyTrap&) = delete;

    // Where the library is loaded from; empty (the default) is the folder of
    // the running program. For tests.
    static void setLibraryFolder(const QString& folder);
    static QString libraryFolder();
    // Where a missing library is reported; nullptr writes a warning.
    static void setMessageHandler(KeyTrapMessageHandler handler);

    // True when the library and its four functions were there when this
    // instance was created.
    bool DLLLoaded() const { return dllLoaded_; }

    // Recorders. Each replaces the keyboard hook of the process. They
    // return false when the hook could not be installed (no library, no
    // display, another program holds the keyboard).
    bool RecordKeyboardSingleKey();
    void StopRecordKeyboardSingleKey();
    bool RecordKeyboardComboKey();
    void StopRecordKeyboardComboKey();
    bool RecordKeyboardMacroKeyEx();
    // Takes in the keys the server had seen when it was called (they reach
    // OnRecordKeyboardMacroKeyEx first, where the library can hand them
    // over), removes the hook, raises OnStopRecordKeyboardMacroKey with the
    // recording, then empties it.
    void StopRecordKeyboardMacroKeyEx();
    void StopRecordKeyboardMacroKey() { StopRecordKeyboardMacroKeyEx(); }

    // The mouse hook, matching events against the hook objects.
    bool StartHookMouse();
    void StopHookMouse();
    void AddMouseHookObject(const TMouseHookDetail& object);
    void RemoveAllMouseHookObject();
    const std::vector<TMouseHookDetail>& mouseHookObjects() const { return mouseHookObjects_; }

    // Synthetic input through the library, flagged injected so that hooks let
    // it pass: a wheel turn (+120 one notch up, -120 one notch down) and a
    // key press or release. False without the library or a display.
    bool SendMouseWheel(int delta);
    bool SendKey(int vkCode, bool extended, bool keyUp);

    const TCOMBOKEY& comboKeyInfo() const { return comboKeyInfo_; }
    const QString& comboKeyString() const { return comboKeyString_; }
    const TMacroKeyList& macroKeyList() const { return macroKeyList_; }

    TOnRecordKeyboardSingleKey OnRecordKeyboardSingleKey;
    TOnRecordKeyboardComboKey OnRecordKeyboardComboKey;
    TOnRecordKeyboardMacroKeyEx OnRecordKeyboardMacroKeyEx;
    TOnStopRecordKeyboardMacroKey OnStopRecordKeyboardMacroKey;
    TOnHookMouseButton OnHookMouseButton;

private:
    static void SingleKeyHookProc(void* context, int code, std::uint32_t message, const void* record,
                                  bool* blocked);
    static void ComboKeyHookProc(void* context, int code, std::uint32_t message, const void* record,
                                 bool* blocked);
    static void MacroKeyExHookProc(void* context, int code, std::uint32_t message, const void* record,
                                   bool* blocked);
    static void MouseHookProc(void* context, int code, std::uint32_t message, const void* record, bool* blocked);

    void singleKey(const KeyTrapKeyboardRecord& record, bool& blocked);
    void comboKey(const KeyTrapKeyboardRecord& record, bool& blocked);
    void macroKey(const KeyTrapKeyboardRecord& record, bool& blocked);
    void mouse(std::uint32_t message, const KeyTrapMouseRecord& record, bool& blocked);

    bool installKeyboardHook(KeyTrapHookProc proc, std::uint32_t options);
    void removeKeyboardHook();
    void removeMouseHook();
    bool keyDown(std::uint32_t vkCode) const;

    bool dllLoaded_ = false;
    TCOMBOKEY comboKeyInfo_;
    QString comboKeyString_;
    TMacroKeyList macroKeyList_;
    std::vector<TMouseHookDetail> mouseHookObjects_;
    std::uint32_t lastTimeKeyboardCombo_ = 0;
    // Set by RecordKeyboardComboKey: the next press begins a new combination
    // whatever its time stamp says.
    bool comboRestart_ = true;
    std::uint32_t totalMacroTime_ = 0;
    KeyTrapKeyboardRecord lastMacroKey_{};
    // Keys whose press is recorded and release not yet, per code and
    // extended flag: the keypad's Enter is not the main Enter.
    std::array<std::array<bool, 2>, 256> allKeyState_{};
    // The macro hook currently grabs the keyboard.
    bool macroHookGrabs_ = false;
};

}  // namespace px
