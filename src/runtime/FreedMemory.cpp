#include "runtime/FreedMemory.h"

#include <mimalloc.h>

namespace shrinkwell {

void returnFreedMemory() {
    mi_collect(true);
}

} // namespace shrinkwell
