#include "platform/setup/process_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace px::setup {
namespace {

std::vector<pid_t> pids(const std::vector<ProcessEntry>& entries) {
    std::vector<pid_t> out;
    for (const ProcessEntry& e : entries) out.push_back(e.pid);
    std::sort(out.begin(), out.end());
    return out;
}

// 10 ─┬─ 11 ── 12 ── 13
//     ├─ 14 (kept) ── 15
//     └─ 16 (ended)
// 20 ── 21
TEST(ProcessTree, TheTreeUnderAProcessLeavesOutItsKeptChildrenAndTheirs) {
    const std::vector<ProcessEntry> all = {{10, 1, false},  {11, 10, false}, {12, 11, false}, {13, 12, false},
                                           {14, 10, false}, {15, 14, false}, {16, 10, true},  {20, 1, false},
                                           {21, 20, false}};
    EXPECT_EQ(pids(descendantsOf(all, 10, {14})), (std::vector<pid_t>{11, 12, 13, 16}));
    EXPECT_EQ(pids(descendantsOf(all, 10, {})), (std::vector<pid_t>{11, 12, 13, 14, 15, 16}));
    // Kept names only the root's own children: a grandchild of that pid is still under it.
    EXPECT_EQ(pids(descendantsOf(all, 10, {12})), (std::vector<pid_t>{11, 12, 13, 14, 15, 16}));
    EXPECT_TRUE(descendantsOf(all, 13, {}).empty());
    EXPECT_EQ(childrenOf(all, 10), (std::set<pid_t>{11, 14, 16}));
}

TEST(ProcessTree, ThisMachinesListHoldsThisProcessWithItsParent) {
    const std::vector<ProcessEntry> all = listProcesses();
    const auto self = std::find_if(all.begin(), all.end(), [](const ProcessEntry& e) { return e.pid == ::getpid(); });
    ASSERT_NE(self, all.end());
    EXPECT_EQ(self->parent, ::getppid());
    EXPECT_FALSE(self->zombie);
}

}  // namespace
}  // namespace px::setup
