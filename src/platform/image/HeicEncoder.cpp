#include "platform/image/HeicEncoder.h"

#include "platform/image/HeifSupport.h"
#include "runtime/AllowedCpus.h"
#include "runtime/Cancellation.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shrinkwell::HeicEncoder {

namespace {

void check(const heif_error& e, const char* step) {
    if (!heif::ok(e)) throw EncodeError(std::string("libheif could not ") + step + ": " + e.message + ".");
}

// An empty 8-bit Y'CbCr 4:2:0 picture (with an alpha plane when asked), described as BT.601 at full
// range: the matrix and range libheif states for its own conversion, and those of JPEG.
heif::Image newYCbCr(int width, int height, bool alpha) {
    heif_image* raw = nullptr;
    check(heif_image_create(width, height, heif_colorspace_YCbCr, heif_chroma_420, &raw), "create an image");
    heif::Image out(raw);
    const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    const struct {
        heif_channel channel;
        int width, height;
    } planes[] = {{heif_channel_Y, width, height},
                  {heif_channel_Cb, chromaWidth, chromaHeight},
                  {heif_channel_Cr, chromaWidth, chromaHeight},
                  {heif_channel_Alpha, width, height}};
    for (int i = 0; i < (alpha ? 4 : 3); ++i)
        check(heif_image_add_plane(out.get(), planes[i].channel, planes[i].width, planes[i].height, 8), "add an image plane");
    std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> nclx(heif_nclx_color_profile_alloc(),
                                                                                   heif_nclx_color_profile_free);
    if (!nclx) throw std::bad_alloc();
    nclx->color_primaries = heif_color_primaries_unspecified;
    nclx->transfer_characteristics = heif_transfer_characteristic_unspecified;
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    check(heif_image_set_nclx_color_profile(out.get(), nclx.get()), "describe the picture's colours");
    return out;
}

std::uint8_t* writablePlane(heif_image* image, heif_channel channel, int& stride) {
    std::uint8_t* data = heif_image_get_plane(image, channel, &stride);
    if (!data) throw EncodeError("libheif could not add an image plane.");
    return data;
}

// An 8-bit colour picture as the Y'CbCr 4:2:0 that libheif would convert it to before coding it, so
// that the RGB picture can go before the encoder runs: given RGB, libheif keeps it through the whole
// encode beside its own converted copy (36 MB more for 12 megapixels, 144 MB for 48). Nothing when
// libswscale cannot convert it.
std::optional<heif::Image> toHeifYCbCr(const Bitmap& image) {
    const bool alpha = image.hasAlpha();
    std::unique_ptr<SwsContext, void (*)(SwsContext*)> scaler(
        sws_getContext(image.width, image.height, alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24, image.width, image.height,
                       alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P,
                       SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr),
        sws_freeContext);
    if (!scaler) return std::nullopt;
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    if (sws_setColorspaceDetails(scaler.get(), bt601, 1, bt601, 1, 0, 1 << 16, 1 << 16) < 0) return std::nullopt;
    heif::Image out = newYCbCr(image.width, image.height, alpha);
    const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr, heif_channel_Alpha};
    std::uint8_t* data[4] = {};
    int strides[4] = {};
    for (int i = 0; i < (alpha ? 4 : 3); ++i) data[i] = writablePlane(out.get(), channels[i], strides[i]);
    const std::uint8_t* source[4] = {image.pixels.data()};
    const int sourceStrides[4] = {int(image.rowBytes())};
    if (sws_scale(scaler.get(), source, sourceStrides, 0, image.height, data, strides) != image.height) return std::nullopt;
    return out;
}

heif::Image toHeifImage(const Bitmap& image) {
    bool grey = image.channels == 1;
    bool alpha = image.hasAlpha();
    bool deep = image.bitsPerComponent > 8;
    if (image.channels == 2) throw EncodeError("libheif could not encode a grey picture with transparency.");
    if (!grey && !deep)
        if (auto converted = toHeifYCbCr(image)) return std::move(*converted);
    heif_colorspace space = grey ? heif_colorspace_monochrome : heif_colorspace_RGB;
    heif_chroma chroma = grey   ? heif_chroma_monochrome
                         : deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* raw = nullptr;
    check(heif_image_create(image.width, image.height, space, chroma, &raw), "create an image");
    heif::Image out(raw);
    heif_channel channel = grey ? heif_channel_Y : heif_channel_interleaved;
    int outBits = deep ? 10 : 8;
    check(heif_image_add_plane(out.get(), channel, image.width, image.height, outBits), "add an image plane");
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(out.get(), channel, &stride);
    if (!plane) throw EncodeError("libheif could not add an image plane.");
    std::size_t row = image.rowBytes();
    if (!deep || image.bitsPerComponent == 10) {
        for (int y = 0; y < image.height; ++y)
            std::memcpy(plane + std::size_t(y) * std::size_t(stride), &image.pixels[std::size_t(y) * row], row);
    } else {
        double scale = 1023.0 / double((1u << image.bitsPerComponent) - 1);
        std::size_t samples = std::size_t(image.width) * std::size_t(image.channels);
        for (int y = 0; y < image.height; ++y) {
            const auto* in = reinterpret_cast<const std::uint16_t*>(&image.pixels[std::size_t(y) * row]);
            auto* dst = reinterpret_cast<std::uint16_t*>(plane + std::size_t(y) * std::size_t(stride));
            for (std::size_t i = 0; i < samples; ++i) dst[i] = std::uint16_t(std::lround(in[i] * scale));
        }
    }
    return out;
}

