/*
 * Opens a picture of any supported container, reports its properties and auxiliary images, and
 * decodes it to a Bitmap on request. The first bytes choose a reader, and that reader fills one
 * State, which the later calls share. For HEIF the State keeps the parsed file and a live libheif
 * context; for the libvips and LibRaw containers it keeps only the path and what was read, so
 * decoding opens the file again. Opening reports failure as an empty result, while decoding the
 * main picture throws DecodeError. Claimed dimensions are checked before pixels are decoded.
 */
#include "platform/image/ImageFile.h"

#include "platform/image/ExifFields.h"
#include "platform/image/Exiv2Setup.h"
#include "platform/image/HeifSupport.h"
#include "platform/image/MpfIndex.h"
#include "platform/image/VipsSupport.h"
#include "runtime/RegularFile.h"
#include "runtime/Utf8.h"

#include <exiv2/exiv2.hpp>
#include <libraw/libraw.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell {

// Filled once by the open function of the container and only read afterwards. `heif`, `heifBytes`,
// `context` and `primary` are set together by openHeif and stay empty for the other containers.
struct ImageFile::State {
    fs::path path;
    ImageContainer container = ImageContainer::jpeg;
    int imageCount = 1;
    ImageProperties properties;
    std::vector<AuxiliaryImage> auxiliary;
    // HEIF
    std::optional<HeifFile> heif;
    Bytes heifBytes;
    // Must stay declared after `heifBytes` and before `primary`. Members are destroyed in reverse
    // order, so the handle goes first, then the context, and last the bytes that the context reads
    // without a copy.
    heif::Context context;
    heif::Handle primary;
    // RAW
    bool rawCutShort = false;
};

