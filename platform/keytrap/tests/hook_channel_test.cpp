#include "platform/keytrap/hook_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <thread>
#include <vector>

namespace px::keytrap {
namespace {

using namespace std::chrono_literals;

// Lets the main thread's event loop run until `done` or a generous limit.
template <class Pred>
bool spinUntil(Pred done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct Seen {
    std::uint32_t message;
    std::uint32_t vk;
    bool keysKnown;
    bool shiftDown;
    std::thread::id thread;
};

struct Recorder {
    std::vector<Seen> seen;
    bool block = false;
    HookChannel* disableFrom = nullptr;  // disables this channel from inside the callback

    static void proc(void* context, int, std::uint32_t message, const void* record, bool* blocked) {
        auto* self = static_cast<Recorder*>(context);
        const auto* key = static_cast<const KeyTrapKeyboardRecord*>(record);
        const KeyStates* keys = HookChannel::currentKeyStates();
        self->seen.push_back({message, key->vkCode, keys != nullptr, keys != nullptr && keys->test(0xA0),
                              std::this_thread::get_id()});
        *blocked = self->block;
        if (self->disableFrom != nullptr) self->disableFrom->disable();
    }
};

KeyTrapKeyboardRecord keyRecord(std::uint32_t vk) { return KeyTrapKeyboardRecord{vk, 0, 0, 0, 0}; }

TEST(HookChannel, DeliversOnTheEnablingThreadWithTheKeyStatesOfTheEvent) {
    HookChannel channel;
    Recorder recorder;
    channel.enable(&Recorder::proc, &recorder);
    KeyStates shift;
    shift.set(0xA0);
    std::thread display([&] {
        channel.post(kWmKeyDown, keyRecord('A'), shift);
        channel.post(kWmKeyUp, keyRecord('A'));
    });
    display.join();
    ASSERT_TRUE(spinUntil([&] { return recorder.seen.size() == 2; }));
    EXPECT_EQ(recorder.seen[0].message, kWmKeyDown);
    EXPECT_EQ(recorder.seen[0].vk, static_cast<std::uint32_t>('A'));
    EXPECT_TRUE(recorder.seen[0].keysKnown);
    EXPECT_TRUE(recorder.seen[0].shiftDown);
    EXPECT_FALSE(recorder.seen[1].shiftDown);
    EXPECT_EQ(recorder.seen[0].thread, std::this_thread::get_id());
    EXPECT_EQ(HookChannel::currentKeyStates(), nullptr);  // only inside a callback
    channel.disable();
}

TEST(HookChannel, WaitReturnsTheVerdict) {
    HookChannel channel;
    Recorder recorder;
    channel.enable(&Recorder::proc, &recorder);
    for (bool block : {true, false}) {
        recorder.block = block;
        std::atomic<int> verdict{-1};
        std::thread display([&] { verdict = channel.postAndWait(kWmKeyDown, keyRecord('B'), 60s) ? 1 : 0; });
        ASSERT_TRUE(spinUntil([&] { return verdict.load() != -1; }));
        display.join();
        EXPECT_EQ(verdict.load(), block ? 1 : 0);
    }
    channel.disable();
}

TEST(HookChannel, AnEventPastItsWaitPassesAndIsNeverDelivered) {
    HookChannel channel;
    Recorder recorder;
    recorder.block = true;
    channel.enable(&Recorder::proc, &recorder);
    // Nobody runs the event loop during the wait, so it times out.
    EXPECT_FALSE(channel.postAndWait(kWmKeyDown, keyRecord('C'), 1ms));
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.seen.empty());

    // Held interruptions end waits at once.
    channel.interruptWaits();
    EXPECT_FALSE(channel.postAndWait(kWmKeyDown, keyRecord('C'), 60s));
    channel.resumeWaits();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.seen.empty());
    channel.disable();
}

TEST(HookChannel, NothingArrivesAfterDisable) {
    HookChannel channel;
    Recorder recorder;
    channel.enable(&Recorder::proc, &recorder);
    channel.post(kWmKeyDown, keyRecord('D'));
    channel.post(kWmKeyUp, keyRecord('D'));
    channel.disable();
    channel.post(kWmKeyDown, keyRecord('E'));
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.seen.empty());

    // Enabled again, only what comes after reaches the new callback.
    Recorder second;
    channel.enable(&Recorder::proc, &second);
    channel.post(kWmKeyDown, keyRecord('F'));
    ASSERT_TRUE(spinUntil([&] { return second.seen.size() == 1; }));
    EXPECT_EQ(second.seen[0].vk, static_cast<std::uint32_t>('F'));
    EXPECT_TRUE(recorder.seen.empty());
    channel.disable();
}

TEST(HookChannel, DisableFromInsideTheCallback) {
    HookChannel channel;
    Recorder recorder;
    recorder.disableFrom = &channel;
    channel.enable(&Recorder::proc, &recorder);
    channel.post(kWmKeyDown, keyRecord('G'));
    channel.post(kWmKeyDown, keyRecord('H'));
    ASSERT_TRUE(spinUntil([&] { return !recorder.seen.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_FALSE(channel.enabled());
}

TEST(HookChannel, DisableFromAnotherThreadWaitsForARunningCallback) {
    HookChannel channel;
    std::atomic<bool> entered{false}, disabling{false}, finished{false}, finishedAtReturn{false};
    struct Context {
        std::atomic<bool>* entered;
        std::atomic<bool>* disabling;
        std::atomic<bool>* finished;
    } context{&entered, &disabling, &finished};
    channel.enable(
        [](void* c, int, std::uint32_t, const void*, bool*) {
            auto* ctx = static_cast<Context*>(c);
            *ctx->entered = true;
            while (!ctx->disabling->load()) std::this_thread::yield();
            for (int i = 0; i < 1000; ++i) std::this_thread::yield();
            *ctx->finished = true;
        },
        &context);
    channel.post(kWmKeyDown, keyRecord('I'));
    std::thread other([&] {
        while (!entered.load()) std::this_thread::yield();
        disabling = true;
        channel.disable();
        finishedAtReturn = finished.load();
    });
    ASSERT_TRUE(spinUntil([&] { return finished.load(); }));
    other.join();
    EXPECT_TRUE(finishedAtReturn.load());
}

}  // namespace
}  // namespace px::keytrap
