// Linked into every harness that draws widgets. The desktop's font library
// keeps what it looks up for each new font, for the rest of the process: not
// a leak of ours, so LeakSanitizer is told to pass over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
