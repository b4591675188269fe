#include "core/services/ko_thread.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace px {

namespace detail {
struct TkoThreadOwnerState {
    // Held while one of the owner's jobs runs. Recursive so that a callback
    // may destroy its own owner without locking itself out.
    std::recursive_mutex running;
    bool alive = true;
};
}  // namespace detail

TkoThreadOwner::TkoThreadOwner() : state_(std::make_shared<detail::TkoThreadOwnerState>()) {}

TkoThreadOwner::~TkoThreadOwner() {
    std::lock_guard lock(state_->running);  // waits for a job of ours that is running
    state_->alive = false;
}

namespace {

struct Job {
    std::shared_ptr<detail::TkoThreadOwnerState> owner;
    TkoThread::TThreadCallFunction func;
    std::vector<std::uint8_t> copy;
};

class Worker {
public:
    Worker() : thread_([this] { run(); }) {}

    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void push(Job job) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    void waitForIdle() {
        if (std::this_thread::get_id() == thread_.get_id()) return;
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

private:
    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                // Jobs queued before the end still run (or are dropped when
                // their owner is gone).
                if (queue_.empty()) return;
                job = std::move(queue_.front());
                queue_.pop_front();
                busy_ = true;
            }
            execute(job);
            job = Job{};  // the copy is released before the worker reports idle
            {
                std::lock_guard lock(mutex_);
                busy_ = false;
            }
            idle_.notify_all();
        }
    }

    static void execute(Job& job) {
        std::lock_guard lock(job.owner->running);
        if (!job.owner->alive) return;
        try {
            job.func(job.copy.data(), static_cast<std::uint32_t>(job.copy.size()));
        } catch (...) {
            // The failure belongs to this job; the worker goes on with the next.
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

Worker& worker() {
    static Worker w;
    return w;
}

}  // namespace

bool TkoThread::ThreadCallFunction(const TkoThreadOwner& owner, TThreadCallFunction Func, const void* Buffer,
                                   std::uint32_t BufferSize) {
    if (BufferSize == 0 || !Buffer || !Func) return false;
    Job job;
    job.owner = owner.state_;
    job.func = std::move(Func);
    const auto* bytes = static_cast<const std::uint8_t*>(Buffer);
    job.copy.assign(bytes, bytes + BufferSize);
    worker().push(std::move(job));
    return true;
}

void TkoThread::WaitForIdle() { worker().waitForIdle(); }

}  // namespace px
