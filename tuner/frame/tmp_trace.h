/*
 * Appends one line per call to the file named by PX_TRACE: monotonic time, the label, and the
 * calling thread's CPU milliseconds, page faults and context switches.
 */
#pragma once
#include <sys/resource.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
inline void pxT(const char* what) {
    /* Opened once, on the first call; unset or unopenable leaves it null, and every call then
       returns at once. */
    static FILE* out = std::getenv("PX_TRACE") ? std::fopen(std::getenv("PX_TRACE"), "a") : nullptr;
    if (!out) return;
    timespec t{}; clock_gettime(CLOCK_MONOTONIC, &t);
    timespec c{}; clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c);
    rusage u{}; getrusage(RUSAGE_THREAD, &u);
    std::fprintf(out, "%ld.%09ld %s cpu=%.3f minflt=%ld majflt=%ld nvcsw=%ld nivcsw=%ld\n", t.tv_sec, t.tv_nsec, what,
                 c.tv_sec * 1e3 + c.tv_nsec / 1e6, u.ru_minflt, u.ru_majflt, u.ru_nvcsw, u.ru_nivcsw);
    std::fflush(out);
}
