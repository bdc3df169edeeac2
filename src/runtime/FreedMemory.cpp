#include "runtime/FreedMemory.h"

#include <malloc.h>

namespace shrinkwell {

namespace {

// Blocks from here up are mapped on their own, so a picture's buffers never stay in an arena.
constexpr int mapThreshold = 1 << 20;
// An arena whose free top passes this shrinks at the next large free.
constexpr int trimThreshold = 2 << 20;

} // namespace

void keepArenasSmall() {
    // By default glibc raises both thresholds each time a mapped block is freed (up to 32 and
    // 64 MiB), so after the first decoded picture every worker's arena keeps tens of megabytes at
    // its top; malloc_trim shrinks only the main arena's top, so nothing gave them back. Setting
    // the thresholds turns that raising off.
    mallopt(M_MMAP_THRESHOLD, mapThreshold);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
}

void returnFreedMemory() { malloc_trim(0); }

} // namespace shrinkwell
