#include "platform/image/ImagePreview.h"

#include "platform/image/ColourProfile.h"
#include "platform/image/HeifGridPreview.h"
#include "platform/image/HeifSupport.h"
#include "platform/image/ImageFile.h"
#include "platform/image/VipsSupport.h"
#include "runtime/Cancellation.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/RegularFile.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// libvips' largest side: a box this big never shrinks anything.
constexpr int unboundedSide = 10'000'000;

int boxSide(int maxSide) { return maxSide > 0 ? maxSide : unboundedSide; }

class DecodeFailed : public Error {
public:
    using Error::Error;
};

// --- pictures in memory ---

Bitmap withAlpha(Bitmap image) {
    if (image.channels == 4) return image;
    Bitmap out = image;
    out.channels = 4;
    out.pixels.assign(out.rowBytes() * std::size_t(out.height), 255);
    std::size_t count = std::size_t(image.width) * std::size_t(image.height);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* s = &image.pixels[i * std::size_t(image.channels)];
        std::uint8_t* d = &out.pixels[i * 4];
        bool grey = image.channels <= 2;
        d[0] = s[0];
        d[1] = grey ? s[0] : s[1];
        d[2] = grey ? s[0] : s[2];
        if (image.channels == 2) d[3] = s[1];
    }
    return out;
}

Bitmap fitted(Bitmap image, int maxSide) {
    int longest = std::max(image.width, image.height);
    if (maxSide <= 0 || longest <= maxSide) return image;
    double scale = double(maxSide) / longest;
    int width = std::max(1, int(std::lround(image.width * scale)));
    int height = std::max(1, int(std::lround(image.height * scale)));
    auto resized = resampledLanczos(image, width, height);
    if (!resized) throw DecodeFailed("The picture could not be resized.");
    return *resized;
}

// The last steps every path shares: 8-bit RGBA, then sRGB. A profile lcms2 cannot use leaves the
// colours as stored, which shows the picture rather than nothing.
Bitmap finished(Bitmap image) {
    image = withAlpha(eightBit(image));
    ColourProfile::convertToSRGB(image);
    image.icc.clear();
    return image;
}

// --- libvips: JPEG, PNG, TIFF, GIF, and raw files' JPEG previews ---

void vipsStep(vips::Image& image, int status, VipsImage*& next) { // by reference: read after the call filled it
    if (status != 0) throw DecodeFailed("libvips could not decode the image: " + vips::takeError());
    image.reset(next);
}

