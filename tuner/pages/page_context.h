#pragma once
// What the settings pages work on: the current profile of the data module,
// the window's settings state (the unsaved-edits flag, the pointer-settings
// block), and the window's start-up flag, deferred desktop settings and live
// light preview. The main window fills it; tests fill it with their own.

#include "tuner/apply/apply_sequence.h"

#include <QString>

#include <functional>

namespace px {

class TDM;

struct TPageContext {
    TDM& dm;
    TunerSettingsState& state;
    // True while the window's start-up fills the controls: the change
    // handlers then ignore their events. Empty: never.
    std::function<bool()> initializing;
    // Schedules a deferred desktop setting by its keyword.
    std::function<void(const QString& keyword)> scheduleAction;
    // Shows the current profile's light on the mouse at once.
    std::function<void()> previewLedOnDevice;

    bool isInitializing() const { return initializing && initializing(); }
    void schedule(const QString& keyword) const {
        if (scheduleAction) scheduleAction(keyword);
    }
    void previewLed() const {
        if (previewLedOnDevice) previewLedOnDevice();
    }
};

}  // namespace px
