#include "platform/setup/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace px::setup {

namespace {

// One process's line of /proc/<pid>/stat: "pid (name) state parent ...".
// The name may hold spaces and brackets, so the fields are read after the
// last ')'.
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
    entry.pid = pid;
    entry.parent = static_cast<pid_t>(parent);
    entry.zombie = end[2] == 'Z' || end[2] == 'X';
    return true;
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

std::vector<ProcessEntry> descendantsOf(const std::vector<ProcessEntry>& all, pid_t root, const std::set<pid_t>& keptChildren) {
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
            if (child.pid == root || (parent == root && keptChildren.count(child.pid) != 0)) continue;
            // A pid seen twice would be a list read while it changed: once is enough.
            if (!seen.insert(child.pid).second) continue;
            found.push_back(child);
            parents.push_back(child.pid);
        }
    }
    return found;
}

std::set<pid_t> childrenOf(const std::vector<ProcessEntry>& all, pid_t root) {
    std::set<pid_t> children;
    for (const ProcessEntry& e : all)
        if (e.parent == root) children.insert(e.pid);
    return children;
}

}  // namespace px::setup
