#pragma once
// The named mutex that keeps a program to one instance per user: an exclusive
// lock on a file named after it in the per-user runtime folder. Taking it is
// atomic, so two programs started at the same moment cannot both win, and the
// system drops it when the process dies, however it dies, so a crashed
// instance never blocks the next start.

#include <QString>

namespace px::ipc {

class SingleInstance {
public:
    explicit SingleInstance(const QString& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock; false when another process
    // holds it (or the runtime folder cannot be used).
    bool tryAcquire();
    bool isHeld() const { return fd_ >= 0; }
    void release();
    // After a failed tryAcquire: empty when another process holds the lock,
    // else why the lock cannot be taken at all (in English).
    const QString& problem() const { return problem_; }

private:
    QString name_;
    QString problem_;
    int fd_ = -1;
};

}  // namespace px::ipc
