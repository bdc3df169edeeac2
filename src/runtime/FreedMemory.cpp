#include "runtime/FreedMemory.h"

#include <malloc.h>

namespace shrinkwell {

void returnFreedMemory() { malloc_trim(0); }

} // namespace shrinkwell