namespace {

// 1 GiB, or 1,073,741,824 bytes. It also bounds the JPEG files that openVips reads whole to look
// for auxiliary images.
constexpr std::uintmax_t maxHeifFile = std::uintmax_t(1) << 30;

// Up to `count` bytes from the start of a held file; what a failing read left is cut off.
Bytes readUpTo(const UniqueFd& fd, std::size_t count) {
    Bytes bytes(count);
    std::size_t done = 0;
    while (done < count) {
        // One read may return fewer bytes than asked for, so the loop goes on from `done`. An
        // interrupted call is repeated; end of file (0) or any other error ends the loop with what
        // has arrived.
        const ssize_t n = ::read(fd.get(), bytes.data() + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

// Pictures are opened without blocking and only as regular files: a pipe or a device named like
// a photo reads as nothing instead of holding its reader.
std::optional<Bytes> readWhole(const fs::path& path, std::uintmax_t limit) {
    const UniqueFd fd = RegularFile::open(path);
    struct stat info {};
    // The size is compared with the limit before any buffer is allocated, so a huge file costs no
    // memory. fstat asks about the descriptor already held, not the path, so the size belongs to
    // the file that is then read.
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || std::uintmax_t(info.st_size) > limit) return std::nullopt;
    Bytes bytes = readUpTo(fd, std::size_t(info.st_size));
    // A file that shrank after fstat, or whose read failed midway, counts as unreadable instead of
    // being passed on in part. An empty file passes and gives empty Bytes.
    if (bytes.size() != std::size_t(info.st_size)) return std::nullopt;
    return bytes;
}

// A file shorter than `count` gives fewer bytes and one that cannot be opened gives none, so
// callers must check the size before they index into the result.
Bytes head(const fs::path& path, std::size_t count) {
    const UniqueFd fd = RegularFile::open(path);
    return fd.valid() ? readUpTo(fd, count) : Bytes();
}

// The magic is a list of int so that values such as 0xFF and characters can be mixed without
// narrowing errors; each is cut to a byte for the comparison.
bool startsWith(const Bytes& b, std::initializer_list<int> magic) {
    if (b.size() < magic.size()) return false;
    std::size_t i = 0;
    for (int m : magic)
        if (b[i++] != std::uint8_t(m)) return false;
    return true;
}

// An ISO media file starts with a four-byte box size, then "ftyp", then the major brand in bytes 8
// to 11, hence the minimum of 12 bytes. Only the major brand is compared; the compatible brands
// after it are not looked at.
bool isHeifBrand(const Bytes& b) {
    if (b.size() < 12 || std::memcmp(&b[4], "ftyp", 4) != 0) return false;
    std::string brand(reinterpret_cast<const char*>(&b[8]), 4);
    for (const char* known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "MiHE", "MiHB"})
        if (brand == known) return true;
    return false;
}

// The same box layout as in isHeifBrand, with box type and major brand compared in one go: "ftyp"
// and "crx " are the eight bytes from offset 4.
bool isCr3(const Bytes& b) {
    return b.size() >= 12 && std::memcmp(&b[4], "ftypcrx ", 8) == 0;
}

struct Exiv2Reading {
    Bytes exif;            // re-encoded as a TIFF block (image-structure tags left out by exiv2)
    bool cutShort = false; // strips or tiles that end past the end of the file
    std::vector<AuxiliaryImage> semanticMasks;
};

// DNG and TIFF keep mattes (sky, skin, hair...) as sub-images named by their SemanticName URN. No
// HEIC copy can carry them, so they are listed as not carriable instead of being dropped unseen.
std::vector<AuxiliaryImage> semanticMasks(const Exiv2::ExifData& data) {
    constexpr std::uint16_t semanticName = 0xcd2e;
    std::vector<AuxiliaryImage> masks;
    for (const auto& d : data) {
        if (d.tag() != semanticName || d.count() == 0) continue;
        std::string urn = d.toString();
        // The text is cut at its first NUL, so that terminators or padding stored with the value
        // do not become part of the name. A value with nothing before the NUL is skipped.
        urn.erase(std::find(urn.begin(), urn.end(), '\0'), urn.end());
        if (!urn.empty()) masks.push_back({.urn = urn});
    }
    return masks;
}

// Whether any strip or tile that an IFD lists ends past the end of the file. LibRaw fills missing
// picture data with black without a word, so a cut-short raw file must be caught here.
bool dataPastTheEnd(const Exiv2::ExifData& data, std::uintmax_t fileSize) {
    // Pairs the offsets of each IFD with its byte counts, whichever comes first in the data. The
    // pointers refer to entries of `data`, which outlives the map.
    std::map<std::string, std::pair<const Exiv2::Exifdatum*, const Exiv2::Exifdatum*>> byGroup;
    for (const auto& d : data) {
        if (d.tag() == 0x0111 || d.tag() == 0x0144) byGroup[d.groupName()].first = &d;
        if (d.tag() == 0x0117 || d.tag() == 0x0145) byGroup[d.groupName()].second = &d;
    }
    for (const auto& [group, pair] : byGroup) {
        auto [offsets, counts] = pair;
        // An IFD that has only one half of the pair cannot be checked and is passed over. With
        // lists of unequal length, only the entries present in both are compared.
        if (!offsets || !counts) continue;
        for (long i = 0; i < std::min(offsets->count(), counts->count()); ++i) {
            long offset = offsets->toLong(i), count = counts->toLong(i);
            // Negative values count as damage and are caught before the casts, which would turn
            // them into huge numbers. In a file of 1000 bytes, a strip at 900 with 200 bytes ends
            // at 1100 and is reported, while one with 100 bytes ends exactly at 1000 and is fine.
            if (offset < 0 || count < 0 || std::uintmax_t(offset) + std::uintmax_t(count) > fileSize) return true;
        }
    }
    return false;
}

// Never lets an exception out: a file that exiv2 cannot read gives an empty reading, because
// missing metadata must not stop a picture from opening.
Exiv2Reading readThroughExiv2(const fs::path& path) {
    prepareExiv2();
    Exiv2Reading reading;
    try {
        auto image = Exiv2::ImageFactory::open(path.string());
        if (!image.get()) return reading;
        image->readMetadata();
        if (image->exifData().empty()) return reading;
        std::error_code ec;
        // The checks come before the encoding below on purpose. If encoding throws, the reading
        // still carries `cutShort` and the masks, and only `exif` stays empty.
        reading.cutShort = dataPastTheEnd(image->exifData(), fs::file_size(path, ec));
        reading.semanticMasks = semanticMasks(image->exifData());
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, image->exifData());
        reading.exif.assign(blob.begin(), blob.end());
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
    return reading;
}

Bytes exifThroughExiv2(const fs::path& path) { return readThroughExiv2(path).exif; }

// Copies the field, because the data pointer libvips hands out belongs to the image and dies with
// it. An absent field gives empty Bytes; the type is asked first so that absence raises no libvips
// error.
Bytes blobOf(VipsImage* image, const char* name) {
    if (vips_image_get_typeof(image, name) == 0) return {};
    const void* data = nullptr;
    std::size_t size = 0;
    if (vips_image_get_blob(image, name, &data, &size) != 0) {
        vips::takeError();
        return {};
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    return Bytes(p, p + size);
}

int intOf(VipsImage* image, const char* name, int fallback) {
    if (vips_image_get_typeof(image, name) == 0) return fallback;
    int value = fallback;
    if (vips_image_get_int(image, name, &value) != 0) {
        // The message is taken here so that it does not linger in libvips' error buffer and turn
        // up in the text of a later, unrelated failure.
        vips::takeError();
        return fallback;
    }
    return value;
}

// --- HEIF ---

Bytes heifMetadata(heif_image_handle* handle, const char* type, const char* contentType) {
    int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    if (count <= 0) return {};
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    for (auto id : ids) {
        if (contentType && std::string(heif_image_handle_get_metadata_content_type(handle, id)) != contentType)
            continue;
        Bytes data(heif_image_handle_get_metadata_size(handle, id));
        if (heif::ok(heif_image_handle_get_metadata(handle, id, data.data()))) return data;
    }
    return {};
}

// "cdsc" references run from a metadata item to the image it describes, so the search goes
// backwards from the image. A block that does not parse is skipped, and without a usable one the
// text is empty.
std::string xmpOfItem(const HeifFile& file, std::uint32_t id) {
    for (auto meta : file.referencing("cdsc", id)) {
        const HeifItem* m = file.item(meta);
        if (m && m->type == "mime" && m->contentType == "application/rdf+xml") {
            try {
                Bytes data = file.data(meta);
                return std::string(data.begin(), data.end());
            } catch (const HeifFile::ParseError&) {
            }
        }
    }
    return {};
}

// Alpha is kept out of the auxiliary list because decodeHeif delivers it as the fourth channel of
// the main picture.
bool isAlpha(const std::string& urn) {
    return urn == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha" || urn == "urn:mpeg:hevc:2015:auxid:1";
}

// Works in three passes: images properly linked to the primary, then typed ones without such a
// link, then tone-map items. The last field is true only for the first pass. `referenced` keeps
// the second pass from listing an image again.
std::vector<AuxiliaryImage> heifAuxiliary(const HeifFile& file) {
    std::vector<AuxiliaryImage> out;
    std::set<std::uint32_t> referenced;
    for (auto id : file.referencing("auxl", file.primaryId())) {
        auto urn = file.auxiliaryType(id);
        if (!urn || isAlpha(*urn)) continue;
        out.push_back({*urn, xmpOfItem(file, id), id, true});
        referenced.insert(id);
    }
    // An auxiliary image whose reference is damaged (from a missing item, or empty) is still in
    // the file, and other readers find it by its type: a copy could not carry it.
    for (const auto& item : file.items()) {
        if (item.id == file.primaryId() || referenced.count(item.id)) continue;
        auto urn = file.auxiliaryType(item.id);
        if (urn && !isAlpha(*urn) && !urn->empty()) out.push_back({*urn, xmpOfItem(file, item.id), item.id, false});
    }
    // A tone-map derived item pairs the primary with an ISO gain map; our item code cannot carry it.
    for (const auto& item : file.items())
        if (item.type == "tmap") out.push_back({isoGainMapUrn, {}, item.id, false});
    return out;
}

std::unique_ptr<ImageFile::State> openHeif(const fs::path& path) {
    auto bytes = readWhole(path, maxHeifFile);
    if (!bytes) return nullptr;
    auto state = std::make_unique<ImageFile::State>();
    state->path = path;
    state->container = ImageContainer::heif;
    try {
        state->heif = HeifFile::parse(*bytes);
    } catch (const HeifFile::ParseError&) {
        return nullptr;
    }
    // The bytes must reach their final place in the State before libheif sees them: the context
    // keeps pointing into this buffer for as long as it lives.
    state->heifBytes = std::move(*bytes);
    state->context.reset(heif_context_alloc());
    if (!heif::ok(heif_context_read_from_memory_without_copy(state->context.get(), state->heifBytes.data(),
                                                            state->heifBytes.size(), nullptr)))
        return nullptr;
    heif_image_handle* handle = nullptr;
    if (!heif::ok(heif_context_get_primary_image_handle(state->context.get(), &handle))) return nullptr;
    state->primary.reset(handle);
    state->imageCount = std::max(1, heif_context_get_number_of_top_level_images(state->context.get()));

    auto& p = state->properties;
    // The ispe size is the one before rotation and cropping, which matches the stored orientation
    // that decodeHeif delivers. A picture stored as 4032 by 3024 with a quarter turn stays 4032 by
    // 3024 here, and the turn is reported in `orientation`.
    p.width = heif_image_handle_get_ispe_width(handle);
    p.height = heif_image_handle_get_ispe_height(handle);
    p.orientation = state->heif->primaryOrientation();
    // libheif answers -1 when the depth is not known; the lower bound turns that into 8.
    p.bitsPerComponent = std::max(8, heif_image_handle_get_luma_bits_per_pixel(handle));
    p.hasAlpha = heif_image_handle_has_alpha_channel(handle) != 0;
    p.exif = tiffFromHeifExif(heifMetadata(handle, "Exif", nullptr));
    p.xmp = heifMetadata(handle, "mime", "application/rdf+xml");
    auto profile = heif_image_handle_get_color_profile_type(handle);
    // Only real ICC profiles are copied. Colours described by nclx values leave `icc` empty, as
    // does a profile that cannot be read.
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        p.icc.resize(heif_image_handle_get_raw_color_profile_size(handle));
        if (!heif::ok(heif_image_handle_get_raw_color_profile(handle, p.icc.data()))) p.icc.clear();
    }
    state->auxiliary = heifAuxiliary(*state->heif);
    return state;
}

// The main picture is colour (with alpha when it has some); auxiliary images (depth, mattes) are grey.
enum class HeifPicture { main, auxiliary };

Bitmap decodeHeif(heif_image_handle* handle, HeifPicture picture) {
    const bool grey = picture == HeifPicture::auxiliary;
    heif::DecodingOptions options(heif_decoding_options_alloc());
    // The main picture stays as stored, its orientation travels as metadata. Auxiliary images have no
    // rotation, but an odd-sized one is cropped by a clean-aperture box that must be applied.
    options->ignore_transformations = grey ? 0 : 1;
    bool alpha = !grey && heif_image_handle_has_alpha_channel(handle);
    int bits = heif_image_handle_get_luma_bits_per_pixel(handle);
    bool deep = bits > 8;
    heif_colorspace space = grey ? heif_colorspace_monochrome : heif_colorspace_RGB;
    // Above 8 bits each sample takes two bytes, low byte first; otherwise one. A 10-bit photo with
    // alpha therefore arrives as RRGGBBAA, eight bytes a pixel.
    heif_chroma chroma = grey    ? heif_chroma_monochrome
                         : deep  ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                 : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* raw = nullptr;
    heif_error e = heif_decode_image(handle, &raw, space, chroma, options.get());
    // Ownership is taken before the error is looked at, so the image is released even when one of
    // the checks below throws.
    heif::Image image(raw);
    if (!heif::ok(e) || !image) throw ImageFile::DecodeError(std::string("libheif could not decode the image: ") + e.message);
    heif_channel channel = grey ? heif_channel_Y : heif_channel_interleaved;
    Bitmap out;
    out.width = heif_image_get_width(image.get(), channel);
    out.height = heif_image_get_height(image.get(), channel);
    out.channels = grey ? 1 : (alpha ? 4 : 3);
    // The range is the number of bits in use, not the storage size: a 10-bit picture reports 10
    // although its samples lie in 16-bit words.
    out.bitsPerComponent = deep ? heif_image_get_bits_per_pixel_range(image.get(), channel) : 8;
    if (out.width < 1 || out.height < 1) throw ImageFile::DecodeError("libheif decoded an empty image.");
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), channel, &stride);
    if (!plane) throw ImageFile::DecodeError("libheif decoded no pixels.");
    out.pixels.resize(out.rowBytes() * std::size_t(out.height));
    // Copied row by row because libheif may pad its rows: with 300 bytes of pixels and a stride of
    // 304, one copy of the whole plane would shift each row by 4 bytes more than the last.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.pixels[std::size_t(y) * out.rowBytes()], plane + std::size_t(y) * std::size_t(stride), out.rowBytes());
    return out;
}