// HEVC codes 4:2:0 pictures in whole two-pixel steps: a thumbnail with an odd side is padded by the
// encoder and decodes a line larger than the size its ispe states. Such a thumbnail is resampled to
// even sides: the long one kept (one pixel longer when odd), the short one the even size closest to
// the picture's shape.
Bitmap evenSized(const Bitmap& thumbnail) {
    if (thumbnail.width % 2 == 0 && thumbnail.height % 2 == 0) return thumbnail;
    const bool wide = thumbnail.width >= thumbnail.height;
    const int longSide = wide ? thumbnail.width : thumbnail.height, shortSide = wide ? thumbnail.height : thumbnail.width;
    const int evenLong = longSide + longSide % 2;
    const int evenShort = std::max(2, 2 * int(std::lround(double(shortSide) * evenLong / longSide / 2.0)));
    auto resampled = resampledLanczos(thumbnail, wide ? evenLong : evenShort, wide ? evenShort : evenLong);
    if (!resampled) throw EncodeError("libheif could not encode the thumbnail: it could not be brought to an even size.");
    return std::move(*resampled);
}

HeifProperty spatialExtent(int width, int height) {
    Bytes box = {0, 0, 0, 20, 'i', 's', 'p', 'e', 0, 0, 0, 0};
    for (std::uint32_t v : {std::uint32_t(width), std::uint32_t(height)})
        for (int shift = 24; shift >= 0; shift -= 8) box.push_back(std::uint8_t(v >> shift));
    return {"ispe", box};
}

// The size an item is coded at. libheif 1.15 codes a picture with a side below what the encoder
// takes (64 pixels for x265, or an odd side of a grey one) larger, padded right and down, and crops
// it back with a clean aperture anchored at the top left; its ispe then states the cropped size, so
// the crop reaches outside the picture for a reader that trusts ispe. A crop anchored there has the
// coded size of its own size minus twice its offset from the centre.
std::pair<int, int> codedSize(const HeifFile& file, std::uint32_t id, int width, int height) {
    const HeifProperty* clap = file.property(id, "clap");
    if (!clap || clap->box.size() < 40) return {width, height};
    const auto field = [&](std::size_t index) {
        const std::size_t at = 8 + 4 * index;
        return std::uint32_t(clap->box[at]) << 24 | std::uint32_t(clap->box[at + 1]) << 16 |
               std::uint32_t(clap->box[at + 2]) << 8 | std::uint32_t(clap->box[at + 3]);
    };
    for (std::size_t denominator : {1, 3, 5, 7})
        if (field(denominator) == 0) return {width, height};
    const auto side = [&](std::size_t clean, std::size_t offset) {
        return int(std::lround(double(field(clean)) / field(clean + 1) -
                               2.0 * double(std::int32_t(field(offset))) / field(offset + 1)));
    };
    return {side(0, 4), side(2, 6)};
}

HeifProperty codedExtent(const HeifFile& file, std::uint32_t id, int width, int height) {
    const auto [codedWidth, codedHeight] = codedSize(file, id, width, height);
    return spatialExtent(codedWidth, codedHeight);
}

heif_error collect(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<Bytes*>(userdata);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// The orientation properties of the primary image, given to the thumbnail too: it is coded in the
// same stored orientation and must be shown turned the same way.
void orientThumbnail(HeifFile& file, std::uint32_t thumbnail) {
    if (file.orientationOf(thumbnail) == file.primaryOrientation()) return;
    for (const auto& a : file.associationsOf(file.primaryId())) {
        const HeifProperty& p = file.properties()[a.property - 1];
        if (p.type == "irot" || p.type == "imir") file.associate(thumbnail, p, HeifFile::Necessity::essential);
    }
}

} // namespace

