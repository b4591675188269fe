#pragma once
// The processes of this machine as /proc lists them, and the tree under one
// of them: what a run has to end so that nothing it started outlives it,
// whatever session or process group each process went into.

#include <sys/types.h>

#include <set>
#include <vector>

namespace px::setup {

struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    bool zombie = false;  // ended, waiting for its parent to reap it
};

// Every process /proc shows now; those that go while it is read are left out.
std::vector<ProcessEntry> listProcesses();

// The processes under `root` in `all` (its children, theirs, and so on),
// leaving out the children of `root` named in `keptChildren` and whatever
// is under them.
std::vector<ProcessEntry> descendantsOf(const std::vector<ProcessEntry>& all, pid_t root, const std::set<pid_t>& keptChildren);

// The children `root` has now.
std::set<pid_t> childrenOf(const std::vector<ProcessEntry>& all, pid_t root);

}  // namespace px::setup
