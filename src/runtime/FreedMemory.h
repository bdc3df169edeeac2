#pragma once
// Hands the memory freed after a burst of work back to the system.

namespace shrinkwell {

// Encoders free hundreds of megabytes across the allocator's per-thread arenas, which keep the
// pages for reuse; after a burst the process would stay that large while idle. Call it when a
// burst ends (not per allocation: it walks every arena).
void returnFreedMemory();

} // namespace shrinkwell
