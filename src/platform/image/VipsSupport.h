#pragma once
// Starting libvips once per process and owning its images; used only inside the image layer.
#include <vips/vips.h>

#include <memory>
#include <string>

namespace shrinkwell::vips {

// Starts libvips on first use; safe from any thread.
void start();

struct Unref {
    void operator()(VipsImage* image) const {
        if (image) g_object_unref(image);
    }
};
using Image = std::unique_ptr<VipsImage, Unref>;

// libvips' last error text, cleared.
std::string takeError();

} // namespace shrinkwell::vips
