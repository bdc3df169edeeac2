/*
 * Gathers facts about an original media file: its name, creation date, camera, lens and pixel
 * size. The facts function combines the caller's snapshot with what the file itself yields. Camera
 * and lens come from cameraOf, which tries the file as a picture through Exiv2 and, when that
 * gives nothing, as a container through libavformat. Both routes end in cameraName, so pictures
 * and videos word a camera alike. A camera, lens or date that cannot be found is left empty.
 */
#include "archive/OriginalFactsReader.h"
#include "platform/image/Exiv2Setup.h"
#include "platform/media/input/HeldInput.h"

#include "runtime/ReadOrAbsent.h"
#include "runtime/RegularFile.h"
#include "runtime/Text.h"
#include "runtime/Unicode.h"

#include <exiv2/exiv2.hpp>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <unicode/uchar.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace shrinkwell::OriginalFactsReader {

namespace {

bool isTrimmable(char32_t c) {
    auto type = u_charType(static_cast<UChar32>(c));
    return u_isUWhiteSpace(static_cast<UChar32>(c)) || type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// Without white space, line breaks and control characters at either end; none when nothing is left.
std::optional<std::string> trimmed(std::string_view text) {
    std::string_view kept = trimmedScalars(text, isTrimmable);
    if (kept.empty()) return std::nullopt;
    return std::string(kept);
}

// Metadata keys name the same fact in several forms: QuickTime keys ("com.apple.quicktime.model",
// with or without a key-space prefix) and the container reader's common names ("model").
bool names(std::string_view key, std::string_view quickTimeKey, std::string_view commonKey) {
    // Expects a key already in lower case, as videoCamera passes it, since the comparison is
    // exact. The slash makes a prefix end at a boundary: "mdta/com.apple.quicktime.make" matches,
    // "xcom.apple.quicktime.make" does not.
    return key == commonKey || key == quickTimeKey || key.ends_with("/" + std::string(quickTimeKey));
}

// Only an ASCII-typed value counts; a tag stored as numbers or raw bytes is treated as missing
// rather than turned into text.
std::optional<std::string> exifText(const Exiv2::ExifData& exif, const char* key) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->typeId() != Exiv2::asciiString) return std::nullopt;
    return it->toString();
}

std::optional<std::string> xmpText(const Exiv2::XmpData& xmp, const char* key) {
    auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end() || it->typeId() != Exiv2::xmpText) return std::nullopt;
    return it->toString();
}

Tags tagsOf(const AVDictionary* dictionary) {
    Tags out;
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // back moves the search on until null ends it.
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)))
        out.emplace_back(entry->key, entry->value ? entry->value : "");
    return out;
}

} // namespace

// Joins maker and model without saying the brand twice. The maker is cut to its first word, so
// "Acme Corp" with "X100" gives "Acme X100", while a model "ACME X100" already holds the brand and
// is returned as it is. With one side blank the other stands alone; with both blank there is no
// name.
std::optional<std::string> cameraName(const std::optional<std::string>& make, const std::optional<std::string>& model) {
    const std::string modelText = model ? trimmed(*model).value_or("") : "";
    std::string brand;
    if (make)
        if (auto text = trimmed(*make)) brand = text->substr(0, text->find(' '));
    if (modelText.empty()) return brand.empty() ? std::nullopt : std::optional(brand);
    if (brand.empty()) return modelText;
    const std::string lowerBrand = lowercased(brand);
    if (lowerBrand == "apple") return modelText;
    if (lowercased(modelText).find(lowerBrand) != std::string::npos) return modelText;
    return brand + " " + modelText;
}

std::optional<CameraAndLens> imageCamera(const fs::path& file) {
    prepareExiv2();
    // Exiv2 opens by name and would wait forever on a pipe named like a photo.
    if (!RegularFile::open(file).valid()) return std::nullopt;
    auto read = [&]() -> std::optional<CameraAndLens> {
        auto image = Exiv2::ImageFactory::open(file.string());
        if (!image.get()) return std::nullopt;
        // The metadata library also reads movie containers; those are not images.
        if (!image->mimeType().starts_with("image/")) return std::nullopt;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        CameraAndLens result;
        auto lens = exifText(exif, "Exif.Photo.LensModel");
        if (!lens) lens = xmpText(image->xmpData(), "Xmp.aux.Lens");
        if (lens) result.lens = trimmed(*lens);
        result.camera = cameraName(exifText(exif, "Exif.Image.Make"), exifText(exif, "Exif.Image.Model"));
        // Returned even with neither camera nor lens, so cameraOf does not go on to open a picture
        // as a video.
        return result;
    };
    return readOrAbsent(read).value_or(std::nullopt);
}

CameraAndLens videoCamera(const Tags& containerTags, const std::optional<Tags>& firstVideoTrackTags) {
    std::optional<std::string> make, model, lens;
    // The first value for each fact wins, and an empty one still counts as found: a blank lens tag
    // on the container keeps the track's from being consulted.
    for (const auto& [rawKey, value] : containerTags) {
        const std::string key = lowercased(rawKey);
        if (key.ends_with("lens_model")) {
            if (!lens) lens = value;
        } else if (names(key, "com.apple.quicktime.model", "model")) {
            if (!model) model = value;
        } else if (names(key, "com.apple.quicktime.make", "make")) {
            if (!make) make = value;
        }
    }
    const auto camera = cameraName(make, model);
    if (lens) return {camera, trimmed(*lens)};
    if (firstVideoTrackTags)
        for (const auto& [key, value] : *firstVideoTrackTags)
            if (lowercased(key).ends_with("lens_model")) return {camera, trimmed(value)};
    return {camera, std::nullopt};
}

CameraAndLens videoCamera(const fs::path& file) {
    AVFormatContext* context = nullptr;
    if (media::openHeldInput(&context, file) != 0) return {};
    // Only the header is read: container and track metadata live there, no packets are needed.
    Tags container = tagsOf(context->metadata);
    std::optional<Tags> track;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        // Cover art is also listed as a video stream, so attached pictures are passed over to
        // reach the real track.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            track = tagsOf(stream->metadata);
            break;
        }
    }
    // The tags were copied into strings above, so they outlive the context closed here.
    media::closeHeldInput(&context);
    return videoCamera(container, track);
}

CameraAndLens cameraOf(const fs::path& file) {
    if (auto image = imageCamera(file)) return *image;
    return videoCamera(file);
}

std::optional<TimePoint> fileCreationDate(const fs::path& file) {
    struct statx info{};
    // The call can succeed on a file system that records no birth time; the returned mask tells
    // whether the field was filled.
    if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
        return std::nullopt;
    return dateFromUnixTime(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
}

OriginalFacts facts(const fs::path& localFile, const SourceSnapshot& snapshot) {
    OriginalFacts f;
    f.originalName = localFile.filename().string();
    // The snapshot's date wins; the birth time belongs to this local file, which may be a later
    // copy, so it is only the fallback.
    f.creationDate = snapshot.creationDate ? snapshot.creationDate : fileCreationDate(localFile);
    f.kind = OriginalFacts::Kind::video;
    CameraAndLens found = cameraOf(localFile);
    f.camera = std::move(found.camera);
    f.lens = std::move(found.lens);
    f.pixelWidth = snapshot.width;
    f.pixelHeight = snapshot.height;
    return f;
}

} // namespace shrinkwell::OriginalFactsReader