// Photo quality -> libheif quality (x265, 4:2:0, libheif's default tuning), chosen with bench/photo on
// the phone JPEGs and HEICs of the fixtures, a DNG rendering and generated texture, gradient and text
// pictures. Ratio: copy over original, median of the set. Distance: butteraugli, the worst local
// difference; "1:1" compares every pixel (median/worst of the set), "screen" the six phone photos
// shown whole at a third of each side (median/worst); below 1 a person does not see a difference.
//   level     photo q  libheif q  ratio  phone JPEGs  1:1 distance  screen distance
//   high      0.85     60         0.81   0.68-0.75    1.48 / 2.13   0.54 / 0.85
//   balanced  0.75     50         0.50   0.42-0.47    2.43 / 2.73   0.85 / 1.10
//   smaller   0.60     40         0.26   0.22-0.23    3.90 / 4.53   1.41 / 1.80
// Balanced is the highest libheif quality at which every phone JPEG still shrinks by well over 35%
// (at 55 the 12-megapixel JPEG keeps 64%). High is the knee of the curve: 70 keeps that JPEG at its
// full size for little gain in distance (1.42). Smaller trades fine texture and the edges of small
// text, which soften at 1:1, for a quarter of the size. Phone HEICs barely shrink at High (ratio
// 0.9-1.3): those copies are kept as they are. In between, and outside the levels, the scale is
// interpolated linearly.
int libheifQuality(double quality) {
    struct Anchor {
        double photo;
        double libheif;
    };
    static constexpr Anchor anchors[] = {{0.0, 0}, {0.6, 40}, {0.75, 50}, {0.85, 60}, {1.0, 100}};
    double q = std::isnan(quality) ? 0.75 : std::clamp(quality, 0.0, 1.0);
    for (std::size_t i = 1; i < std::size(anchors); ++i) {
        const Anchor& lo = anchors[i - 1];
        const Anchor& hi = anchors[i];
        if (q <= hi.photo)
            return int(std::lround(lo.libheif + (q - lo.photo) / (hi.photo - lo.photo) * (hi.libheif - lo.libheif)));
    }
    return 100;
}

namespace {

// What the coding of a picture needs to know of it once libheif holds it.
struct Shape {
    int width = 0;
    int height = 0;
    bool grey = false;
    bool alpha = false;
};

// `picture` stays the caller's, held until the file is written.
HeifFile encodePicture(heif_image* picture, Shape shape, double quality, const Metadata& metadata,
                       const std::stop_token& stop) {
    const int width = shape.width, height = shape.height;
    if (!metadata.icc.empty())
        check(heif_image_set_raw_color_profile(picture, "prof", metadata.icc.data(), metadata.icc.size()),
              "attach the colour profile");

    heif::Context context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    check(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder),
          "find an HEVC encoder");
    heif::Encoder encoder(rawEncoder);
    check(heif_encoder_set_lossy_quality(encoder.get(), libheifQuality(quality)), "set the quality");
    // One picture has no use for more than one frame thread: x265 would size them by the machine and
    // set up each, for the same bytes at about 6% more CPU.
    check(heif_encoder_set_parameter_string(encoder.get(), "x265:frame-threads", "1"), "set the encoder's threads");
    if (const AllowedCpus cpus = AllowedCpus::ofThisProcess(); cpus.restricted()) {
        // x265 would size its pool by the whole machine; its threads stay inside the allowed CPUs
        // (see AllowedCpus.cpp).
        const std::string pool = std::to_string(cpus.count());
        check(heif_encoder_set_parameter_string(encoder.get(), "x265:pools", pool.c_str()), "set the encoder's threads");
    }

