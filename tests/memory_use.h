#pragma once

// The memory a test process holds, for the soak tests: the heap in use and
// the resident size, read after the allocator has handed back what it can.
//
// Under AddressSanitizer freed memory waits in a quarantine (256 MB unless
// told otherwise) before it is used again, so the resident memory of a
// sanitized process grows with everything it ever freed until the
// quarantine is full, leak or no leak. A soak keeps the quarantine small (a
// few megabytes, full after the first tasks), which leaves the growth that
// real leaks and ever-growing bookkeeping would cause. The heap in use does
// not count the quarantine: it is what the program still holds.

#include <QPixmapCache>

#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own (its header is not installed everywhere).
extern "C" void __sanitizer_purge_allocator();
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace memory_use {

// Hands the allocator's free memory back to the system, so that what stays
// resident is what the process still uses; returns the heap in use in kB.
inline long ReleaseFreeMemory() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
#endif
}

// The heap in use in kB as ReleaseFreeMemory gives it, without Qt's pixmap
// cache. The style keeps the pictures of the buttons it has painted there,
// up to the cache's limit (QPixmapCache::cacheLimit(), 10 MB) past which it
// drops the oldest. They come as widgets are first painted in each of their
// states: in a sanitized build some 100 kB more after a window's second run
// than after its first, and then no more. Qt's own, bounded, and none of
// the program's, but enough to hide a leak of a few hundred bytes a task.
inline long HeapInUseAtRest() {
    QPixmapCache::clear();
    return ReleaseFreeMemory();
}

// The resident memory of a process in kB; 0 when it cannot be read.
inline long ResidentKb(pid_t pid = getpid()) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

}  // namespace memory_use
