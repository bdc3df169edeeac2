#include "platform/image/VipsSupport.h"

#include <mutex>

namespace shrinkwell::vips {

namespace {

// libvips warns once per damaged row or tile: a file cut short, or one claiming rows it does not
// hold, wrote millions of lines to the terminal. What a decode's caller needs comes back as its error.
void ignoreWarning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

} // namespace

void start() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("shrinkwell") != 0) vips_error_clear();
        g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, ignoreWarning, nullptr);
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
