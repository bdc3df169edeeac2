#include "platform/image/Thumbnail.h"

#include "platform/image/ImageFile.h"
#include "platform/image/VipsSupport.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell::Thumbnail {

namespace {

std::optional<Bitmap> shown(const std::filesystem::path& path, int longestSide) {
    auto file = ImageFile::open(path);
    if (!file) return std::nullopt;
    Bitmap bitmap;
    try {
        bitmap = eightBit(oriented(file->decode(), file->properties().orientation));
    } catch (const ImageFile::DecodeError&) {
        return std::nullopt;
    }
    const int longer = std::max(bitmap.width, bitmap.height);
    if (longer <= longestSide) return bitmap;
    const double scale = double(longestSide) / longer;
    return resampledLanczos(bitmap, std::max(1, int(std::lround(bitmap.width * scale))),
                            std::max(1, int(std::lround(bitmap.height * scale))));
}

} // namespace

std::optional<std::vector<std::uint8_t>> jpeg(const std::filesystem::path& path, int longestSide) {
    auto bitmap = shown(path, longestSide);
    if (!bitmap || bitmap->width < 1 || bitmap->height < 1) return std::nullopt;
    vips::start();
    vips::Image image(vips_image_new_from_memory(bitmap->pixels.data(), bitmap->pixels.size(), bitmap->width,
                                                 bitmap->height, bitmap->channels, VIPS_FORMAT_UCHAR));
    if (!image) return std::nullopt;
    image->Type = bitmap->isRGB() ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    if (bitmap->hasAlpha()) {
        VipsImage* opaque = nullptr;
        if (vips_extract_band(image.get(), &opaque, 0, "n", bitmap->channels - 1, nullptr) != 0) {
            vips::takeError();
            return std::nullopt;
        }
        image.reset(opaque);
    }
    if (!bitmap->icc.empty())
        vips_image_set_blob_copy(image.get(), VIPS_META_ICC_NAME, bitmap->icc.data(), bitmap->icc.size());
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
