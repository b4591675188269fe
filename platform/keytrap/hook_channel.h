#pragma once
// Carries hook events from the library's display thread to the thread that
// enabled the hook, and verdicts back. The callback runs on the enabling
// thread's Qt event loop. disable() guarantees that the callback is not
// called after it returns: deliveries still queued are dropped, and a call
// from another thread waits for a callback that is running.

#include "platform/keytrap/abi/keytrap.h"

#include <bitset>
#include <chrono>
#include <cstdint>
#include <memory>
#include <variant>

namespace px::keytrap {

// Which virtual keys are down, indexed by virtual-key code.
using KeyStates = std::bitset<256>;

class HookChannel {
public:
    using Record = std::variant<KeyTrapKeyboardRecord, KeyTrapMouseRecord>;

    HookChannel();
    ~HookChannel();
    HookChannel(const HookChannel&) = delete;
    HookChannel& operator=(const HookChannel&) = delete;

    // Installs `proc`, replacing the one installed; deliveries go to the
    // calling thread.
    void enable(KeyTrapHookProc proc, void* context);
    // Removes the callback. Safe to call from inside the callback.
    void disable();
    bool enabled() const;

    // Queues one event for the callback without waiting for it. `keys` is
    // what KeyTrapIsKeyDown answers while the callback runs.
    void post(std::uint32_t message, const Record& record, const KeyStates& keys = {});

    // Queues one event and waits for the callback's verdict: true when it
    // swallowed the event. The wait ends with false (pass) after `timeout`,
    // when the hook is disabled, or while waits are interrupted; the
    // callback then never hears of the event.
    bool postAndWait(std::uint32_t message, const Record& record, std::chrono::milliseconds timeout);

    // On the enabling thread: runs the deliveries queued so far now, instead
    // of at their turn in the event loop. Elsewhere it does nothing.
    void deliverQueued();

    // While at least one interruption is held, waits end at once with
    // "pass". A thread that is about to wait for the display thread holds
    // one, so that the display thread is never stuck waiting for a verdict
    // from that very thread.
    void interruptWaits();
    void resumeWaits();

    // Inside a keyboard callback: the key states sent with the event being
    // delivered; nullptr elsewhere.
    static const KeyStates* currentKeyStates();

private:
    struct Shared;

    std::uint64_t queueLocked(std::uint32_t message, const Record& record, const KeyStates& keys,
                              bool wantsVerdict);
    static void deliver(const std::shared_ptr<Shared>& shared, std::uint64_t generation, std::uint64_t id,
                        bool wantsVerdict, std::uint32_t message, const Record& record, const KeyStates& keys);

    // Shared with the queued deliveries, which may outlive the channel.
    std::shared_ptr<Shared> shared_;
};

// Holds an interruption of a channel's waits for its lifetime.
class InterruptWaits {
public:
    explicit InterruptWaits(HookChannel& channel) : channel_(channel) { channel_.interruptWaits(); }
    ~InterruptWaits() { channel_.resumeWaits(); }
    InterruptWaits(const InterruptWaits&) = delete;
    InterruptWaits& operator=(const InterruptWaits&) = delete;

private:
    HookChannel& channel_;
};

}  // namespace px::keytrap