// --- libvips (JPEG, PNG, TIFF, GIF) ---

std::unique_ptr<ImageFile::State> openVips(const fs::path& path, ImageContainer container) {
    vips::start();
    vips::Image image(vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!image) {
        vips::takeError();
        return nullptr;
    }
    auto state = std::make_unique<ImageFile::State>();
    state->path = path;
    state->container = container;
    state->imageCount = std::max(1, intOf(image.get(), "n-pages", 1));
    auto& p = state->properties;
    p.width = image->Xsize;
    p.height = image->Ysize;
    p.orientation = intOf(image.get(), "orientation", 1);
    // Values outside the eight EXIF orientations are treated as upright, so later code can rely on
    // the range 1 to 8.
    if (p.orientation < 1 || p.orientation > 8) p.orientation = 1;
    VipsBandFormat format = image->BandFmt;
    p.isFloat = format == VIPS_FORMAT_FLOAT || format == VIPS_FORMAT_DOUBLE || format == VIPS_FORMAT_COMPLEX ||
                format == VIPS_FORMAT_DPCOMPLEX;
    // Everything that is not 8-bit is reported as 16, floating point included; decodeVips tells
    // those apart by `isFloat`.
    p.bitsPerComponent = (format == VIPS_FORMAT_UCHAR || format == VIPS_FORMAT_CHAR) ? 8 : 16;
    p.isGrey = image->Bands <= 2;
    p.hasAlpha = vips_image_hasalpha(image.get());
    p.exif = tiffFromApp1(blobOf(image.get(), VIPS_META_EXIF_NAME));
    // Second try for files in which libvips finds no usable EXIF block.
    if (p.exif.empty()) p.exif = exifThroughExiv2(path);
    p.xmp = blobOf(image.get(), VIPS_META_XMP_NAME);
    p.icc = blobOf(image.get(), VIPS_META_ICC_NAME);
    if (container == ImageContainer::jpeg) {
        if (auto bytes = readWhole(path, maxHeifFile)) state->auxiliary = MpfIndex::auxiliaryImages(*bytes);
    }
    if (container == ImageContainer::tiff) state->auxiliary = readThroughExiv2(path).semanticMasks;
    return state;
}