// The image as 8-bit sRGB-encoded RGB(A) in memory, with its ICC profile when it is an RGB one.
// The stop token kills the computation, which libvips checks between tiles.
Bitmap vipsPixels(vips::Image image, const std::stop_token& token) {
    VipsImage* next = nullptr;
    VipsInterpretation kind = vips_image_guess_interpretation(image.get());
    Bytes icc;
    if (kind == VIPS_INTERPRETATION_sRGB || kind == VIPS_INTERPRETATION_RGB16 || kind == VIPS_INTERPRETATION_RGB) {
        const void* data = nullptr;
        std::size_t size = 0;
        if (vips_image_get_typeof(image.get(), VIPS_META_ICC_NAME) != 0 &&
            vips_image_get_blob(image.get(), VIPS_META_ICC_NAME, &data, &size) == 0)
            icc.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    }
    // Grey, 16-bit and CMYK pictures become 8-bit sRGB-encoded colour; alpha stays.
    if (kind != VIPS_INTERPRETATION_sRGB)
        vipsStep(image, vips_colourspace(image.get(), &next, VIPS_INTERPRETATION_sRGB, nullptr), next);
    if (image->Bands > 4) vipsStep(image, vips_extract_band(image.get(), &next, 0, "n", 4, nullptr), next);
    if (image->BandFmt != VIPS_FORMAT_UCHAR) vipsStep(image, vips_cast(image.get(), &next, VIPS_FORMAT_UCHAR, nullptr), next);

    VipsImage* target = image.get();
    std::stop_callback stop(token, [target] { vips_image_set_kill(target, TRUE); });
    std::size_t size = 0;
    void* memory = vips_image_write_to_memory(target, &size);
    if (!memory) {
        std::string why = vips::takeError();
        checkCancelled(token);
        throw DecodeFailed("libvips could not decode the image: " + why);
    }
    Bitmap out;
    out.width = image->Xsize;
    out.height = image->Ysize;
    out.channels = image->Bands;
    out.bitsPerComponent = 8;
    out.pixels.assign(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
    g_free(memory);
    out.icc = std::move(icc);
    if (out.pixels.size() != out.rowBytes() * std::size_t(out.height)) throw DecodeFailed("libvips decoded an image of an unexpected size.");
    return out;
}

// A picture past the size limits is refused on its header, before any decoder starts.
void refuseHuge(const fs::path& file, std::int64_t width, std::int64_t height) {
    if (auto problem = pictureSizeProblem(file, width, height)) throw DecodeFailed(*problem);
}

// Shrink-on-load: JPEG decodes at a fraction of its size, pyramidal TIFF from a smaller level; the
// EXIF orientation is applied.
Bitmap vipsFile(const fs::path& file, int maxSide, const std::stop_token& token) {
    vips::start();
    {
        vips::Image header(vips_image_new_from_file(file.c_str(), nullptr)); // reads the header only
        if (!header) throw DecodeFailed("libvips could not open the image: " + vips::takeError());
        refuseHuge(file, header->Xsize, header->Ysize);
    }
    VipsImage* out = nullptr;
    int side = boxSide(maxSide);
    if (vips_thumbnail(file.c_str(), &out, side, "height", side, "size", VIPS_SIZE_DOWN, nullptr) != 0)
        throw DecodeFailed("libvips could not open the image: " + vips::takeError());
    return vipsPixels(vips::Image(out), token);
}

// --- HEIF ---

Bytes heifProfile(const heif_image_handle* handle) {
    auto type = heif_image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return {};
    Bytes icc(heif_image_handle_get_raw_color_profile_size(handle));
    if (!heif::ok(heif_image_handle_get_raw_color_profile(handle, icc.data()))) return {};
    return icc;
}

// The image of a handle as shown: libheif applies the clean aperture, irot and imir.
Bitmap heifShown(const heif_image_handle* handle) {
    heif::DecodingOptions options(heif_decoding_options_alloc());
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    heif_image* raw = nullptr;
    heif_error e = heif_decode_image(handle, &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get());
    heif::Image image(raw);
    if (!heif::ok(e) || !image) throw DecodeFailed(std::string("libheif could not decode the image: ") + e.message);
    Bitmap out;
    out.width = heif_image_get_width(image.get(), heif_channel_interleaved);
    out.height = heif_image_get_height(image.get(), heif_channel_interleaved);
    out.channels = 4;
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || out.width < 1 || out.height < 1) throw DecodeFailed("libheif decoded no pixels.");
    out.pixels.resize(out.rowBytes() * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.pixels[std::size_t(y) * out.rowBytes()], plane + std::size_t(y) * std::size_t(stride), out.rowBytes());
    return out;
}

// The largest stored thumbnail item of the primary image, if there is one.
heif::Handle heifThumbnail(const heif_image_handle* primary) {
    int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0) return nullptr;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    count = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    heif::Handle best;
    for (int i = 0; i < count; ++i) {
        heif_image_handle* handle = nullptr;
        if (!heif::ok(heif_image_handle_get_thumbnail(primary, ids[std::size_t(i)], &handle))) continue;
        heif::Handle candidate(handle);
        if (!best || heif_image_handle_get_width(handle) > heif_image_handle_get_width(best.get())) best = std::move(candidate);
    }
    return best;
}

// A phone's tile grid decoded at about twice the box's size, its tiles averaged down as they come,
// and turned as shown; nothing when the file is not such a grid, or cannot be read that way.
std::optional<Bitmap> reducedGrid(const fs::path& file, int maxSide, const std::stop_token& token) {
    auto reduced = readOrAbsent([&]() -> std::optional<Bitmap> {
        const std::string bytes = RegularFile::read(file);
        const HeifFile heif = HeifFile::parse(Bytes(bytes.begin(), bytes.end()));
        auto picture = HeifGridPreview::decode(heif, 2 * maxSide, token);
        if (!picture) return std::nullopt;
        return oriented(*picture, heif.primaryOrientation());
    });
    return reduced ? *reduced : std::nullopt;
}

