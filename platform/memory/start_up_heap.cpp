#include "platform/memory/start_up_heap.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PX_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PX_SANITIZED_HEAP 1
#endif

#if defined(__GLIBC__) && !defined(PX_SANITIZED_HEAP)
#define PX_GLIBC_HEAP 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdlib>

namespace px::memory {

#if PX_GLIBC_HEAP

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
// The header of the heap's top chunk, written where the top begins, must
// stay below the boundary: a page touched before the range is marked keeps
// its 2 MiB of small pages.
constexpr std::uintptr_t kTopHeaderRoom = 4096;
// glibc's defaults for the settings changed here (mallopt has no "back to
// the default" of its own).
constexpr int kDefaultTopPad = 128 * 1024;
constexpr int kDefaultMmapThreshold = 128 * 1024;
constexpr int kDefaultTrimThreshold = 128 * 1024;

constexpr std::uintptr_t alignUp(std::uintptr_t v) { return (v + kLargePage - 1) & ~(kLargePage - 1); }
constexpr std::uintptr_t alignDown(std::uintptr_t v) { return v & ~(kLargePage - 1); }

std::uintptr_t programBreak() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

// Where the heap's top chunk begins: malloc carves from there whatever no
// free chunk holds, and it runs up to the program break.
std::uintptr_t topChunkStart() { return programBreak() - mallinfo2().keepcost; }

}  // namespace

bool StartUpHeap::supported() { return true; }

StartUpHeap::StartUpHeap(std::size_t bytes) {
    if (bytes == 0) return;
    const std::uintptr_t top = topChunkStart();
    const std::uintptr_t boundary = alignUp(top + kTopHeaderRoom);
    // Every thread allocates from the main heap, not from arenas of their own
    // on fresh pages. For the program's life: glibc fixes how many arenas
    // there may be the first time a thread asks for one.
    mallopt(M_ARENA_MAX, 1);
    // The heap grows past the boundary by the whole reserve at once, and the
    // gap below the boundary is held by one block that nobody touches (it
    // costs address space, not memory). Blocks up to two large pages (the
    // gap, a window-sized picture) come from the heap until the start-up
    // ends, not from mappings of their own faulted page by page.
    mallopt(M_TOP_PAD, static_cast<int>(bytes + kLargePage));
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * kLargePage));
    // A request of `size` takes a chunk of size + 8 rounded up to 16 bytes:
    // the top then begins 48 bytes short of the boundary.
    gap_ = std::malloc(boundary - top - 64);
    active_ = true;
    // When the top already held the gap, the heap did not grow, and the
    // reserve is not there yet: a block just larger than what is left of the
    // top makes it grow, with the pad, and given back at once it leaves the
    // pad in place (a trim keeps the pad).
    if (gap_ != nullptr && alignDown(programBreak()) <= boundary) {
        if (void* push = std::malloc(programBreak() - topChunkStart() + kTopHeaderRoom)) {
            // A compiler may drop a malloc whose block is only freed: the
            // block is handed to an empty asm, so it is really asked for.
            asm volatile("" : : "r"(push) : "memory");
            std::free(push);
        }
    }

    // Marked only when the gap was carved from the top as planned: the top
    // now begins just below the boundary, and the heap reaches past it.
    const std::uintptr_t carvedAt = reinterpret_cast<std::uintptr_t>(gap_) - 2 * sizeof(std::size_t);
    const std::uintptr_t newTop = topChunkStart();
    const std::uintptr_t last = alignDown(programBreak());
    if (gap_ == nullptr || carvedAt != top || newTop > boundary || newTop + kTopHeaderRoom < boundary || last <= boundary) return;
    if (madvise(reinterpret_cast<void*>(boundary), last - boundary, MADV_HUGEPAGE) != 0) return;
    begin_ = boundary;
    end_ = last;
}

void StartUpHeap::release() {
    if (!active_) return;
    active_ = false;
    std::free(gap_);
    gap_ = nullptr;
    // Setting the mapping threshold ended glibc's own adjustment of it and
    // of the trim threshold: both stay at their defaults.
    mallopt(M_TOP_PAD, kDefaultTopPad);
    mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
}

#else

bool StartUpHeap::supported() { return false; }

StartUpHeap::StartUpHeap(std::size_t) {}

void StartUpHeap::release() {}

#endif

StartUpHeap::~StartUpHeap() { release(); }

}  // namespace px::memory
