#pragma once
// The processes of this machine as /proc lists them, and the tree under one
// of them: what a run has to end so that nothing it started outlives it,
// whatever session or process group each process went into.

#include <sys/types.h>

#include <vector>

namespace px::setup {

struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    bool zombie = false;              // ended, waiting for its parent to reap it
    unsigned long long started = 0;   // clock ticks after boot: tells a reused pid
};

// Every process /proc shows now; those that go while it is read are left out.
std::vector<ProcessEntry> listProcesses();

// The processes under `root` in `all`: its children, theirs, and so on.
std::vector<ProcessEntry> descendantsOf(const std::vector<ProcessEntry>& all, pid_t root);

// Sends `signal` to the process `listed` names if that process still lives
// under `ancestor`. A pid is only a number: the process listed may have gone
// and another one, started later, may have its pid now. The process is held
// (a pidfd) before it is looked at again, so the one checked is the one
// signalled. False when it is not that process, is no longer under
// `ancestor`, or is gone.
bool signalIfStillUnder(const ProcessEntry& listed, pid_t ancestor, int signal);

}  // namespace px::setup
