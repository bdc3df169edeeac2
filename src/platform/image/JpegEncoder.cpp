/*
 * Turns a picture in memory into JPEG bytes through libvips: samples go to 8 bits, alpha is
 * flattened away, and a libvips failure gives nothing.
 */
#include "platform/image/JpegEncoder.h"

#include "platform/image/VipsSupport.h"

#include <glib.h>

namespace shrinkwell {

std::optional<std::string> encodeJpeg(const Bitmap& source, int quality) {
    if (source.width <= 0 || source.height <= 0 || source.pixels.empty()) return std::nullopt;
    vips::start();
    const Bitmap image = eightBit(source);
    if (image.pixels.size() < image.rowBytes() * std::size_t(image.height)) return std::nullopt;
    // libvips borrows these pixels without copying them, so `image` must outlive `in` and `flat`;
    // declaring it first ensures that.
    vips::Image in(vips_image_new_from_memory(image.pixels.data(), image.pixels.size(), image.width, image.height,
                                              image.channels, VIPS_FORMAT_UCHAR));
    if (!in) {
        vips::takeError();
        return std::nullopt;
    }
    vips::Image flat;
    VipsImage* toSave = in.get();
    if (image.hasAlpha()) {
        VipsImage* out = nullptr;
        // One value serves every colour band, so RGBA blends onto 255, 255, 255 and leaves three
        // bands.
        VipsArrayDouble* white = vips_array_double_newv(1, 255.0);
        const int failed = vips_flatten(in.get(), &out, "background", white, nullptr);
        vips_area_unref(VIPS_AREA(white));
        if (failed) {
            vips::takeError();
            return std::nullopt;
        }
        flat.reset(out);
        toSave = out;
    }
    void* buffer = nullptr;
    size_t length = 0;
    // libvips evaluates lazily: the flattening set up above runs during this call, reading the
    // borrowed pixels.
    if (vips_jpegsave_buffer(toSave, &buffer, &length, "Q", quality, "strip", TRUE, nullptr)) {
        vips::takeError();
        return std::nullopt;
    }
    std::string bytes(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return bytes;
}

} // namespace shrinkwell
