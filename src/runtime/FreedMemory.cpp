#include "runtime/FreedMemory.h"

#include <mimalloc.h>

namespace shrinkwell {

void returnFreedMemory() {
    mi_collect(true);
}

void keepFreedPagesForReuse() {
    mi_option_set(mi_option_eager_commit_delay, 0);
    mi_option_set(mi_option_decommit_delay, 10'000); // milliseconds
}

} // namespace shrinkwell
