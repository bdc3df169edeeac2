#include "runtime/FreedMemory.h"

#include <mimalloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace shrinkwell {

void returnFreedMemory() {
    // A forced collect frees the empty pages but leaves their memory to the delay below, which only
    // this thread's next allocation or free would end: a reader that then idles would keep it.
    // One at a time, so two threads ending bursts together cannot leave the delay at zero.
    static std::mutex changing;
    const std::lock_guard lock(changing);
    const long delay = mi_option_get(mi_option_decommit_delay);
    mi_option_set(mi_option_decommit_delay, 0);
    mi_collect(true);
    mi_option_set(mi_option_decommit_delay, delay);
}

void keepFreedPagesForReuse() {
    mi_option_set(mi_option_eager_commit_delay, 0);
    mi_option_set(mi_option_decommit_delay, 10'000); // milliseconds
}

void mapAhead(const void* begin, std::size_t bytes, std::stop_token stop) {
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // Whole pages inside the range only: a page it shares with a neighbour is the neighbour's to map.
    std::uintptr_t from = (std::uintptr_t(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(begin) + bytes) & ~(page - 1);
    // A step at a time: each holds the address-space lock for reading, which a thread mapping or
    // unmapping memory (the window's thread taking a new heap segment included) waits for, and this
    // thread may lose its CPU while it holds it.
    constexpr std::uintptr_t step = 256 << 10;
    while (from < end && !stop.stop_requested()) {
        const std::uintptr_t length = std::min(step, end - from);
        // A failure (a kernel without it, a range unmapped meanwhile) leaves the pages to their first write.
        if (madvise(reinterpret_cast<void*>(from), length, MADV_POPULATE_WRITE) != 0) return;
        from += length;
    }
}

} // namespace shrinkwell