// Builds a chain of libvips operations that ends in three or four bands of 8 or 16 bits. The
// pixels are computed when the last image is written, so damaged picture data may only show up
// there.
Bitmap decodeVips(const fs::path& path, const ImageProperties& p) {
    vips::start();
    vips::Image image(vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!image) throw ImageFile::DecodeError("libvips could not open the image: " + vips::takeError());
    auto step = [&](int status, VipsImage*& next) { // by reference: read only after the call filled it
        if (status != 0) throw ImageFile::DecodeError("libvips could not decode the image: " + vips::takeError());
        // Drops our reference to the previous image. The new one holds its own reference to its
        // input, so the chain stays alive.
        image.reset(next);
    };
    VipsImage* next = nullptr;
    VipsInterpretation kind = vips_image_guess_interpretation(image.get());
    if (kind == VIPS_INTERPRETATION_CMYK) {
        step(vips_colourspace(image.get(), &next, VIPS_INTERPRETATION_sRGB, nullptr), next);
    }
    // One band becomes three; two bands, grey with alpha, become four, since the conversion
    // carries the extra band along.
    if (image->Bands <= 2) {
        // Grey pictures are encoded as colour; the grey values stay the same.
        step(vips_colourspace(image.get(), &next, image->BandFmt == VIPS_FORMAT_UCHAR ? VIPS_INTERPRETATION_sRGB
                                                                                        : VIPS_INTERPRETATION_RGB16,
                              nullptr),
             next);
    }
    if (image->Bands > 4) step(vips_extract_band(image.get(), &next, 0, "n", 4, nullptr), next);
    // Floating-point pictures are not deep: they are cast to 8 bits, although `bitsPerComponent`
    // says 16 for them.
    bool deep = p.bitsPerComponent > 8 && !p.isFloat;
    VipsBandFormat want = deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
    if (image->BandFmt != want) step(vips_cast(image.get(), &next, want, nullptr), next);
    Bitmap out;
    out.width = image->Xsize;
    out.height = image->Ysize;
    out.channels = image->Bands;
    out.bitsPerComponent = deep ? 16 : 8;
    out.icc = p.icc;
    // Decoded straight into the picture's own memory: a buffer of libvips' copied over afterwards cost
    // the photo copy a second pass over every page of a picture of tens of megabytes.
    out.pixels.resize(VIPS_IMAGE_SIZEOF_IMAGE(image.get()));
    // `target` only wraps the memory of `out.pixels` and does not own it. The vector must not be
    // resized from here on, and its size must agree with the width, height, bands and format
    // given.
    vips::Image target(vips_image_new_from_memory(out.pixels.data(), out.pixels.size(), out.width, out.height,
                                                  out.channels, want));
    if (!target || vips_image_write(image.get(), target.get()) != 0)
        throw ImageFile::DecodeError("libvips could not decode the image: " + vips::takeError());
    return out;
}

