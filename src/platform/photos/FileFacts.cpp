#include "platform/photos/FileFacts.h"
#include "platform/image/Exiv2Setup.h"
#include "platform/image/ImageFile.h"
#include "platform/image/PhotoDate.h"
#include "platform/media/input/HeldInput.h"
#include "runtime/Dates.h"
#include "runtime/RegularFile.h"
#include "runtime/Text.h"
#include "runtime/UtcOffset.h"

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>

namespace fs = std::filesystem;

namespace shrinkwell::photos {

namespace {

struct TypeEntry {
    const char* extension; // lower case
    const char* identifier;
    const char* preferred; // the extension written for the identifier
};

constexpr TypeEntry typeTable[] = {
    {"heic", "public.heic", "HEIC"},
    {"heif", "public.heif", "HEIF"},
    {"jpg", "public.jpeg", "JPG"},
    {"jpeg", "public.jpeg", "JPG"},
    {"png", "public.png", "PNG"},
    {"tif", "public.tiff", "TIFF"},
    {"tiff", "public.tiff", "TIFF"},
    {"gif", "com.compuserve.gif", "GIF"},
    {"webp", "org.webmproject.webp", "WEBP"},
    {"avif", "public.avif", "AVIF"},
    {"dng", "com.adobe.raw-image", "DNG"},
    {"cr2", "com.canon.cr2-raw-image", "CR2"},
    {"cr3", "com.canon.cr3-raw-image", "CR3"},
    {"nef", "com.nikon.raw-image", "NEF"},
    {"arw", "com.sony.arw-raw-image", "ARW"},
    {"raf", "com.fuji.raw-image", "RAF"},
    {"orf", "com.olympus.raw-image", "ORF"},
    {"rw2", "com.panasonic.rw2-raw-image", "RW2"},
    {"mov", "com.apple.quicktime-movie", "MOV"},
    {"mp4", "public.mpeg-4", "MP4"},
    {"m4v", "com.apple.m4v-video", "M4V"},
    {"aae", "com.apple.photos.apple-adjustment-envelope", "AAE"},
    {"plist", "com.apple.property-list", "plist"},
};

std::optional<std::string> exifString(const Exiv2::ExifData& exif, const char* key) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end()) return std::nullopt;
    std::string text = it->toString();
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
    if (text.empty()) return std::nullopt;
    return text;
}

