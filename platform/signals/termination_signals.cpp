/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop's thread. The handler only sets
 * an atomic flag and writes one byte to a non-blocking pipe; a QSocketNotifier on the pipe's read
 * end drains it and runs the stored callback. The pipe is made by the first watch and reused by
 * later ones. Each watch points the handler at the pipe's write end before installing the
 * handlers. Destruction restores the default actions and then detaches the write end, so a later
 * signal ends the process as usual.
 */
#include "platform/signals/termination_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace px {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The write end of the current watch's pipe; -1 when none. Only
// async-signal-safe calls may touch it from the handler.
std::atomic<int> g_writeFd{-1};
// Set by the handler itself: lock-free, so safe there.
std::atomic<bool> g_received{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onTerminationSignal(int) {
    // The interrupted code may be reading errno, and write can change it, so it is put back on the
    // way out.
    const int saved = errno;
    g_received.store(true);
    const int fd = g_writeFd.load();
    // With no watch the flag is still set, so received() reports the signal even though nobody is
    // woken.
    if (fd >= 0) {
        const char byte = 1;
        // On a full non-blocking pipe the write fails with EAGAIN; the bytes already waiting still
        // wake the notifier, so the result can be ignored.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

int g_fds[2] = {-1, -1};

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    // If pipe2 fails, notifier_ stays null: isWatching() is false and no handlers are installed.
    if (g_fds[0] < 0 && ::pipe2(g_fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_writeFd.store(g_fds[1]);
    notifier_ = new QSocketNotifier(g_fds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) ::sigaction(s, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (notifier_ == nullptr) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) ::sigaction(s, &action, nullptr);
    // The handlers are back to default before the write end is detached, so no handler runs after
    // the watch is gone.
    g_writeFd.store(-1);
}

bool TerminationSignals::received() { return g_received.load(); }

void IgnoreBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

void TerminationSignals::readPipe() {
    char buffer[64];
    bool signalled = false;
    while (::read(g_fds[0], buffer, sizeof buffer) > 0) signalled = true;
    if (signalled && onSignal_) onSignal_();
}

}  // namespace px