// --- LibRaw ---

std::unique_ptr<ImageFile::State> openRaw(const fs::path& path) {
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS) return nullptr;
    if (raw->imgdata.sizes.width < 1 || raw->imgdata.sizes.height < 1) return nullptr;
    auto state = std::make_unique<ImageFile::State>();
    state->path = path;
    state->container = ImageContainer::raw;
    auto& p = state->properties;
    p.width = raw->imgdata.sizes.width;
    p.height = raw->imgdata.sizes.height;
    p.orientation = orientationOfRawFlip(raw->imgdata.sizes.flip);
    p.bitsPerComponent = 16;
    Exiv2Reading reading = readThroughExiv2(path);
    p.exif = std::move(reading.exif);
    // Only noted here, so that a damaged raw file still opens and shows its properties;
    // ImageFile::decode refuses it.
    state->rawCutShort = reading.cutShort;
    state->auxiliary = std::move(reading.semanticMasks);
    return state;
}

// The order is fixed by LibRaw: open, unpack, process, then fetch the result. The output
// parameters must be set before dcraw_process, which reads them.
Bitmap decodeRaw(const fs::path& path) {
    auto raw = std::make_unique<LibRaw>();
    auto check = [](int status, const char* step) {
        if (status != LIBRAW_SUCCESS)
            throw ImageFile::DecodeError(std::string("LibRaw could not ") + step + ": " + libraw_strerror(status));
    };
    check(raw->open_file(path.c_str()), "open the file");
    auto& params = raw->imgdata.params;
    params.use_camera_wb = 1;
    params.output_bps = 16;
    params.output_color = 1; // sRGB
    params.user_flip = 0;    // keep the stored orientation; the tag travels as metadata
    check(raw->unpack(), "read the raw data");
    check(raw->dcraw_process(), "develop the raw data");
    int error = 0;
    libraw_processed_image_t* image = raw->dcraw_make_mem_image(&error);
    // LibRaw may return null with the error still 0, which `check` would take for success. The
    // substitute code makes sure it throws, so `image` is not null below.
    if (!image) check(error ? error : LIBRAW_UNSPECIFIED_ERROR, "develop the raw data");
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> owned(image, LibRaw::dcraw_clear_mem);
    if (image->type != LIBRAW_IMAGE_BITMAP || image->colors != 3 || (image->bits != 8 && image->bits != 16))
        throw ImageFile::DecodeError("LibRaw developed an image of an unexpected kind.");
    Bitmap out;
    out.width = image->width;
    out.height = image->height;
    out.channels = 3;
    out.bitsPerComponent = image->bits;
    out.pixels.assign(image->data, image->data + image->data_size);
    // Rows must be tightly packed and complete, or the Bitmap would describe memory it does not
    // have.
    if (out.pixels.size() != out.rowBytes() * std::size_t(out.height))
        throw ImageFile::DecodeError("LibRaw developed an image of an unexpected size.");
    return out;
}

} // namespace