// "2020:02:04 19:07:38" read as a wall-clock time: UTC minus the offset when one is known.
std::optional<TimePoint> exifDate(const std::string& text, std::optional<std::int64_t> offset) {
    int y, mo, d, h, mi, s;
    if (std::sscanf(text.c_str(), "%d:%d:%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return std::nullopt;
    if (offset) {
        auto utc = fromUtc(y, mo, d, h, mi, s);
        if (!utc) return std::nullopt;
        return *utc - std::chrono::seconds(*offset);
    }
    return fromLocal(y, mo, d, h, mi, s);
}

std::optional<double> gpsCoordinate(const Exiv2::ExifData& exif, const char* valueKey, const char* refKey) {
    auto it = exif.findKey(Exiv2::ExifKey(valueKey));
    if (it == exif.end() || it->count() < 3) return std::nullopt;
    double degrees = it->toFloat(0) + it->toFloat(1) / 60.0 + it->toFloat(2) / 3600.0;
    if (!std::isfinite(degrees)) return std::nullopt;
    auto ref = exifString(exif, refKey);
    if (ref && (*ref == "S" || *ref == "W")) degrees = -degrees;
    return degrees;
}

// The camera's rendering mark (EXIF CustomRendered as phones write it): 2 and 3 merged HDR, 6 a
// panorama, 7 a Portrait in HDR, 8 a Portrait; 4 is the unmerged original of an HDR pair.
std::uint64_t renderedSubtypes(long rendered) {
    switch (rendered) {
    case 2: case 3: return Subtype::hdrPhoto;
    case 6: return Subtype::panorama;
    case 7: return Subtype::hdrPhoto | Subtype::depthEffect;
    case 8: return Subtype::depthEffect;
    default: return 0;
    }
}

void addKeyword(std::vector<std::string>& keywords, const std::string& word) {
    if (!word.empty() && std::find(keywords.begin(), keywords.end(), word) == keywords.end()) keywords.push_back(word);
}

// The Live Photo pairing key: tag 0x0011 of Apple's maker note ("Apple iOS", version, "MM", then a
// big-endian directory whose offsets count from the note's start). The metadata library does not
// decode this maker note, so it is read here, bounds checked.
std::string appleContentIdentifier(const std::vector<unsigned char>& note) {
    static constexpr unsigned char magic[] = {'A', 'p', 'p', 'l', 'e', ' ', 'i', 'O', 'S', 0};
    if (note.size() < 16 || !std::equal(std::begin(magic), std::end(magic), note.begin())) return {};
    if (note[12] != 'M' || note[13] != 'M') return {};
    auto u16 = [&](std::size_t at) { return std::uint32_t(note[at]) << 8 | note[at + 1]; };
    auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    const std::size_t count = u16(14);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 16 + i * 12;
        if (entry + 12 > note.size()) return {};
        if (u16(entry) != 0x0011 || u16(entry + 2) != 2) continue;
        const std::size_t length = u32(entry + 4);
        const std::size_t offset = length <= 4 ? entry + 8 : u32(entry + 8);
        if (length == 0 || offset > note.size() || length > note.size() - offset) return {};
        std::string text(reinterpret_cast<const char*>(note.data() + offset), length);
        return text.substr(0, text.find('\0'));
    }
    return {};
}

// The EXIF and XMP blocks the image layer found (for a HEIF file, those libheif lists for the
// primary picture).
struct LayerMetadata {
    std::vector<std::uint8_t> exif, xmp;
    bool heif = false;
};

// Exiv2 finds no EXIF in some HEIF files that other tools tagged, and a photo must not lose its date
// and place to that: the image layer's block stands in. In a HEIF file Exiv2 may read the XMP of an
// auxiliary image (a depth or gain map) as the photo's, with its own dates, so a HEIF photo's XMP
// is only the packet the image layer found for it, and none when it found none.
void readImageMetadata(const fs::path& file, FileFacts& facts, const LayerMetadata& layer) {
    auto image = Exiv2::ImageFactory::open(file.string());
    if (!image.get()) return;
    image->readMetadata();
    Exiv2::ExifData decoded;
    if (image->exifData().empty() && layer.exif.size() >= 8) {
        try {
            Exiv2::ExifParser::decode(decoded, layer.exif.data(), std::uint32_t(layer.exif.size()));
        } catch (const Exiv2::AnyError&) {
            decoded.clear();
        }
    }
    const auto& exif = decoded.empty() ? image->exifData() : decoded;
    Exiv2::XmpData decodedXmp;
    if (!layer.xmp.empty()) {
        try {
            if (Exiv2::XmpParser::decode(decodedXmp, std::string(layer.xmp.begin(), layer.xmp.end())) != 0) decodedXmp.clear();
        } catch (const Exiv2::AnyError&) {
            decodedXmp.clear();
        }
    }
    const auto& xmp = layer.heif || !decodedXmp.empty() ? decodedXmp : image->xmpData();
    if (facts.pixelWidth == 0) {
        facts.pixelWidth = image->pixelWidth();
        facts.pixelHeight = image->pixelHeight();
        auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end() && orientation->toLong() >= 5 && orientation->toLong() <= 8)
            std::swap(facts.pixelWidth, facts.pixelHeight);
    }
    if (auto taken = PhotoDate::read(exif, xmp)) {
        const std::optional<std::int64_t> offset = taken->offset ? parseUtcOffset(*taken->offset) : std::nullopt;
        facts.creationDate = exifDate(taken->wallClock, offset);
        if (facts.creationDate) facts.timeZoneOffset = offset ? offset : std::optional<std::int64_t>(localOffsetSeconds(*facts.creationDate));
    }
    auto latitude = gpsCoordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef");
    auto longitude = gpsCoordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef");
    if (latitude && longitude) facts.location = Location{*latitude, *longitude};
    if (auto note = exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote")); note != exif.end()) {
        std::vector<unsigned char> bytes(note->size());
        note->copy(bytes.data(), Exiv2::bigEndian);
        facts.contentIdentifier = appleContentIdentifier(bytes);
    }
    if (auto rendered = exif.findKey(Exiv2::ExifKey("Exif.Photo.CustomRendered")); rendered != exif.end())
        facts.photoSubtypes = renderedSubtypes(rendered->toLong());
    if (auto comment = exifString(exif, "Exif.Photo.UserComment"))
        if (comment->find("Screenshot") != std::string::npos) facts.isScreenshot = true;
    for (const auto& datum : xmp) {
        if (datum.key() == "Xmp.dc.subject")
            for (long i = 0; i < datum.count(); ++i) addKeyword(facts.keywords, datum.toString(i));
        if (datum.key().find("HDRGainMap") != std::string::npos) facts.hdrGain = 1.0;
        if (datum.key() == "Xmp.exif.UserComment" && datum.toString().find("Screenshot") != std::string::npos)
            facts.isScreenshot = true;
    }
    for (const auto& datum : image->iptcData())
        if (datum.key() == "Iptc.Application2.Keywords") addKeyword(facts.keywords, datum.toString());
}