// libheif 1.15 cannot stop inside a decode, so the token is checked around each image.
std::optional<Bitmap> heifPreview(const fs::path& file, int maxSide, ImagePreview::Quality quality,
                                  const std::stop_token& token) {
    heif::Context context(heif_context_alloc());
    if (!heif::ok(heif_context_read_from_file(context.get(), file.c_str(), nullptr)))
        throw DecodeFailed("libheif could not read the file.");
    heif_image_handle* primaryHandle = nullptr;
    if (!heif::ok(heif_context_get_primary_image_handle(context.get(), &primaryHandle))) throw DecodeFailed("The file has no primary image.");
    heif::Handle primary(primaryHandle);
    heif::Handle thumbnail = heifThumbnail(primary.get());
    if (quality == ImagePreview::Quality::quick && !thumbnail) return std::nullopt;
    // A stored thumbnail that fills the box serves the final picture too, at a fraction of the memory.
    const bool thumbnailFills =
        thumbnail && maxSide > 0 &&
        std::max(heif_image_handle_get_width(thumbnail.get()), heif_image_handle_get_height(thumbnail.get())) >= maxSide;
    if (quality == ImagePreview::Quality::final && !thumbnailFills) thumbnail.reset();
    const heif_image_handle* chosen = thumbnail ? thumbnail.get() : primary.get();
    refuseHuge(file, heif_image_handle_get_width(chosen), heif_image_handle_get_height(chosen));
    checkCancelled(token);
    if (!thumbnail && maxSide > 0)
        if (auto reduced = reducedGrid(file, maxSide, token)) {
            reduced->icc = heifProfile(primary.get());
            return fitted(std::move(*reduced), maxSide);
        }
    Bitmap picture = heifShown(chosen);
    checkCancelled(token);
    picture.icc = heifProfile(chosen);
    if (picture.icc.empty()) picture.icc = heifProfile(primary.get());
    return fitted(std::move(picture), maxSide);
}

// --- camera raw ---

struct RecycleRaw {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

// The embedded preview, which the camera rendered already; a raw file without one is developed.
// Nothing when LibRaw does not take the file as raw.
std::optional<Bitmap> rawPreview(const fs::path& file, int maxSide, const std::stop_token& token) {
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(file.c_str()) != LIBRAW_SUCCESS) return std::nullopt;
    refuseHuge(file, raw->imgdata.sizes.width, raw->imgdata.sizes.height);
    int orientation = orientationOfRawFlip(raw->imgdata.sizes.flip);
    int error = 0;
    std::unique_ptr<libraw_processed_image_t, RecycleRaw> thumb;
    if (raw->unpack_thumb() == LIBRAW_SUCCESS) thumb.reset(raw->dcraw_make_mem_thumb(&error));
    checkCancelled(token);
    Bitmap picture;
    if (thumb && thumb->type == LIBRAW_IMAGE_JPEG) {
        vips::start();
        VipsImage* out = nullptr;
        int side = boxSide(maxSide);
        // The raw file's own orientation rules; the preview's EXIF, if any, is left alone.
        if (vips_thumbnail_buffer(thumb->data, thumb->data_size, &out, side, "height", side, "size", VIPS_SIZE_DOWN,
                                  "no_rotate", TRUE, nullptr) != 0)
            throw DecodeFailed("libvips could not decode the raw file's preview: " + vips::takeError());
        picture = vipsPixels(vips::Image(out), token);
    } else if (thumb && thumb->type == LIBRAW_IMAGE_BITMAP && thumb->colors == 3 && thumb->bits == 8) {
        picture.width = thumb->width;
        picture.height = thumb->height;
        picture.channels = 3;
        picture.pixels.assign(thumb->data, thumb->data + thumb->data_size);
        if (picture.pixels.size() != picture.rowBytes() * std::size_t(picture.height)) throw DecodeFailed("The raw preview has an unexpected size.");
        picture = fitted(std::move(picture), maxSide);
    } else {
        raw.reset();
        auto image = ImageFile::open(file);
        if (!image) return std::nullopt;
        picture = fitted(image->decode(), maxSide);
    }
    return oriented(picture, orientation);
}

std::optional<Bitmap> preview(const fs::path& file, int maxSide, ImagePreview::Quality quality, const std::stop_token& token) {
    checkCancelled(token);
    auto container = containerBySignature(file);
    if (!container) return std::nullopt;
    std::optional<Bitmap> picture;
    switch (*container) {
    case ImageContainer::heif: picture = heifPreview(file, maxSide, quality, token); break;
    case ImageContainer::raw:
    case ImageContainer::tiff:
        if (quality == ImagePreview::Quality::quick) return std::nullopt;
        // DNG and most camera formats are TIFF inside; a plain TIFF has no raw data for LibRaw.
        picture = rawPreview(file, maxSide, token);
        if (!picture && *container == ImageContainer::tiff) picture = vipsFile(file, maxSide, token);
        break;
    default:
        if (quality == ImagePreview::Quality::quick) return std::nullopt;
        picture = vipsFile(file, maxSide, token);
        break;
    }
    if (!picture) return std::nullopt;
    return finished(std::move(*picture));
}

} // namespace

std::optional<Bitmap> ImagePreview::decode(const fs::path& file, int maxSide, Quality quality, std::stop_token token) {
    auto picture = readOrAbsent([&] { return preview(file, maxSide, quality, token); });
    return picture ? *picture : std::nullopt;
}

} // namespace shrinkwell
