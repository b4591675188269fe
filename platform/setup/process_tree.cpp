#include "platform/setup/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace px::setup {

namespace {

// One process's line of /proc/<pid>/stat: "pid (name) state parent ...",
// its start time the 22nd field. The name may hold spaces and brackets, so
// the fields are read after the last ')'.
bool readEntry(pid_t pid, ProcessEntry& entry) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char line[1024];
    const ssize_t got = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (got <= 0) return false;
    line[got] = '\0';
    const char* end = std::strrchr(line, ')');
    if (end == nullptr || end[1] != ' ' || end[2] == '\0' || end[3] != ' ') return false;
    char* after = nullptr;
    const long parent = std::strtol(end + 4, &after, 10);
    if (after == end + 4) return false;
    // From the 5th field (the process group) on to the 22nd.
    unsigned long long field = 0;
    for (int index = 5; index <= 22; ++index) {
        const char* from = after;
        field = std::strtoull(from, &after, 10);
        if (after == from) return false;
    }
    entry.pid = pid;
    entry.parent = static_cast<pid_t>(parent);
    entry.zombie = end[2] == 'Z' || end[2] == 'X';
    entry.started = field;
    return true;
}

// Through the system calls themselves: this C library's header of them
// declares them for C alone.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U)); }
bool sendThroughPidfd(int pidfd, int signal) { return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0U) == 0; }

// Whether `entry` is under `ancestor` now, its parents read afresh.
bool isUnder(const ProcessEntry& entry, pid_t ancestor) {
    std::set<pid_t> seen;
    ProcessEntry step = entry;
    while (step.parent > 1 && seen.insert(step.parent).second) {
        if (step.parent == ancestor) return true;
        if (!readEntry(step.parent, step)) return false;
    }
    return false;
}

}  // namespace

std::vector<ProcessEntry> listProcesses() {
    std::vector<ProcessEntry> all;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return all;
    while (const dirent* item = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(item->d_name, &end, 10);
        if (pid <= 0 || end == item->d_name || *end != '\0') continue;
        ProcessEntry entry;
        if (readEntry(static_cast<pid_t>(pid), entry)) all.push_back(entry);
    }
    ::closedir(proc);
    return all;
}

std::vector<ProcessEntry> descendantsOf(const std::vector<ProcessEntry>& all, pid_t root) {
    std::multimap<pid_t, const ProcessEntry*> byParent;
    for (const ProcessEntry& e : all) byParent.emplace(e.parent, &e);
    std::vector<ProcessEntry> found;
    std::set<pid_t> seen;
    std::vector<pid_t> parents{root};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        const auto [from, to] = byParent.equal_range(parent);
        for (auto it = from; it != to; ++it) {
            const ProcessEntry& child = *it->second;
            if (child.pid == root) continue;
            // A pid seen twice would be a list read while it changed: once is enough.
            if (!seen.insert(child.pid).second) continue;
            found.push_back(child);
            parents.push_back(child.pid);
        }
    }
    return found;
}

bool signalIfStillUnder(const ProcessEntry& listed, pid_t ancestor, int signal) {
    const int held = openPidfd(listed.pid);
    if (held < 0) return false;
    // The pidfd holds whichever process had the pid when it was opened.
    // While that one is there the pid names it, and its start time read now
    // tells whether it is the one listed; if it has gone meanwhile, the
    // signal sent through the pidfd reaches nobody.
    ProcessEntry now;
    const bool same = readEntry(listed.pid, now) && now.started == listed.started && isUnder(now, ancestor);
    const bool sent = same && sendThroughPidfd(held, signal);
    ::close(held);
    return sent;
}

}  // namespace px::setup