void readHeif(const fs::path& file, FileFacts& facts) {
    heif_context* context = heif_context_alloc();
    if (heif_context_read_from_file(context, file.c_str(), nullptr).code == heif_error_Ok) {
        heif_image_handle* handle = nullptr;
        if (heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
            facts.pixelWidth = heif_image_handle_get_width(handle);
            facts.pixelHeight = heif_image_handle_get_height(handle);
            facts.hdrGain = 0.0;
            int count = heif_image_handle_get_number_of_auxiliary_images(handle, 0);
            std::vector<heif_item_id> ids(std::size_t(std::max(count, 0)));
            heif_image_handle_get_list_of_auxiliary_image_IDs(handle, 0, ids.data(), count);
            for (heif_item_id id : ids) {
                heif_image_handle* aux = nullptr;
                if (heif_image_handle_get_auxiliary_image_handle(handle, id, &aux).code != heif_error_Ok) continue;
                const char* type = nullptr;
                if (heif_image_handle_get_auxiliary_type(aux, &type).code == heif_error_Ok && type) {
                    if (std::strstr(type, "hdrgainmap")) facts.hdrGain = 1.0;
                    heif_image_handle_free_auxiliary_types(aux, &type);
                }
                heif_image_handle_release(aux);
            }
            heif_image_handle_release(handle);
        }
    }
    heif_context_free(context);
}

std::map<std::string, std::string> tags(const AVDictionary* dictionary) {
    std::map<std::string, std::string> result;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) result[asciiLowercased(entry->key)] = entry->value;
    return result;
}

// "2019-02-12T15:27:12+0800": the date and the offset it names. A zone that does not read leaves
// the date unread too, so the file's own creation time is used rather than a date in a guessed zone.
void readQuickTimeDate(const std::string& text, FileFacts& facts) {
    if (text.size() < 19) return;
    const auto zone = text.find_first_of("+-Z", 19);
    std::optional<std::int64_t> offset;
    if (zone != std::string::npos && text[zone] != 'Z') {
        offset = parseUtcOffset(std::string_view(text).substr(zone));
        if (!offset) return;
    }
    if (auto date = parseIso8601(text.substr(0, 19) + "Z")) {
        facts.creationDate = *date - std::chrono::seconds(offset.value_or(0));
        if (offset) facts.timeZoneOffset = offset;
    }
}

bool readMovie(const fs::path& file, FileFacts& facts) {
    AVFormatContext* context = nullptr;
    if (media::openHeldInput(&context, file) != 0) return false;
    bool ok = false;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        auto container = tags(context->metadata);
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVStream* stream = context->streams[i];
            for (const auto& [key, value] : tags(stream->metadata))
                if (key.find("cinematic") != std::string::npos) facts.isCinematic = true;
            if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) || ok)
                continue;
            ok = true;
            facts.pixelWidth = stream->codecpar->width;
            facts.pixelHeight = stream->codecpar->height;
            const auto* matrix = reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
            if (matrix) {
                long rotation = std::lround(std::fabs(av_display_rotation_get(matrix)));
                if (rotation == 90 || rotation == 270) std::swap(facts.pixelWidth, facts.pixelHeight);
            }
            AVRational rate = stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
            if (rate.num > 0 && rate.den > 0) facts.frameRate = av_q2d(rate);
            auto transfer = stream->codecpar->color_trc;
            facts.isHDRVideo = transfer == AVCOL_TRC_ARIB_STD_B67 || transfer == AVCOL_TRC_SMPTE2084;
        }
        if (context->duration > 0) facts.duration = Seconds(double(context->duration) / AV_TIME_BASE);
        for (const auto& [key, value] : container) {
            if (key.find("cinematic") != std::string::npos) facts.isCinematic = true;
            if (key == "com.apple.quicktime.content.identifier") facts.contentIdentifier = value;
            if (key == "com.apple.quicktime.location.iso6709" || key == "location")
                if (!facts.location) facts.location = parseISO6709(value);
        }
        if (auto it = container.find("com.apple.quicktime.creationdate"); it != container.end()) readQuickTimeDate(it->second, facts);
        if (!facts.creationDate)
            if (auto it = container.find("creation_time"); it != container.end()) {
                facts.creationDate = parseIso8601(it->second);
                if (facts.creationDate) facts.timeZoneOffset = localOffsetSeconds(*facts.creationDate);
            }
    }
    media::closeHeldInput(&context);
    return ok;
}

