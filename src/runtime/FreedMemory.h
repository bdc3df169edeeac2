#pragma once
// Hands the memory freed after a burst of work back to the system.

namespace shrinkwell {

// Encoders free hundreds of megabytes; the allocator keeps freed pages a while for reuse, and after
// a burst the process would stay that large while idle. Call it on the thread that did the work,
// when the burst ends (not per allocation). It touches only that thread's heap and the pages other
// threads left behind, so it never holds up the window's thread.
void returnFreedMemory();

} // namespace shrinkwell
