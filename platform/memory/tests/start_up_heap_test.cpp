#include "platform/memory/start_up_heap.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using px::memory::StartUpHeap;

namespace {

constexpr std::size_t kReserve = std::size_t{8} << 20;
constexpr std::size_t kBlock = 100 * 1024;

// The VmFlags line of the mapping holding `address`, from /proc/self/smaps.
std::string mappingFlags(std::uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        // A mapping's own line begins "from-to "; its fields follow it.
        unsigned long from = 0;
        unsigned long to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {
            inside = from <= address && address < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return {};
}

// Blocks of `size` bytes, each also written to, as the start-up would.
struct Blocks {
    std::vector<void*> held;
    std::size_t size;
    explicit Blocks(int count, std::size_t bytes = kBlock) : size(bytes) {
        for (int i = 0; i < count; ++i) {
            held.push_back(std::malloc(size));
            static_cast<volatile char*>(held.back())[0] = 1;
        }
    }
    ~Blocks() {
        for (void* p : held) std::free(p);
    }
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;
    int within(std::uintptr_t from, std::uintptr_t to) const {
        int n = 0;
        for (void* p : held) {
            const auto a = reinterpret_cast<std::uintptr_t>(p);
            if (a >= from && a + size <= to) ++n;
        }
        return n;
    }
};

}  // namespace

TEST(StartUpHeap, TheStartUpsAllocationsOnEveryThreadLandOnTheMarkedLargePages) {
    if (!StartUpHeap::supported()) GTEST_SKIP() << "not glibc's allocator";
    StartUpHeap heap(kReserve);
    ASSERT_NE(heap.begin(), 0u);
    EXPECT_EQ(heap.begin() % (2u << 20), 0u);
    EXPECT_GE(heap.end() - heap.begin(), kReserve);
    EXPECT_NE(mappingFlags(heap.begin()).find(" hg"), std::string::npos) << mappingFlags(heap.begin());

    // The first block begins just short of the boundary; the rest lie past
    // it, and so does a picture's worth that would otherwise be mapped apart.
    Blocks here(20);
    const Blocks picture(1, std::size_t{3} << 20);
    EXPECT_EQ(picture.within(heap.begin(), heap.end()), 1);
    int there = 0;
    std::thread worker([&] {
        Blocks own(20);
        there = own.within(heap.begin(), heap.end());
    });
    worker.join();
    EXPECT_GE(here.within(heap.begin(), heap.end()), 19);
    EXPECT_EQ(there, 20);
}

TEST(StartUpHeap, ReleasedTheUnusedReserveIsTrimmedAway) {
    if (!StartUpHeap::supported()) GTEST_SKIP() << "not glibc's allocator";
    StartUpHeap heap(kReserve);
    ASSERT_NE(heap.begin(), 0u);
    EXPECT_GE(mallinfo2().keepcost, kReserve);
    heap.release();

    // The next large block given back trims the top of the heap, and a
    // picture's worth is mapped apart again.
    { Blocks one(1); }
    EXPECT_LT(mallinfo2().keepcost, std::size_t{1} << 20);
    const Blocks picture(1, std::size_t{3} << 20);
    EXPECT_EQ(picture.within(heap.begin(), reinterpret_cast<std::uintptr_t>(sbrk(0))), 0);
}