bool looksLikeScreenshotName(const fs::path& file) {
    std::string name = asciiLowercased(file.filename().string());
    return name.find("screenshot") != std::string::npos || name.find("screen shot") != std::string::npos;
}

} // namespace

std::string typeIdentifierForExtension(const fs::path& name) {
    std::string extension = asciiLowercased(name.extension().string());
    if (!extension.empty()) extension.erase(0, 1);
    for (const auto& entry : typeTable)
        if (extension == entry.extension) return entry.identifier;
    return {};
}

std::string extensionForTypeIdentifier(const std::string& identifier) {
    for (const auto& entry : typeTable)
        if (identifier == entry.identifier) return entry.preferred;
    return {};
}

bool isRAWTypeIdentifier(const std::string& identifier) {
    return identifier.find("raw-image") != std::string::npos;
}

bool isMovieTypeIdentifier(const std::string& identifier) {
    return identifier == "com.apple.quicktime-movie" || identifier == "public.mpeg-4" || identifier == "com.apple.m4v-video";
}

std::optional<Location> parseISO6709(const std::string& text) {
    double latitude = 0, longitude = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%lf%lf%n", &latitude, &longitude, &used) != 2) return std::nullopt;
    if (text.empty() || (text[0] != '+' && text[0] != '-')) return std::nullopt;
    if (std::fabs(latitude) > 90 || std::fabs(longitude) > 180) return std::nullopt;
    return Location{latitude, longitude};
}

// The size as shown, where the metadata readers give the stored one: a HEIF picture turned by its
// transforms (libheif reports the size before them), a RAW file at its default crop, and any other
// picture turned by its orientation as the image layer reads it.
// The shown size, and whether the picture carries a gain map: Apple's, ISO 21496-1 or Ultra HDR (an
// MPF picture in a JPEG), each as the image layer finds it. Returns the EXIF and XMP blocks the
// image layer read, each empty when there is none.
LayerMetadata readImageFile(const fs::path& file, FileFacts& facts) {
    auto image = ImageFile::open(file);
    if (!image) return {.heif = containerBySignature(file) == ImageContainer::heif};
    const auto& p = image->properties();
    facts.pixelWidth = p.width;
    facts.pixelHeight = p.height;
    if (p.orientation >= 5) std::swap(facts.pixelWidth, facts.pixelHeight);
    for (const auto& aux : image->auxiliaryImages())
        if (aux.urn == "urn:com:apple:photo:2020:aux:hdrgainmap" || aux.urn == isoGainMapUrn ||
            aux.urn == ultraHdrGainMapUrn)
            facts.hdrGain = 1.0;
    return {p.exif, p.xmp, image->container() == ImageContainer::heif};
}

FileFacts readFileFacts(const fs::path& file) {
    prepareExiv2();
    FileFacts facts;
    facts.uniformTypeIdentifier = typeIdentifierForExtension(file);
    const std::string& type = facts.uniformTypeIdentifier;
    facts.isRAW = isRAWTypeIdentifier(type);
    // The metadata readers open by name and would wait forever on a pipe named like a photo.
    if (!RegularFile::open(file).valid()) return facts;
    try {
        if (isMovieTypeIdentifier(type)) {
            if (readMovie(file, facts)) facts.mediaType = AssetMediaType::video;
            return facts;
        }
        if (type == "public.heic" || type == "public.heif" || type == "public.avif") readHeif(file, facts);
        // Every still's shown size comes from the image layer, whose orientation the copies carry:
        // exiv2 may read a damaged EXIF block's orientation otherwise.
        const auto layer = readImageFile(file, facts);
        readImageMetadata(file, facts, layer);
        if (facts.pixelWidth > 0 && facts.pixelHeight > 0) facts.mediaType = AssetMediaType::image;
        // Only a PNG counts: the system saves its screenshots as PNG.
        facts.isScreenshot = type == "public.png" && (facts.isScreenshot || looksLikeScreenshotName(file));
        if (!facts.hdrGain && type == "public.jpeg") facts.hdrGain = 0.0;
    } catch (const std::exception&) {
        // An unreadable header leaves what was read so far; no size means not an image.
        if (facts.pixelWidth <= 0 || facts.pixelHeight <= 0) facts.mediaType = AssetMediaType::unknown;
    }
    if (facts.mediaType == AssetMediaType::unknown && type.empty()) {
        if (readMovie(file, facts)) facts.mediaType = AssetMediaType::video;
    }
    return facts;
}

} // namespace shrinkwell::photos
