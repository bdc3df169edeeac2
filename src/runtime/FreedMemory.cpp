#include "runtime/FreedMemory.h"

#include <mimalloc.h>

#include <mutex>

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

} // namespace shrinkwell
