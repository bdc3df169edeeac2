#pragma once
// Hands the memory freed after a burst of work back to the system.

namespace shrinkwell {

// Sets the allocator, once at the start of a program and before its worker threads, so that what a
// thread frees leaves that thread's arena: large blocks are mapped apart and returned as they are
// freed, and an arena shrinks once its free top passes a few megabytes.
void keepArenasSmall();

// Encoders free hundreds of megabytes across the allocator's per-thread arenas, which keep the
// pages for reuse; after a burst the process would stay that large while idle. Call it when a
// burst ends (not per allocation: it walks every arena).
void returnFreedMemory();

} // namespace shrinkwell
