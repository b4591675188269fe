#include "core/services/key_trap.h"

#include "core/services/key_code.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtGlobal>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace px {
namespace {

namespace kt = px::keytrap;

// The library and its functions, shared by every instance of the process.
struct HookLibrary {
    void* handle = nullptr;
    int holders = 0;
    KeyTrapEnableKeyboardHookFn enableKeyboardHook = nullptr;
    KeyTrapDisableKeyboardHookFn disableKeyboardHook = nullptr;
    KeyTrapEnableMouseHookFn enableMouseHook = nullptr;
    KeyTrapDisableMouseHookFn disableMouseHook = nullptr;
    // Optional functions; a library without them still hooks.
    KeyTrapIsKeyDownFn isKeyDown = nullptr;
    KeyTrapSendMouseWheelFn sendMouseWheel = nullptr;
    KeyTrapSendKeyFn sendKey = nullptr;
    KeyTrapFlushKeyboardHookFn flushKeyboardHook = nullptr;
};

std::recursive_mutex& libraryMutex() {
    static std::recursive_mutex m;
    return m;
}
HookLibrary& library() {
    static HookLibrary lib;
    return lib;
}
QString& folderOverride() {
    static QString folder;
    return folder;
}
KeyTrapMessageHandler messageHandler = nullptr;

// The instance whose keyboard / mouse hook the library holds, if any.
TKeyTrap* keyboardOwner = nullptr;
TKeyTrap* mouseOwner = nullptr;

QString programFolder() {
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

void showMessage(const QString& text, const QString& caption) {
    if (messageHandler != nullptr)
        messageHandler(text, caption);
    else
        qWarning("%s: %s", qUtf8Printable(caption), qUtf8Printable(text));
}

template <class Fn>
Fn lookUp(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

// Binds the library for one more instance. A failed attempt leaves nothing
// behind, so the next instance tries again.
bool bindLibrary() {
    {
        std::lock_guard lock(libraryMutex());
        HookLibrary& lib = library();
        if (lib.holders > 0) {
            ++lib.holders;
            return true;
        }
        // Always by its full path in the program folder: a library search
        // could pick up a file of the same name from anywhere.
        const QString path = QDir(TKeyTrap::libraryFolder()).filePath(QString::fromLatin1(kt::kLibraryFileName));
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) {
            HookLibrary bound;
            bound.handle = handle;
            bound.enableKeyboardHook = lookUp<KeyTrapEnableKeyboardHookFn>(handle, kt::kEnableKeyboardHook);
            bound.disableKeyboardHook = lookUp<KeyTrapDisableKeyboardHookFn>(handle, kt::kDisableKeyboardHook);
            bound.enableMouseHook = lookUp<KeyTrapEnableMouseHookFn>(handle, kt::kEnableMouseHook);
            bound.disableMouseHook = lookUp<KeyTrapDisableMouseHookFn>(handle, kt::kDisableMouseHook);
            if (bound.enableKeyboardHook == nullptr || bound.disableKeyboardHook == nullptr ||
                bound.enableMouseHook == nullptr || bound.disableMouseHook == nullptr) {
                // An incomplete library is not used, and not reported.
                dlclose(handle);
                return false;
            }
            bound.isKeyDown = lookUp<KeyTrapIsKeyDownFn>(handle, kt::kIsKeyDown);
            bound.sendMouseWheel = lookUp<KeyTrapSendMouseWheelFn>(handle, kt::kSendMouseWheel);
            bound.sendKey = lookUp<KeyTrapSendKeyFn>(handle, kt::kSendKey);
            bound.flushKeyboardHook = lookUp<KeyTrapFlushKeyboardHookFn>(handle, kt::kFlushKeyboardHook);
            bound.holders = 1;
            lib = bound;
            return true;
        }
    }
    showMessage(QStringLiteral("KeyTrap.dll can not be found!"), QStringLiteral("Error"));
    return false;
}

void releaseLibrary() {
    std::lock_guard lock(libraryMutex());
    HookLibrary& lib = library();
    if (lib.holders == 0) return;
    if (--lib.holders > 0) return;
    dlclose(lib.handle);
    lib = HookLibrary{};
}

// Copies of the functions, taken under the lock; callers only run while an
// instance holds the library, so the functions stay valid.
HookLibrary functions() {
    std::lock_guard lock(libraryMutex());
    return library();
}

bool isModifierKey(std::uint32_t vk) { return (vk >= 0xA0 && vk <= 0xA5) || vk == 0x5B || vk == 0x5C; }

TKeyTrap* instanceOf(void* context) { return static_cast<TKeyTrap*>(context); }

}  // namespace

TKeyTrap::TKeyTrap(QObject* owner) : QObject(owner) { dllLoaded_ = bindLibrary(); }

TKeyTrap::~TKeyTrap() {
    // The hooks go before the library does.
    removeKeyboardHook();
    removeMouseHook();
    if (dllLoaded_) releaseLibrary();
}

void TKeyTrap::setLibraryFolder(const QString& folder) { folderOverride() = folder; }

QString TKeyTrap::libraryFolder() { return folderOverride().isEmpty() ? programFolder() : folderOverride(); }

void TKeyTrap::setMessageHandler(KeyTrapMessageHandler handler) { messageHandler = handler; }

// --- hooks -----------------------------------------------------------------

bool TKeyTrap::installKeyboardHook(KeyTrapHookProc proc, std::uint32_t options) {
    if (!dllLoaded_) return false;
    const HookLibrary lib = functions();
    // One keyboard hook per process: whoever held it loses it.
    if (keyboardOwner != nullptr) lib.disableKeyboardHook();
    keyboardOwner = nullptr;
    if (lib.enableKeyboardHook(proc, this, options) == 0) return false;
    keyboardOwner = this;
    return true;
}

void TKeyTrap::removeKeyboardHook() {
    if (!dllLoaded_ || keyboardOwner != this) return;
    keyboardOwner = nullptr;
    functions().disableKeyboardHook();
}

void TKeyTrap::removeMouseHook() {
    if (!dllLoaded_ || mouseOwner != this) return;
    mouseOwner = nullptr;
    functions().disableMouseHook();
}

bool TKeyTrap::keyDown(std::uint32_t vkCode) const {
    if (!dllLoaded_) return false;
    const HookLibrary lib = functions();
    return lib.isKeyDown != nullptr && lib.isKeyDown(vkCode) != 0;
}

bool TKeyTrap::RecordKeyboardSingleKey() { return installKeyboardHook(&TKeyTrap::SingleKeyHookProc, 0); }

void TKeyTrap::StopRecordKeyboardSingleKey() { removeKeyboardHook(); }

bool TKeyTrap::RecordKeyboardComboKey() {
    // The combination recorder swallows presses, so it needs the keyboard.
    const bool ok = installKeyboardHook(&TKeyTrap::ComboKeyHookProc, kt::kKeyboardOptionGrab);
    lastTimeKeyboardCombo_ = 0;
    comboRestart_ = true;
    return ok;
}

void TKeyTrap::StopRecordKeyboardComboKey() {
    removeKeyboardHook();
    lastTimeKeyboardCombo_ = 0;
    comboRestart_ = true;
}

bool TKeyTrap::RecordKeyboardMacroKeyEx() {
    lastMacroKey_ = KeyTrapKeyboardRecord{};
    totalMacroTime_ = 0;
    for (auto& states : allKeyState_) states = {false, false};
    macroKeyList_.clear();
    macroHookGrabs_ = installKeyboardHook(&TKeyTrap::MacroKeyExHookProc, kt::kKeyboardOptionGrab);
    return macroHookGrabs_;
}

void TKeyTrap::StopRecordKeyboardMacroKeyEx() {
    // Keys the server took before the user stopped may still be on their way
    // to us (the stop click can overtake them): they belong to the recording.
    if (dllLoaded_ && keyboardOwner == this) {
        const HookLibrary lib = functions();
        if (lib.flushKeyboardHook != nullptr) {
            const QPointer<TKeyTrap> alive(this);
            lib.flushKeyboardHook();
            if (!alive) return;  // a handler ended the component
        }
    }
    removeKeyboardHook();
    macroHookGrabs_ = false;
    // The recording belongs to the handler only while it runs.
    const TMacroKeyList recorded = std::exchange(macroKeyList_, TMacroKeyList{});
    if (OnStopRecordKeyboardMacroKey) OnStopRecordKeyboardMacroKey(recorded);
}

bool TKeyTrap::StartHookMouse() {
    if (!dllLoaded_) return false;
    const HookLibrary lib = functions();
    if (mouseOwner != nullptr) lib.disableMouseHook();
    mouseOwner = nullptr;
    if (lib.enableMouseHook(&TKeyTrap::MouseHookProc, this, 0) == 0) return false;
    mouseOwner = this;
    return true;
}

void TKeyTrap::StopHookMouse() { removeMouseHook(); }

void TKeyTrap::AddMouseHookObject(const TMouseHookDetail& object) { mouseHookObjects_.push_back(object); }

void TKeyTrap::RemoveAllMouseHookObject() { mouseHookObjects_.clear(); }

bool TKeyTrap::SendMouseWheel(int delta) {
    if (!dllLoaded_) return false;
    const HookLibrary lib = functions();
    return lib.sendMouseWheel != nullptr && lib.sendMouseWheel(delta) != 0;
}

bool TKeyTrap::SendKey(int vkCode, bool extended, bool keyUp) {
    if (!dllLoaded_ || vkCode <= 0 || vkCode > 0xFF) return false;
    const HookLibrary lib = functions();
    return lib.sendKey != nullptr &&
           lib.sendKey(static_cast<std::uint32_t>(vkCode), extended ? 1 : 0, keyUp ? 1 : 0) != 0;
}

// --- callbacks ---------------------------------------------------------------
// A handler may end the component's life (a dialog that closes on a key), so
// each recorder raises its event as the last thing that touches the instance.

void TKeyTrap::SingleKeyHookProc(void* context, int, std::uint32_t, const void* record, bool* blocked) {
    if (context == nullptr || record == nullptr || blocked == nullptr) return;
    instanceOf(context)->singleKey(*static_cast<const KeyTrapKeyboardRecord*>(record), *blocked);
}

void TKeyTrap::ComboKeyHookProc(void* context, int, std::uint32_t, const void* record, bool* blocked) {
    if (context == nullptr || record == nullptr || blocked == nullptr) return;
    instanceOf(context)->comboKey(*static_cast<const KeyTrapKeyboardRecord*>(record), *blocked);
}

void TKeyTrap::MacroKeyExHookProc(void* context, int, std::uint32_t, const void* record, bool* blocked) {
    if (context == nullptr || record == nullptr || blocked == nullptr) return;
    instanceOf(context)->macroKey(*static_cast<const KeyTrapKeyboardRecord*>(record), *blocked);
}

void TKeyTrap::MouseHookProc(void* context, int, std::uint32_t message, const void* record, bool* blocked) {
    if (context == nullptr || record == nullptr || blocked == nullptr) return;
    instanceOf(context)->mouse(message, *static_cast<const KeyTrapMouseRecord*>(record), *blocked);
}

void TKeyTrap::singleKey(const KeyTrapKeyboardRecord& record, bool& blocked) {
    if (!OnRecordKeyboardSingleKey) return;
    const int state = (record.flags & kt::kKeyFlagUp) ? 0 : 1;
    const int extended = (record.flags & kt::kKeyFlagExtended) ? 1 : 0;
    const int vk = static_cast<int>(record.vkCode);
    // The recorder leaves the verdict to the handler.
    OnRecordKeyboardSingleKey(vk, record.scanCode, state, extended, GetKeyDescription(vk, extended), blocked);
}

void TKeyTrap::comboKey(const KeyTrapKeyboardRecord& record, bool& blocked) {
    if (!OnRecordKeyboardComboKey) return;
    if (record.flags & kt::kKeyFlagUp) return;   // releases pass
    if (isModifierKey(record.vkCode)) return;     // so do presses of the modifiers
    if (record.vkCode == 0 || record.vkCode > 0xFF) return;  // no key has such a code

    const auto vk = static_cast<std::uint16_t>(record.vkCode);
    const std::uint16_t extended = (record.flags & kt::kKeyFlagExtended) ? 1 : 0;
    TCOMBOKEY& combo = comboKeyInfo_;

    comboKeyString_.clear();
    combo.nModifier = 0;
    if (combo.nKeyValue1 != 0 && combo.nKeyValue2 != 0) {
        // A complete pair was recorded: this press starts over.
        combo.nKeyValue1 = 0;
        combo.nKeyValue2 = 0;
    }

    if (keyDown(0xA2) || keyDown(0xA3)) {
        combo.nModifier |= kModifierCtrl;
        comboKeyString_ += QStringLiteral("Ctrl+");
    }
    if (keyDown(0xA4) || keyDown(0xA5)) {
        combo.nModifier |= kModifierAlt;
        comboKeyString_ += QStringLiteral("Alt+");
    }
    if (keyDown(0x5B) || keyDown(0x5C)) {
        combo.nModifier |= kModifierWin;
        comboKeyString_ += QStringLiteral("Win+");
    }
    if (keyDown(0xA0) || keyDown(0xA1)) {
        combo.nModifier |= kModifierShift;
        comboKeyString_ += QStringLiteral("Shift+");
    }

    // Time stamps are 32-bit milliseconds that wrap; their distance is taken
    // as a signed difference.
    const auto difference = static_cast<std::int32_t>(record.time - lastTimeKeyboardCombo_);
    const std::uint32_t distance =
        difference < 0 ? static_cast<std::uint32_t>(0) - static_cast<std::uint32_t>(difference)
                       : static_cast<std::uint32_t>(difference);
    // The first press after a start begins a new combination, however close
    // its time stamp happens to be to zero or to the previous recording.
    if (comboRestart_ || distance > kComboWindowMs) {
        combo.nKeyValue1 = vk;
        combo.nKeyValue1Extended = extended;
        combo.nKeyValue2 = 0;
    } else if (combo.nKeyValue1 == 0) {
        combo.nKeyValue1 = vk;
        combo.nKeyValue1Extended = extended;
    } else if (combo.nKeyValue2 == 0) {
        if (vk == combo.nKeyValue1) {
            // A repeat of the first key keeps it first.
            combo.nKeyValue1 = vk;
            combo.nKeyValue1Extended = extended;
            combo.nKeyValue2 = 0;
        } else {
            combo.nKeyValue2 = vk;
            combo.nKeyValue2Extended = extended;
        }
    }
    comboRestart_ = false;
    lastTimeKeyboardCombo_ = record.time;

    // Every press that got this far is swallowed, reported or not.
    blocked = true;

    QString keys;
    if (combo.nKeyValue1 != 0) {
        keys = GetKeyDescription(combo.nKeyValue1, combo.nKeyValue1Extended);
        if (combo.nKeyValue2 != 0)
            keys += QLatin1Char('+') + GetKeyDescription(combo.nKeyValue2, combo.nKeyValue2Extended);
    }
    if (keys.isEmpty()) return;
    comboKeyString_ += keys;
    const TCOMBOKEY reported = combo;
    const QString text = comboKeyString_;
    OnRecordKeyboardComboKey(reported.nKeyValue1, reported.nKeyValue1Extended, reported.nKeyValue2,
                             reported.nKeyValue2Extended, reported.nModifier, text);
}

void TKeyTrap::macroKey(const KeyTrapKeyboardRecord& record, bool& blocked) {
    if (!OnRecordKeyboardMacroKeyEx) return;
    if (macroKeyList_.size() > kMacroListLimit) {
        // The recording is full: keys are neither recorded nor swallowed any
        // more, so the keyboard goes back to the desktop.
        if (macroHookGrabs_) {
            macroHookGrabs_ = false;
            installKeyboardHook(&TKeyTrap::MacroKeyExHookProc, 0);
        }
        return;
    }
    // Virtual-key codes end at 254; anything else cannot be a key and would
    // index outside the key states.
    if (record.vkCode == 0 || record.vkCode > 0xFF) return;

    const bool press = (record.flags & kt::kKeyFlagUp) == 0;
    const std::uint16_t extended = (record.flags & kt::kKeyFlagExtended) ? 1 : 0;
    const auto vk = static_cast<std::uint16_t>(record.vkCode);
    bool& keyState = allKeyState_[vk][extended];

    bool delayDue = false;
    if (lastMacroKey_.vkCode == 0) {
        lastMacroKey_ = record;
        totalMacroTime_ = 0;
    } else if (press && record.vkCode == lastMacroKey_.vkCode &&
               (record.flags & kt::kKeyFlagExtended) == (lastMacroKey_.flags & kt::kKeyFlagExtended) &&
               (lastMacroKey_.flags & kt::kKeyFlagUp) == 0) {
        // A repeat of the held key: the delay keeps growing from its press.
        totalMacroTime_ = record.time - lastMacroKey_.time;
    } else {
        totalMacroTime_ = record.time - lastMacroKey_.time;
        lastMacroKey_ = record;
        if (!press) keyState = false;
        delayDue = true;
    }

    if (delayDue && totalMacroTime_ != 0) {
        totalMacroTime_ = std::min<std::uint32_t>(totalMacroTime_, 0xFFFF);
        TMACROKEYHOOK delay;
        delay.nKeyType = kMacroEntryDelay;
        delay.nKeyValue = static_cast<std::uint16_t>(totalMacroTime_);
        macroKeyList_.push_back(delay);
    }

    // While recording every key is swallowed.
    blocked = true;

    if (keyState) return;  // a press already recorded
    if (press) keyState = true;
    TMACROKEYHOOK entry;
    entry.nKeyType = kMacroEntryKey;
    entry.nKeyState = press ? 1 : 0;
    entry.nKeyValue = vk;
    entry.nKeyValueExtended = extended;
    macroKeyList_.push_back(entry);

    const std::uint32_t totalTime = std::min<std::uint32_t>(totalMacroTime_, 0xFFFF);
    OnRecordKeyboardMacroKeyEx(1, vk, press ? 1 : 0, extended, static_cast<double>(record.time), totalTime,
                               GetKeyDescription(vk, extended), press ? QStringLiteral("Down") : QStringLiteral("Up"),
                               macroKeyList_);
}

void TKeyTrap::mouse(std::uint32_t message, const KeyTrapMouseRecord& record, bool& blocked) {
    if (message == kt::kWmMouseMove) return;
    if (record.flags & kt::kMouseFlagInjected) return;  // our own synthetic input passes
    // Only the messages the state set can name take part.
    if (message < kt::kWmMouseFirst || message > kt::kWmMouseFirst + 15) return;

    const int state = (message == kt::kWmLButtonUp || message == kt::kWmRButtonUp || message == kt::kWmMButtonUp ||
                       message == kt::kWmXButtonUp)
                          ? 0
                          : 1;
    const auto high = static_cast<std::uint16_t>(record.mouseData >> 16);
    TMouseButtons button = TMouseButtons::BUTTON_NONE;
    switch (message) {
        case kt::kWmLButtonDown:
        case kt::kWmLButtonUp: button = TMouseButtons::LCLICK; break;
        case kt::kWmRButtonDown:
        case kt::kWmRButtonUp: button = TMouseButtons::RCLICK; break;
        case kt::kWmMButtonDown:
        case kt::kWmMButtonUp: button = TMouseButtons::MCLICK; break;
        case kt::kWmXButtonDown:
        case kt::kWmXButtonUp:
            if (high == kt::kXButton1) button = TMouseButtons::XCLICK4;
            else if (high == kt::kXButton2) button = TMouseButtons::XCLICK5;
            break;
        case kt::kWmMouseWheel: {
            const auto delta = static_cast<std::int16_t>(high);
            if (delta > 0) button = TMouseButtons::WHEELUP;
            else if (delta < 0) button = TMouseButtons::WHEELDOWN;
            break;
        }
        default: break;
    }

    if (!OnHookMouseButton) return;
    const auto stateBit = static_cast<TMouseButtonStateSet>(1u << (message - kt::kWmMouseFirst));
    for (const TMouseHookDetail& object : mouseHookObjects_) {
        if (object.MouseButton != button || (object.MouseStateSet & stateBit) == 0) continue;
        // The first match decides; one that keeps its own function passes.
        if (object.ModifiedFunction != button) OnHookMouseButton(button, state, blocked);
        return;
    }
}

}  // namespace px
