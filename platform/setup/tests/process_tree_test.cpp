/*
 * Checks the process-tree helpers. descendantsOf is tested over a hand-made process list and
 * listProcesses over this machine's real processes. signalIfStillUnder signals a listed process
 * only when the pid, its start time and its ancestry all still match.
 */
#include "platform/setup/process_tree.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <limits>

#include <unistd.h>

#include <algorithm>

namespace px::setup {
namespace {

// Sorts the pids so that the checks do not depend on the order descendantsOf returns them in.
std::vector<pid_t> pids(const std::vector<ProcessEntry>& entries) {
    std::vector<pid_t> out;
    for (const ProcessEntry& e : entries) out.push_back(e.pid);
    std::sort(out.begin(), out.end());
    return out;
}

// 10 ─┬─ 11 ── 12 ── 13
//     ├─ 14 ── 15
//     └─ 16 (ended)
// 20 ── 21
TEST(ProcessTree, TheTreeUnderAProcessHoldsEveryDescendantAndNoOther) {
    // The fields are pid, parent, zombie and start time. The ended process 16 still counts as a
    // descendant.
    const std::vector<ProcessEntry> all = {{10, 1, false, 0},  {11, 10, false, 0}, {12, 11, false, 0}, {13, 12, false, 0},
                                           {14, 10, false, 0}, {15, 14, false, 0}, {16, 10, true, 0},  {20, 1, false, 0},
                                           {21, 20, false, 0}};
    // The tree excludes the process itself and the unrelated tree under 20.
    EXPECT_EQ(pids(descendantsOf(all, 10)), (std::vector<pid_t>{11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(pids(descendantsOf(all, 11)), (std::vector<pid_t>{12, 13}));
    EXPECT_TRUE(descendantsOf(all, 13).empty());
}

// Checks that the real list records the parent and a nonzero start time for this test process.
TEST(ProcessTree, ThisMachinesListHoldsThisProcessWithItsParent) {
    const std::vector<ProcessEntry> all = listProcesses();
    const auto self = std::find_if(all.begin(), all.end(), [](const ProcessEntry& e) { return e.pid == ::getpid(); });
    ASSERT_NE(self, all.end());
    EXPECT_EQ(self->parent, ::getppid());
    EXPECT_FALSE(self->zombie);
    EXPECT_GT(self->started, 0u);
}

// A signal reaches a listed process only while that very process lives under
// the ancestor named: a pid that now names a process started at another time
// (a reused pid) or one elsewhere in the tree is not signalled.
TEST(ProcessTree, ASignalReachesOnlyTheListedProcessUnderItsAncestor) {
    // Two sleeping children of this test process; the sibling serves as a wrong ancestor.
    QProcess child;
    QProcess sibling;
    for (QProcess* p : {&child, &sibling}) {
        p->start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
        ASSERT_TRUE(p->waitForStarted());
    }
    const auto childPid = static_cast<pid_t>(child.processId());
    const std::vector<ProcessEntry> all = listProcesses();
    const auto listed = std::find_if(all.begin(), all.end(), [&](const ProcessEntry& e) { return e.pid == childPid; });
    ASSERT_NE(listed, all.end());
    // Shifting the start time by one either way stands in for a different process that has reused
    // the pid.
    ProcessEntry laterProcess = *listed;
    ++laterProcess.started;
    ProcessEntry earlierProcess = *listed;
    --earlierProcess.started;
    struct Case {
        const char* what;
        ProcessEntry entry;
        pid_t ancestor;
    } const cases[] = {
        {"another process now has the pid, started later", laterProcess, ::getpid()},
        {"another process now has the pid, started earlier", earlierProcess, ::getpid()},
        {"the process is not under the ancestor named", *listed, static_cast<pid_t>(sibling.processId())},
        {"a pid nobody has", {std::numeric_limits<pid_t>::max(), ::getpid(), false, listed->started}, ::getpid()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(signalIfStillUnder(c.entry, c.ancestor, SIGKILL)) << c.what;
        // The child is still running after each refused call, which shows that no SIGKILL was
        // sent.
        EXPECT_EQ(child.state(), QProcess::Running) << c.what;
    }
    // With every detail matching, the child is killed and its exit counts as a crash.
    EXPECT_TRUE(signalIfStillUnder(*listed, ::getpid(), SIGKILL));
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    sibling.kill();
    sibling.waitForFinished();
}

}  // namespace
}  // namespace px::setup