// LibRaw's flip codes to EXIF orientations: 3 is a half turn, 5 a quarter turn counter-clockwise
// (EXIF 8) and 6 a quarter turn clockwise (EXIF 6). Any other value counts as upright.
int orientationOfRawFlip(int flip) {
    switch (flip) {
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: return 1;
    }
}

ImageFile::ImageFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here and not in the class, because unique_ptr needs the complete State to delete it.
// An object that has been moved from has no State, and its other methods must not be called.
ImageFile::~ImageFile() = default;
ImageFile::ImageFile(ImageFile&&) noexcept = default;
ImageFile& ImageFile::operator=(ImageFile&&) noexcept = default;

// Goes by content alone, never by the file extension.
std::optional<ImageContainer> containerBySignature(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    Bytes magic = head(path, 32);
    if (startsWith(magic, {0xFF, 0xD8, 0xFF})) return ImageContainer::jpeg;
    if (startsWith(magic, {0x89, 'P', 'N', 'G'})) return ImageContainer::png;
    if (startsWith(magic, {'G', 'I', 'F', '8'})) return ImageContainer::gif;
    if (isHeifBrand(magic)) return ImageContainer::heif;
    if (isCr3(magic)) return ImageContainer::raw;
    if (startsWith(magic, {'I', 'I', '*', 0}) || startsWith(magic, {'M', 'M', 0, '*'})) return ImageContainer::tiff;
    // Many camera formats have a signature of their own. Whatever matched nothing above is offered
    // to LibRaw, which turns down what it does not know; with fewer than 8 bytes there is nothing
    // to try.
    if (magic.size() >= 8) return ImageContainer::raw;
    return std::nullopt;
}

