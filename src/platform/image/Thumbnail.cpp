/*
 * Makes a small JPEG in memory: ImagePreview decodes the picture near the wanted size, libvips
 * wraps those pixels, drops alpha and encodes them. Failures come back as nothing, with libvips'
 * error text cleared where one of its operations failed.
 */
#include "platform/image/Thumbnail.h"

#include "platform/image/ImagePreview.h"
#include "platform/image/VipsSupport.h"

namespace shrinkwell::Thumbnail {

std::optional<std::vector<std::uint8_t>> jpeg(const std::filesystem::path& path, int longestSide) {
    // Decoded at reduced size (shrink-on-load, the stored thumbnail item, the raw preview), so the
    // memory does not grow with the picture.
    auto bitmap = ImagePreview::decode(path, longestSide, ImagePreview::Quality::final, {});
    if (!bitmap || bitmap->width < 1 || bitmap->height < 1) return std::nullopt;
    vips::start();
    // libvips does not copy this memory, so bitmap must outlive image; declared first, it is
    // destroyed last.
    vips::Image image(vips_image_new_from_memory(bitmap->pixels.data(), bitmap->pixels.size(), bitmap->width,
                                                 bitmap->height, bitmap->channels, VIPS_FORMAT_UCHAR));
    if (!image) return std::nullopt;
    image->Type = VIPS_INTERPRETATION_sRGB;
    if (bitmap->hasAlpha()) {
        VipsImage* opaque = nullptr;
        // Alpha is the last channel, so keeping channels - 1 bands turns RGBA's four into three.
        if (vips_extract_band(image.get(), &opaque, 0, "n", bitmap->channels - 1, nullptr) != 0) {
            vips::takeError();
            return std::nullopt;
        }
        image.reset(opaque);
    }
    void* buffer = nullptr;
    size_t length = 0;
    if (vips_jpegsave_buffer(image.get(), &buffer, &length, "Q", 82, nullptr) != 0) {
        vips::takeError();
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    g_free(buffer);
    return bytes;
}

} // namespace shrinkwell::Thumbnail
