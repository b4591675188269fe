#pragma once
// Pauses of the device sequences that keep the window alive. The mouse's
// protocol fixes minimum pauses between its commands (50 and 100 ms); a
// window that sleeps through them stops painting and stops answering the
// window manager's ping. Waited here, the pause runs the event loop in
// slices of at most kWaitSlice, so the window-system events (paint, expose,
// the ping) are handled at least that often, and it never ends before its
// full length has passed. User input that arrives meanwhile is held off by
// TDeviceSequenceGuard, not here.

#include <chrono>
#include <functional>

namespace px {

inline constexpr std::chrono::milliseconds kWaitSlice{10};

// Waits at least `pause`, handling events on the way. Without an
// application object, or off its thread, it simply sleeps.
void waitHandlingEvents(std::chrono::milliseconds pause);

// Runs `work` on a thread of its own and waits for it handling events, so a
// blocking call (a message that waits for the other program's handler)
// does not freeze the window. Returns when `work` has returned.
void runHandlingEvents(const std::function<void()>& work);

}  // namespace px
