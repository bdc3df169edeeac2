#include "platform/image/VipsSupport.h"

#include <mutex>

namespace shrinkwell::vips {

void start() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("shrinkwell") != 0) vips_error_clear();
        // Photos are decoded whole and once; libvips' operation cache would only hold memory.
        vips_cache_set_max(0);
    });
}

std::string takeError() {
    std::string text = vips_error_buffer();
    vips_error_clear();
    return text;
}

} // namespace shrinkwell::vips
