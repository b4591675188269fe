// The worker's promises are about order and lifetime, so these tests hold
// jobs back with latches and promises instead of waiting for time to pass.
#include "core/services/ko_thread.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using px::TkoThread;
using px::TkoThreadOwner;

namespace {

// A job that blocks the worker until released, so that later jobs queue up.
class Gate {
public:
    // Queues a one-byte job on the owner. The byte only meets the non-empty-buffer rule that
    // `ZeroBytesStartNothing` expects.
    void queue(const TkoThreadOwner& owner) {
        const std::uint8_t b = 1;
        TkoThread::ThreadCallFunction(
            owner,
            [this](void*, std::uint32_t) {
                // A promise's value can be set only once, so `queue` is meant to be called once
                // per `Gate`, or this `set_value` throws `std::future_error`.
                entered_.set_value();
                // Waiting on a shared future leaves it usable, so this blocks the worker until
                // `release()` runs.
                released_.wait();
            },
            &b, 1);
    }
    // A promise's future can be taken only once, so `waitEntered` can be called only once per
    // `Gate`.
    void waitEntered() { entered_.get_future().wait(); }
    void release() { release_.set_value(); }

private:
    std::promise<void> entered_;
    std::promise<void> release_;
    // `release_` is declared before `released_`, so it is already built when this initializer
    // takes its future. Swapping the declarations would read an unconstructed promise.
    std::shared_future<void> released_ = release_.get_future().share();
};

// Each call fails on one input: size 0, a null buffer with size 12, or an empty function.
TEST(KoThread, ZeroBytesStartNothing) {
    TkoThreadOwner owner;
    std::atomic<int> calls{0};
    const std::uint8_t b = 0;
    EXPECT_FALSE(TkoThread::ThreadCallFunction(owner, [&](void*, std::uint32_t) { ++calls; }, &b, 0));
    EXPECT_FALSE(TkoThread::ThreadCallFunction(owner, [&](void*, std::uint32_t) { ++calls; }, nullptr, 12));
    EXPECT_FALSE(TkoThread::ThreadCallFunction(owner, {}, &b, 1));
    // Drains the worker first, so a wrongly queued job would have run before `calls` is checked.
    TkoThread::WaitForIdle();
    EXPECT_EQ(calls, 0);
}

TEST(KoThread, EachJobRunsOnItsOwnCopyInCallOrderOneAtATime) {
    TkoThreadOwner owner;
    Gate gate;
    gate.queue(owner);
    gate.waitEntered();  // the worker is busy: the next jobs wait in the queue

    std::mutex m;
    std::vector<std::array<std::uint8_t, 12>> seen;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::array<std::uint8_t, 12> settings{};
    // Five jobs of 12 bytes each, filled with 1 through 5.
    for (std::uint8_t apply = 1; apply <= 5; ++apply) {
        settings.fill(apply);  // the caller reuses one buffer, as Apply does
        ASSERT_TRUE(TkoThread::ThreadCallFunction(
            owner,
            [&](void* buffer, std::uint32_t size) {
                // A nonzero value from `fetch_add` means another callback was still running, so
                // this counts an overlap.
                if (running.fetch_add(1) != 0) ++overlaps;
                // A failed assert here returns only from the lambda, but the later size and
                // content checks still catch it.
                ASSERT_EQ(size, 12u);
                std::array<std::uint8_t, 12> copy;
                std::memcpy(copy.data(), buffer, 12);
                // The lock keeps `push_back` from racing even if an overlap happens, so `overlaps`
                // stays the only signal of one.
                std::lock_guard lock(m);
                seen.push_back(copy);
                running.fetch_sub(1);
            },
            settings.data(), 12));
    }
    settings.fill(0xEE);  // changing the caller's buffer now changes nothing queued
    gate.release();
    // `release` comes before the wait, since the gate job would otherwise block the worker
    // forever.
    TkoThread::WaitForIdle();

    ASSERT_EQ(seen.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        std::array<std::uint8_t, 12> expected;
        // Job i must have seen twelve bytes of i + 1, so job 0 saw 1s. Had a job read the caller's
        // buffer at run time, it would have seen 0xEE.
        expected.fill(static_cast<std::uint8_t>(i + 1));
        EXPECT_EQ(seen[i], expected) << "job " << i;
    }
    EXPECT_EQ(overlaps, 0);
}

// The blocker keeps the worker busy, so `gone`'s job is certain to be still queued when `gone` is
// destroyed.
TEST(KoThread, JobsOfADestroyedOwnerNeverRun) {
    TkoThreadOwner blocker;
    Gate gate;
    gate.queue(blocker);
    gate.waitEntered();

    std::atomic<int> goneCalls{0};
    std::atomic<int> aliveCalls{0};
    TkoThreadOwner alive;
    const std::uint8_t b = 1;
    {
        TkoThreadOwner gone;
        TkoThread::ThreadCallFunction(gone, [&](void*, std::uint32_t) { ++goneCalls; }, &b, 1);
    }  // destroyed while its job still waits in the queue
    // Queued behind the dropped job, this shows that skipping it does not also skip later jobs.
    TkoThread::ThreadCallFunction(alive, [&](void*, std::uint32_t) { ++aliveCalls; }, &b, 1);
    gate.release();
    TkoThread::WaitForIdle();
    EXPECT_EQ(goneCalls, 0);
    EXPECT_EQ(aliveCalls, 1);
}

// The owner lives on the heap so another thread can destroy it at a chosen moment while its
// callback blocks.
TEST(KoThread, DestroyingAnOwnerWaitsForItsRunningJob) {
    auto owner = std::make_unique<TkoThreadOwner>();
    std::atomic<bool> finished{false};
    const std::uint8_t b = 1;
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    TkoThread::ThreadCallFunction(
        *owner,
        [&](void*, std::uint32_t) {
            entered.set_value();
            released.wait();
            finished = true;
        },
        &b, 1);
    entered.get_future().wait();

    std::promise<void> destroying;
    std::atomic<bool> finishedWhenDestroyed{false};
    // `finishedWhenDestroyed` records whether the callback had finished by the time `reset`
    // returned.
    std::thread destroyer([&] {
        destroying.set_value();
        owner.reset();
        finishedWhenDestroyed = finished.load();
    });
    destroying.get_future().wait();
    release.set_value();
    destroyer.join();
    EXPECT_TRUE(finishedWhenDestroyed) << "the owner went away while its callback was still running";
    // Leaves the worker empty before the promises the callback captured by reference go out of
    // scope.
    TkoThread::WaitForIdle();
}

// The second job belongs to the same owner as the throwing one and must still run.
TEST(KoThread, AThrowingCallbackEndsOnlyItsOwnJob) {
    TkoThreadOwner owner;
    std::atomic<int> after{0};
    const std::uint8_t b = 1;
    TkoThread::ThreadCallFunction(owner, [](void*, std::uint32_t) { throw std::runtime_error("settings refused"); }, &b, 1);
    TkoThread::ThreadCallFunction(owner, [&](void*, std::uint32_t) { ++after; }, &b, 1);
    TkoThread::WaitForIdle();
    EXPECT_EQ(after, 1);
}

}  // namespace