std::optional<ImageFile> ImageFile::open(const fs::path& path) {
    auto container = containerBySignature(path);
    if (!container) return std::nullopt;
    std::unique_ptr<State> state;
    switch (*container) {
    case ImageContainer::heif: state = openHeif(path); break;
    case ImageContainer::raw: state = openRaw(path); break;
    case ImageContainer::tiff:
        // DNG and most camera formats are TIFF inside: LibRaw claims what is raw, libvips the rest.
        state = openRaw(path);
        if (!state) state = openVips(path, ImageContainer::tiff);
        break;
    default: state = openVips(path, *container); break;
    }
    if (!state) return std::nullopt;
    return ImageFile(std::move(state));
}

const fs::path& ImageFile::path() const { return state_->path; }
ImageContainer ImageFile::container() const { return state_->container; }
int ImageFile::imageCount() const { return state_->imageCount; }
const ImageProperties& ImageFile::properties() const { return state_->properties; }
const std::vector<AuxiliaryImage>& ImageFile::auxiliaryImages() const { return state_->auxiliary; }
// Null for containers other than HEIF. The pointer stays valid when the ImageFile is moved, since
// the State itself stays where it is on the heap.
const HeifFile* ImageFile::heif() const { return state_->heif ? &*state_->heif : nullptr; }

