#pragma once

#include <malloc.h>

// Hands the memory that a large piece of work freed back to the system. The allocator keeps freed pages for the
// next allocations, so a process that once read a huge document (or refused one half read) would otherwise stay at
// its peak for the rest of its run.
inline void releaseFreedMemory() {
    malloc_trim(0);
}
