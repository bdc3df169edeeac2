#pragma once
// Hands the memory freed after a burst of work back to the system, and maps memory ahead of its use.
#include <cstddef>
#include <stop_token>

namespace shrinkwell {

// Encoders free hundreds of megabytes; the allocator keeps freed pages a while for reuse, and after
// a burst the process would stay that large while idle. Call it on the thread that did the work,
// when the burst ends (not per allocation). It touches only that thread's heap and the pages other
// threads left behind, so it never holds up the window's thread.
void returnFreedMemory();

// Call first in a program with a window, or one that frees and asks again for large blocks all the
// time (a scorer's packets and pictures, frame after frame). Pages the allocator handed back are made usable again with
// mprotect, which waits for the process's address-space lock held for writing: a worker the
// scheduler set aside inside that lock then holds up the thread that allocates, the window's thread
// included. So every thread's memory is mapped writable when first reserved (untouched pages cost no
// memory), and freed pages are kept ten seconds before they go back instead of a few milliseconds;
// the end of a burst still hands them back at once (returnFreedMemory).
void keepFreedPagesForReuse();

// Maps the pages of [begin, begin + bytes) as a first write would, without changing what they hold,
// so that the thread that fills them later takes no page fault per page: each costs the kernel a
// zeroed page, and the window's thread filling a list of thousands would take thousands of them in
// its turns. Call it on a worker; it returns early once `stop` is asked for. Safe on memory freed
// meanwhile: a range no longer mapped is skipped, and the contents of one mapped again are kept.
void mapAhead(const void* begin, std::size_t bytes, std::stop_token stop = {});

} // namespace shrinkwell