    heif::EncodingOptions options(heif_encoding_options_alloc());
    options->save_alpha_channel = shape.alpha;
    // libheif wraps pictures in a one-tile grid for older Apple readers; it cannot decode such a grid
    // back to grey, so grey pictures (auxiliary images) are written as plain images.
    options->macOS_compatibility_workaround = !shape.grey;
    if (metadata.orientation >= 1 && metadata.orientation <= 8)
        options->image_orientation = heif_orientation(metadata.orientation);
    heif_image_handle* rawHandle = nullptr;
    checkCancelled(stop);
    check(heif_context_encode_image(context.get(), picture, encoder.get(), options.get(), &rawHandle),
          "encode the picture");
    heif::Handle handle(rawHandle);
    std::optional<heif_item_id> thumbnailId;
    int thumbnailWidth = 0, thumbnailHeight = 0;
    if (metadata.thumbnail) {
        const Bitmap even = evenSized(*metadata.thumbnail);
        thumbnailWidth = even.width;
        thumbnailHeight = even.height;
        // A plain image: readers look thumbnails up by their thmb reference, never as a grid.
        options->macOS_compatibility_workaround = false;
        options->save_alpha_channel = even.hasAlpha();
        heif::Image small = toHeifImage(even);
        if (!metadata.icc.empty())
            check(heif_image_set_raw_color_profile(small.get(), "prof", metadata.icc.data(), metadata.icc.size()),
                  "attach the colour profile");
        heif_image_handle* rawThumbnail = nullptr;
        checkCancelled(stop);
        check(heif_context_encode_image(context.get(), small.get(), encoder.get(), options.get(), &rawThumbnail),
              "encode the thumbnail");
        heif::Handle thumbnail(rawThumbnail);
        // libheif 1.15's heif_context_assign_thumbnail writes the thmb reference the wrong way round
        // (from the photo to its thumbnail), so the reference is added to the item structure below.
        heif_item_id primary = 0;
        check(heif_context_get_primary_image_ID(context.get(), &primary), "find the photo");
        std::vector<heif_item_id> ids(std::size_t(std::max(0, heif_context_get_number_of_top_level_images(context.get()))));
        heif_context_get_list_of_top_level_image_IDs(context.get(), ids.data(), int(ids.size()));
        for (auto id : ids)
            if (id != primary) thumbnailId = id;
        if (!thumbnailId) throw EncodeError("libheif could not encode the thumbnail.");
    }
    if (!metadata.exif.empty())
        check(heif_context_add_exif_metadata(context.get(), handle.get(), metadata.exif.data(), int(metadata.exif.size())),
              "attach the EXIF data");
    if (!metadata.xmp.empty())
        check(heif_context_add_XMP_metadata(context.get(), handle.get(), metadata.xmp.data(), int(metadata.xmp.size())),
              "attach the XMP data");

    checkCancelled(stop);
    Bytes bytes;
    heif_writer writer{1, collect};
    check(heif_context_write(context.get(), &writer, &bytes), "write the file");
    try {
        HeifFile file = HeifFile::parse(std::move(bytes));
        file.listEachBrandOnce();
        // libheif 1.15 gives a rotated picture and its thumbnail the turned size in their ispe; the
        // size before irot/imir is the stored one, and readers that trust ispe would see the sides
        // swapped.
        file.replaceProperty(file.primaryId(), codedExtent(file, file.primaryId(), width, height));
        if (thumbnailId) {
            file.replaceProperty(*thumbnailId, codedExtent(file, *thumbnailId, thumbnailWidth, thumbnailHeight));
            file.addReference("thmb", *thumbnailId, {file.primaryId()});
            orientThumbnail(file, *thumbnailId);
        }
        file.listTransformsLast();
        return file;
    } catch (const HeifFile::ParseError& e) {
        throw EncodeError(std::string("libheif wrote a file we cannot read back: ") + e.what());
    }
}

// `owned`, when given, is `image` itself, emptied once libheif has its copy.
HeifFile encodeFreeing(const Bitmap& image, Bitmap* owned, double quality, const Metadata& metadata,
                       const std::stop_token& stop) {
    if (image.width < 1 || image.height < 1 || image.pixels.size() < image.rowBytes() * std::size_t(image.height))
        throw EncodeError("libheif could not encode an empty picture.");
    const heif::Image picture = toHeifImage(image);
    const Shape shape{image.width, image.height, image.channels == 1, image.hasAlpha()};
    if (owned) *owned = Bitmap{};
    return encodePicture(picture.get(), shape, quality, metadata, stop);
}

} // namespace

YCbCrPicture::YCbCrPicture(int width, int height) : width_(width), height_(height) {
    if (width < 1 || height < 1) throw EncodeError("libheif could not encode an empty picture.");
    image_ = std::shared_ptr<heif_image>(newYCbCr(width, height, false).release(), heif_image_release);
}

YCbCrPlanes YCbCrPicture::planes() const {
    YCbCrPlanes planes{width_, height_};
    const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (std::size_t i = 0; i < 3; ++i) {
        int stride = 0;
        planes.data[i] = writablePlane(image_.get(), channels[i], stride);
        planes.strides[i] = std::size_t(stride);
    }
    return planes;
}

HeifFile encode(YCbCrPicture&& picture, double quality, const Metadata& metadata, std::stop_token stop) {
    const std::shared_ptr<heif_image> image = std::exchange(picture.image_, nullptr);
    if (!image) throw EncodeError("libheif could not encode an empty picture.");
    return encodePicture(image.get(), Shape{picture.width_, picture.height_}, quality, metadata, stop);
}

HeifFile encode(const Bitmap& image, double quality, const Metadata& metadata, std::stop_token stop) {
    return encodeFreeing(image, nullptr, quality, metadata, stop);
}

HeifFile encode(Bitmap&& image, double quality, const Metadata& metadata, std::stop_token stop) {
    return encodeFreeing(image, &image, quality, metadata, stop);
}

} // namespace shrinkwell::HeicEncoder
