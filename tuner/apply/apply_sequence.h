#pragma once
// Everything Tuner sends to the mouse, and when: Apply (save everything,
// apply the desktop pointer settings on the worker thread, write both onboard
// modes in one write session, tell Sentry), the mode and profile switches,
// "Restore light" and the live light preview.
//
// The order of the commands, their addresses and bytes and the pauses
// between them are the mouse's protocol and stay exactly as they are. Unlike
// a fire-and-forget sender, every command's result is looked at: a sequence
// stops at the first report the mouse does not take, still tries to close
// its write session, tells the user, and reports the failure to its caller.
// Sequences never nest: while one runs (it lets the window handle its events
// at fixed points, so other clicks do arrive), every other one is refused.
//
// Main thread only, except the pointer settings that Apply hands to the
// worker thread on a copy of their block.

#include "core/device/ko_hid_data.h"
#include "core/services/ko_thread.h"
#include "core/records/profile_records.h"
#include "tuner/apply/windows_mouse_settings.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

namespace px {

class TDM;
class TDeviceWriteSession;

namespace registry {
class Backend;
}

// What the main window keeps for its device sequences, one copy per run.
struct TunerSettingsState {
    // Unsaved profile edits: set by the pages, the button menus and Reset
    // All; cleared by the start-up and by Apply (right after its saves, also
    // when the mouse then turns out to be absent). OK and Cancel consult it.
    bool SettingsChanged = false;
    TPointerSettingsBlock PointerSettingsBlock;
    // The bytes of the apply command sent by Apply and "Restore light": the
    // first is 1 at each use, the second the profile index of the last
    // profile switch of the run (0 before any).
    std::array<std::uint8_t, 2> ApplyCommandParams{0, 0};
    // The light as last loaded or written; "Restore light" writes it back.
    TLEDCONFIG FPreSavedLedConfig;
};

// PointerSettingsBlock := pointer speed, wheel lines and acceleration of a
// profile.
void FillPointerSettingsBlock(TPointerSettingsBlock& block, MouseProfileInfoView<const std::uint8_t> profile);

// The texts the sequences show (English; the dialog translates them).
namespace apply_text {
inline constexpr const char* kWarning = "Warning";
inline constexpr const char* kConnectBeforeApply = "    Please connect your mouse device before apply new settings!";
inline constexpr const char* kDeviceFailed =
    "The mouse did not take the new settings. Please check its connection and try again.";
// Apply's last step failed: the apply command was taken, so the settings are
// in force, but the mouse refused to end the write session.
inline constexpr const char* kSessionNotClosed =
    "The mouse took the new settings but did not end the write session. If it does not respond as expected, unplug it "
    "and plug it in again.";
inline constexpr const char* kNotSaved = "The settings could not be saved!";
}  // namespace apply_text

// Shows kNotSaved; when a profile file lies behind another user's link,
// which no save follows, or a damaged store file is held from saves, the
// dialog says so too and names it.
void TellSettingsNotSaved(TDM& dm);

class TApplySequence {
public:
    using Wait = std::function<void(std::chrono::milliseconds)>;

    // How the sequences meet the window around them. Empty members take the
    // defaults given.
    struct Hooks {
        // Let the message loop handle everything pending (default: the
        // application's processEvents).
        std::function<void()> processPendingMessages;
        // A plain pause of the protocol (default: waitHandlingEvents, so the
        // window keeps answering). Tests record the pauses instead.
        Wait wait;
        // The window's refresh after a switch changed the current profile:
        // the macro sub-menu, and every page through the command fan-out
        // with the record given. Default: nothing to refresh.
        std::function<void()> rebuildMacroMenu;
        std::function<void(void* record, int size)> refreshPages;
    };

    enum class Outcome {
        Done,     // the commands were sent and taken
        Nothing,  // nothing to do (the active mode clicked again, an index out of range)
        Busy,     // another sequence runs: refused, nothing done
        Failed,   // a command was not taken (or Apply found no mouse); the user was told
    };

    // `registryBackend` is the store of "ProfileID" (null: the process's).
    TApplySequence(TkoHIDData& hid, TDM& dm, TunerSettingsState& state, TWindowsMouseSettings& mouseSettings,
                   std::shared_ptr<registry::Backend> registryBackend = {});
    // Waits for the pointer settings handed to the worker thread.
    ~TApplySequence();
    TApplySequence(const TApplySequence&) = delete;
    TApplySequence& operator=(const TApplySequence&) = delete;

    void setHooks(Hooks hooks);

    // True while a sequence runs.
    bool busy() const { return busy_; }
    // Called with true when a sequence starts and with false when it ends.
    void setRunningObserver(std::function<void(bool running)> observer);

    // Apply: true when everything was saved and both modes were written. The
    // mouse's taking its apply command is what counts: a session it then
    // does not close is told to the user, but the settings are in force.
    bool ApplyToDevice();
    // One mode's button map, macro blocks, light and CPI table from a copy of
    // the profile (the fourth and fifth buttons exchanged, eight buttons, the
    // eighth as function type 13). 0 or the error of the first failed write.
    int WriteProfileSlotToDevice(const TMOUSEPROFILEINFO& AProfileInfo, int ASlot);
    // The mode buttons (mode index 0 or 1). As in Apply, the mouse's taking
    // the apply command is what counts: a close it refuses once and takes
    // when tried again is no failure, and one refused twice is told as a
    // session not ended, the switch done.
    Outcome SwitchMode(int AProfileGroupIndex);
    // The profile buttons (profile index 0 to 4); the close as in SwitchMode.
    Outcome SwitchProfile(int AProfileIndex);
    // "ProfileID" := the index, in the existing key only: false (and nothing
    // created) when the key does not exist.
    bool WriteProfileIDToRegistry(int AProfileIndex);
    Outcome RestoreLight();
    // The colour and breathing changes: the current profile's light shown on
    // the mouse at once, without the apply command.
    Outcome PreviewLedOnDevice();

    // Whether the mouse's command collection is present.
    bool IsMousePresent();
    // The presence test telling a missing mouse from one this user may not open.
    TkoHIDData::TDeviceAccess MouseAccess();

private:
    class BusyScope;
    void pump();
    void pumpAndWait(int milliseconds);
    void wait(int milliseconds);
    // Runs the steps in order; the first one that fails ends them. Its error.
    static int firstFailure(std::initializer_list<std::function<int()>> steps);
    // After a failed step: close the session whatever state it is in, end
    // it, and tell the user.
    void abandonSession(TDeviceWriteSession& session);
    // The close once the apply command was taken, and the session's end;
    // false when the mouse refused it twice (the settings are in force all
    // the same). Apply and both switches share it.
    bool closeAfterApplyCommand(TDeviceWriteSession& session);
    bool saveEverything();
    void readCurrentCpiIndex();
    int writeSlotOfMode(int slot, std::uint8_t& rateCode);
    void refreshAfterSwitch();

    TkoHIDData& hid_;
    TDM& dm_;
    TunerSettingsState& state_;
    TWindowsMouseSettings& mouseSettings_;
    std::shared_ptr<registry::Backend> registryBackend_;
    Hooks hooks_;
    bool busy_ = false;
    std::function<void(bool)> runningObserver_;
    TkoThreadOwner workerOwner_;
};

}  // namespace px
