#pragma once
// The threads Qt's raster engine paints with, beside the window's thread.

class QThreadPool;

namespace shrinkwell {

// Qt's raster engine splits a large fill among the threads of QThreadPool::globalInstance(), and
// the window's thread waits for every piece: on a busy machine a piece that waits for a CPU holds
// the window up with it. Those threads paint for the window, so each gets the window's short time
// slice, and they are kept, since a thread made later would start with the usual one. Returns
// whether every thread of the pool got it (false where the kernel sets no slice).
bool makePaintThreadsInteractive(QThreadPool& pool);

} // namespace shrinkwell
