#pragma once
// Hands the memory freed after a burst of work back to the system.

namespace shrinkwell {

// Encoders free hundreds of megabytes across the allocator's per-thread arenas, which keep the
// pages for reuse; after a burst the process would stay that large while idle. Call it when a
// burst ends (not per allocation: it walks every arena). While a TrimHold is held it only notes
// the call, and the trim is made once the last hold ends.
void returnFreedMemory();

// Held by the main thread while it allocates and frees in bulk (a long request joining the queue).
// A trim walks every arena under its lock, the main thread's too, and sorts every small block freed
// there before it gives pages back: a trimming thread that the scheduler sets aside meanwhile (it
// may run at a lower priority) holds the main thread's next allocation as long. The trim owed when
// the last hold ends runs on a thread of its own.
// Whether a TrimHold is held now.
bool trimsHeld();

class TrimHold {
public:
    TrimHold();
    ~TrimHold();
    TrimHold(const TrimHold&) = delete;
    TrimHold& operator=(const TrimHold&) = delete;
};

} // namespace shrinkwell