// Returns the message for the user, or nothing when the size is acceptable. The three limits are
// tested in turn, and the first one exceeded gives the text.
std::optional<std::string> pictureSizeProblem(const fs::path& file, std::int64_t width, std::int64_t height) {
    const std::string claim = quotedName(file.filename()) + " says it is " + std::to_string(width) + " \u00D7 " +
                              std::to_string(height) + " pixels";
    // Compared in megapixels first, so that no product of two claimed sides can overflow.
    const double megapixels = double(width) * double(height) / 1e6;
    if (megapixels > double(maxPicturePixels) / 1e6)
        return claim + " (" + std::to_string(std::llround(megapixels)) + " megapixels), more than the " +
               std::to_string(maxPicturePixels / 1'000'000) +
               " megapixels Pressbloom opens, so it is left as it is. If the picture is real, save a smaller copy of "
               "it with a photo editor.";
    const std::int64_t longSide = std::max(width, height), shortSide = std::min(width, height);
    // The test for a side of at least 1 guards the division. The quotient is rounded down, so 1999
    // by 1000 counts as 1.
    if (shortSide >= 1 && longSide / shortSide >= maxPictureElongation)
        return claim + ", one side " + std::to_string(maxPictureElongation) +
               " or more times the other, a shape no photo has, so it is left as it is. The file is probably damaged: "
               "open it with a photo editor to check it.";
    if (longSide > maxPictureSide)
        return claim + ", longer than the " + std::to_string(maxPictureSide) +
               " pixels a side Pressbloom opens, so it is left as it is. If the picture is real, save a smaller copy "
               "of it with a photo editor.";
    return std::nullopt;
}

Bitmap ImageFile::decode() const {
    const auto& p = state_->properties;
    // Comes before any decoder runs, so that a header claiming an enormous size cannot make one
    // allocate for it.
    if (auto problem = pictureSizeProblem(state_->path, p.width, p.height)) throw DecodeError(*problem);
    Bitmap out;
    switch (state_->container) {
    case ImageContainer::heif: out = decodeHeif(state_->primary.get(), HeifPicture::main); break;
    case ImageContainer::raw:
        if (state_->rawCutShort)
            throw DecodeError("The raw file is cut short: its picture data ends past the end of the file.");
        out = decodeRaw(state_->path);
        break;
    default: out = decodeVips(state_->path, state_->properties); break;
    }
    // decodeHeif returns no profile of its own, so the one read at opening is attached here.
    out.icc = state_->properties.icc;
    return out;
}

// Gives nothing, and does not throw, when the item cannot be had, so a bad auxiliary image need
// not spoil the main picture. Only HEIF files have a `primary`, and openHeif sets `heif` before
// it, so the access to `heif` below is valid.
std::optional<Bitmap> ImageFile::decodeAuxiliary(std::uint32_t itemId) const {
    if (!state_->primary) return std::nullopt;
    heif_image_handle* handle = nullptr;
    if (!heif::ok(heif_image_handle_get_auxiliary_image_handle(state_->primary.get(), itemId, &handle))) {
        return std::nullopt;
    }
    heif::Handle owned(handle);
    if (pictureSizeProblem(state_->path, heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)))
        return std::nullopt;
    try {
        // libheif applies the item's crop and turns together; turning back leaves the crop applied
        // and the pixels in the stored orientation, as the main picture is decoded.
        Bitmap picture = decodeHeif(handle, HeifPicture::auxiliary);
        return oriented(picture, inverseOrientation(state_->heif->orientationOf(itemId)));
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

} // namespace shrinkwell
