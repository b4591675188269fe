#pragma once
// TkoThread: runs a callback once in the background on a private copy of a
// small buffer, so that the caller goes on at once. Tuner's Apply hands the
// desktop pointer and wheel settings to it while it writes the mouse.
//
// All jobs go to one worker thread and run one at a time in call order: when
// Apply is pressed twice quickly, the newer settings are applied last and
// stay, which independent threads could not promise.
//
// A job belongs to a TkoThreadOwner, normally a member of the object whose
// method the callback calls. Destroying the owner drops its jobs that have not
// started and waits for one that is running, so a callback never runs on an
// object that is gone. (A callback must therefore not wait for the thread
// that destroys its owner.)

#include <cstdint>
#include <functional>
#include <memory>

namespace px {

namespace detail {
struct TkoThreadOwnerState;
}

class TkoThreadOwner {
public:
    TkoThreadOwner();
    ~TkoThreadOwner();
    TkoThreadOwner(const TkoThreadOwner&) = delete;
    TkoThreadOwner& operator=(const TkoThreadOwner&) = delete;

private:
    friend class TkoThread;
    std::shared_ptr<detail::TkoThreadOwnerState> state_;
};

class TkoThread {
public:
    // Receives the job's own copy of the caller's buffer.
    using TThreadCallFunction = std::function<void(void* Buffer, std::uint32_t BufferSize)>;

    // Copies BufferSize bytes of Buffer and queues Func for the worker, then
    // returns; the caller's buffer may change or vanish from then on.
    // BufferSize 0 (or no buffer, or no function) queues nothing and returns
    // false. An exception thrown by a callback ends that job only.
    static bool ThreadCallFunction(const TkoThreadOwner& owner, TThreadCallFunction Func, const void* Buffer,
                                   std::uint32_t BufferSize);

    // Blocks until every job queued so far has run or been dropped (tests,
    // and a program that wants its settings applied before it ends). Returns
    // at once when called from a job.
    static void WaitForIdle();
};

}  // namespace px
