#pragma once
// For the tests of code that must never block on a named pipe found where a
// file should be: when the code under test has not finished by the
// deadline, the pipes are opened for writing, again and again, so that a
// reader stuck in open() goes on to end of file and the test fails instead
// of hanging the suite.
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace px::testing {

class PipeRelease {
public:
    explicit PipeRelease(QStringList pipes, std::chrono::seconds deadline = std::chrono::seconds(30))
        : pipes_(std::move(pipes)), thread_([this, deadline] { watch(deadline); }) {}
    ~PipeRelease() { finished(); }
    PipeRelease(const PipeRelease&) = delete;
    PipeRelease& operator=(const PipeRelease&) = delete;

    // Ends the watch; true when the code under test got here by itself,
    // false when the pipes had to be opened to free it.
    bool finished() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        return !released_;
    }

private:
    void watch(std::chrono::seconds deadline) {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, deadline, [this] { return done_; })) return;
        released_ = true;
        // Each open() of a pipe the code may make next is freed in turn.
        while (!changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; })) {
            for (const QString& pipe : pipes_) {
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
            }
        }
    }

    QStringList pipes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    bool released_ = false;
    std::thread thread_;
};

}  // namespace px::testing
