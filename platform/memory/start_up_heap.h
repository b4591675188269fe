#pragma once
// StartUpHeap: the heap a program's start-up grows into, on large pages.
//
// Tuner's start-up touches about ten megabytes of fresh heap before its
// window is on the screen, and every page touched for the first time is a
// fault into the kernel: a few microseconds on a desktop, tens of them on a
// virtual machine, where the faults took longer than the work. Made at the
// top of main(), before Qt allocates, the heap's next `bytes` are laid out
// from a 2 MiB boundary and marked for transparent huge pages, so that the
// start-up faults a few times instead of thousands. Every thread allocates
// from that heap too, not from arenas of their own (for the program's life:
// glibc fixes the number of arenas the first time a thread asks for one; a
// program with a handful of threads loses nothing by it).
//
// Until release(), blocks up to 4 MiB (a window-sized picture) come from that
// heap as well instead of mappings of their own. release() (or the
// destructor) gives the allocator its usual padding, trimming and mapping
// threshold back once the start-up is over: what the start-up did not use is
// returned to the system as usual.
//
// Nothing but some unused address space changes where the allocator is not
// glibc's, under a sanitizer's allocator, or where the kernel has huge pages
// off: allocations then fault page by page as before.

#include <cstddef>
#include <cstdint>

namespace px::memory {

class StartUpHeap {
public:
    explicit StartUpHeap(std::size_t bytes);
    ~StartUpHeap();
    StartUpHeap(const StartUpHeap&) = delete;
    StartUpHeap& operator=(const StartUpHeap&) = delete;

    // The allocator's usual padding, trimming and mapping threshold again;
    // the held gap below the boundary is freed. Once; later calls do nothing.
    void release();

    // Whether this process's allocator can be laid out so at all.
    static bool supported();

    // The range marked for huge pages; empty when nothing was marked.
    std::uintptr_t begin() const { return begin_; }
    std::uintptr_t end() const { return end_; }

private:
    void* gap_ = nullptr;
    bool active_ = false;
    std::uintptr_t begin_ = 0;
    std::uintptr_t end_ = 0;
};

}  // namespace px::memory
