/*
 * Resamples, turns and narrows pictures held in memory, leaving the source as it is and returning
 * a new Bitmap. The new picture starts from withoutPixels, which carries over format and profile,
 * and each function then sets what differs and fills the pixels. Resampling alone goes through
 * libvips, on a borrowed view of the source, and reports failure as an empty optional. Turning and
 * narrowing index the samples directly and unchecked, so the source must hold rowBytes() times
 * height bytes.
 */
#include "platform/image/Bitmap.h"

#include "platform/image/VipsSupport.h"

#include <cstring>

namespace shrinkwell {

namespace {

// Borrows the pixels without copying them, so the Bitmap must stay alive and unchanged until the
// last vips step has run. The result is null when vips refuses the image.
vips::Image wrap(const Bitmap& image) {
    vips::start();
    VipsBandFormat format = image.bytesPerSample() == 2 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
    VipsImage* wrapped = vips_image_new_from_memory(image.pixels.data(), image.pixels.size(), image.width,
                                                    image.height, image.channels, format);
    if (wrapped) wrapped->Type = VIPS_INTERPRETATION_MULTIBAND; // no colour conversion anywhere
    return vips::Image(wrapped);
}

// Everything of a picture but its pixels: copying the whole picture to fill in new pixels wrote
// them twice, and a small result kept the large one's room.
Bitmap withoutPixels(const Bitmap& image) {
    // A field added to Bitmap has to be copied here as well, or the results of all three functions
    // lose it.
    Bitmap out;
    out.width = image.width;
    out.height = image.height;
    out.channels = image.channels;
    out.bitsPerComponent = image.bitsPerComponent;
    out.icc = image.icc;
    return out;
}

} // namespace

std::optional<Bitmap> resampledLanczos(const Bitmap& image, int width, int height) {
    if (width < 1 || height < 1 || image.width < 1 || image.height < 1) return std::nullopt;
    if (image.pixels.size() < image.rowBytes() * std::size_t(image.height)) return std::nullopt;
    vips::Image in = wrap(image);
    if (!in) return std::nullopt;
    VipsImage* out = nullptr;
    // The two scales are separate, so the aspect ratio may change: 4000 x 3000 to 1000 x 600 gives
    // 0.25 and 0.2.
    double hscale = double(width) / image.width, vscale = double(height) / image.height;
    if (vips_resize(in.get(), &out, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) != 0) {
        vips::takeError();
        return std::nullopt;
    }
    vips::Image resized(out);
    if (resized->Xsize != width || resized->Ysize != height) {
        // Rounding in the resampler can leave a row or column over or short: pad by copying the edge.
        VipsImage* fitted = nullptr;
        // The picture stays at 0, 0, so a surplus row or column is cut from the bottom or right.
        if (vips_embed(resized.get(), &fitted, 0, 0, width, height, "extend", VIPS_EXTEND_COPY, nullptr) != 0) {
            vips::takeError();
            return std::nullopt;
        }
        resized.reset(fitted);
    }
    Bitmap result = withoutPixels(image);
    result.width = width;
    result.height = height;
    std::size_t size = 0;
    // vips computes on demand, so resampling may run only here, still reading the source's pixels,
    // and its errors can surface this late.
    void* memory = vips_image_write_to_memory(resized.get(), &size);
    if (!memory) {
        vips::takeError();
        return std::nullopt;
    }
    result.pixels.assign(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
    g_free(memory);
    if (result.pixels.size() != result.rowBytes() * std::size_t(height)) return std::nullopt;
    return result;
}

Bitmap oriented(const Bitmap& image, int orientation) {
    if (orientation < 2 || orientation > 8) return image;
    bool swaps = orientation >= 5;
    Bitmap out = withoutPixels(image);
    out.width = swaps ? image.height : image.width;
    out.height = swaps ? image.width : image.height;
    out.pixels.assign(out.rowBytes() * std::size_t(out.height), 0);
    std::size_t pixelBytes = std::size_t(image.channels) * std::size_t(image.bytesPerSample());
    int W = image.width, H = image.height;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Where output pixel (x, y) comes from in the stored picture.
            int sx = x, sy = y;
            // For orientation 6 a stored 4 x 3 picture becomes 3 x 4. Output (0, 0) reads stored
            // (0, 2), so the bottom left corner moves to the top left, a quarter turn clockwise.
            switch (orientation) {
            case 2: sx = W - 1 - x; sy = y; break;
            case 3: sx = W - 1 - x; sy = H - 1 - y; break;
            case 4: sx = x; sy = H - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = H - 1 - x; break;
            case 7: sx = W - 1 - y; sy = H - 1 - x; break;
            case 8: sx = W - 1 - y; sy = x; break;
            }
            std::memcpy(&out.pixels[std::size_t(y) * out.rowBytes() + std::size_t(x) * pixelBytes],
                        &image.pixels[std::size_t(sy) * image.rowBytes() + std::size_t(sx) * pixelBytes], pixelBytes);
        }
    }
    return out;
}

Bitmap eightBit(const Bitmap& image) {
    if (image.bytesPerSample() == 1) return image;
    Bitmap out = withoutPixels(image);
    out.bitsPerComponent = 8;
    std::size_t count = std::size_t(image.width) * std::size_t(image.height) * std::size_t(image.channels);
    out.pixels.resize(count);
    const auto* in = reinterpret_cast<const std::uint16_t*>(image.pixels.data());
    // The largest value of the source depth maps to 255. With 10 bits, 512 * 255 / 1023 is 127.6,
    // and adding 0.5 before the cut rounds it to 128.
    double scale = 255.0 / double((1u << image.bitsPerComponent) - 1);
    for (std::size_t i = 0; i < count; ++i) out.pixels[i] = std::uint8_t(in[i] * scale + 0.5);
    return out;
}

} // namespace shrinkwell
