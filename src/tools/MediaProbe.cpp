#include "tools/MediaProbe.h"

#include "model/media/FfprobeReport.h"
#include "runtime/Json.h"
#include "runtime/Utf8.h"
#include "tools/Shell.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace shrinkwell {

std::vector<std::string> MediaProbe::probeArguments(const fs::path& file) {
    return {"-v", "error", "-show_entries",
            "format=duration,size,bit_rate,format_name"
            ":stream=codec_type,codec_name,profile,width,height,pix_fmt,color_transfer,color_primaries,"
            "color_space,r_frame_rate,time_base"
            ":stream_disposition=attached_pic"
            ":stream_side_data=side_data_type,dv_profile,dv_level,dv_bl_signal_compatibility_id,"
            "rpu_present_flag,el_present_flag,bl_present_flag,rotation,ambient_illuminance,"
            "ambient_light_x,ambient_light_y",
            "-of", "json", file.string()};
}

std::string MediaProbe::notRegularFile(const fs::path& file) {
    return quotedName(file.filename()) + " is not a regular file, so it cannot be compressed.";
}

namespace {

// Refused before any tool starts: ffprobe would wait on a FIFO for a writer that never comes, and
// ExifTool reads a device such as /dev/zero until it is killed.
// A link that leads nowhere is told as such, never in the tool's own words.
void requireRegularFile(const fs::path& file) {
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) throw Error(MediaProbe::notRegularFile(file));
    std::error_code linkError;
    if (fs::exists(status) || !fs::is_symlink(fs::symlink_status(file, linkError))) return;
    if (ec.value() == ELOOP)
        throw Error(quotedName(file.filename()) + " is a link that leads round in a circle, so it cannot be read. "
                    "Remove the link, or point it at the file itself.");
    std::error_code targetError;
    const auto target = fs::read_symlink(file, targetError);
    throw Error(quotedName(file.filename()) + " is a link to \u201C" + displayPath(target) +
                "\u201D, which is not there, so it cannot be read. Reconnect the drive that holds it, or remove the link.");
}

} // namespace

ProbeResult MediaProbe::probe(const fs::path& file, std::stop_token token) const {
    requireRegularFile(file);
    std::error_code ec;
    Json report = Shell::runJSON(tools.ffprobe, probeArguments(file), token);
    auto size = fs::file_size(file, ec);
    std::optional<std::int64_t> sizeOnDisk;
    if (!ec) sizeOnDisk = static_cast<std::int64_t>(size);
    return FfprobeReport::parse(report, sizeOnDisk);
}

std::vector<std::string> MediaProbe::metadataArguments(const fs::path& file) {
    // Without large-file support ExifTool stops at the first box past 2 GB, so a long movie whose
    // metadata follows its media would read as having none.
    return {"-json", "-G1", "-api", "QuickTimeUTC=1", "-api", "LargeFileSupport=1",
            "-QuickTime:CreateDate", "-QuickTime:ModifyDate", "-Keys:CreationDate", "-EXIF:DateTimeOriginal",
            "-XMP:DateCreated", "-QuickTime:GPSCoordinates", "-Keys:GPSCoordinates", "-UserData:GPSCoordinates",
            "-Composite:GPSLatitude", "-Composite:GPSLongitude", "-Make", "-Model", "-Keys:CameraLensModel",
            "-Keys:CameraFocalLength35mmEquivalent", "-Keys:Description", "-Keys:ContentIdentifier",
            "-Keys:Title", "-Matroska:DateTimeOriginal", "-Matroska:Title", file.string()};
}

namespace {

// A member as text: strings unchanged, numbers in their decimal form.
std::string plainText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return dumpJson(value);
}

// The tag name of a "-G1" key: the last non-empty piece between colons.
std::string_view tagName(std::string_view key) {
    while (!key.empty() && key.back() == ':') key.remove_suffix(1);
    auto colon = key.rfind(':');
    return colon == std::string_view::npos ? key : key.substr(colon + 1);
}

} // namespace

MediaMetadata MediaProbe::metadataFromReport(const Json& report) {
    static const Json empty = Json::object();
    const Json* object = &empty;
    if (report.is_array() && !report.empty() &&
        std::all_of(report.begin(), report.end(), [](const Json& e) { return e.is_object(); }))
        object = &report.front();

    auto groupedTag = [&](const std::string& group, const std::string& tag) {
        auto it = object->find(group + ":" + tag);
        return it == object->end() ? std::string() : plainText(*it);
    };
    // Matroska's tags are read on their own below: its date is UTC, unlike a bare EXIF date.
    auto tag = [&](std::string_view name) {
        for (const auto& [key, value] : object->items()) {
            if (tagName(key) != name || key.rfind("Matroska:", 0) == 0) continue;
            if (auto text = plainText(value); !text.empty()) return text;
        }
        return std::string();
    };

    MediaMetadata m;
    m.keysCreationDate = groupedTag("Keys", "CreationDate");
    m.quickTimeCreateDate = groupedTag("QuickTime", "CreateDate");
    m.quickTimeModifyDate = groupedTag("QuickTime", "ModifyDate");
    m.exifDateTimeOriginal = tag("DateTimeOriginal");
    m.xmpDateCreated = tag("DateCreated");
    m.gpsCoordinates = tag("GPSCoordinates");
    m.gpsLatitude = tag("GPSLatitude");
    m.gpsLongitude = tag("GPSLongitude");
    m.make = tag("Make");
    m.model = tag("Model");
    // ExifTool 12.57 names the camera's lens keys after the keys themselves, in the Keys group.
    m.lensModel = groupedTag("Keys", "CameraLensModel");
    m.focalLengthIn35mm = groupedTag("Keys", "CameraFocalLength35mmEquivalent");
    m.descriptionTag = groupedTag("Keys", "Description");
    m.contentIdentifier = groupedTag("Keys", "ContentIdentifier");
    m.matroskaDateTimeOriginal = groupedTag("Matroska", "DateTimeOriginal");
    m.matroskaTitle = groupedTag("Matroska", "Title");
    m.keysTitle = groupedTag("Keys", "Title");
    return m;
}

MediaMetadata MediaProbe::metadata(const fs::path& file, std::stop_token token) const {
    requireRegularFile(file);
    if (exiftoolSession) return metadataFromReport(exiftoolSession->runJSON(metadataArguments(file), token));
    return metadataFromReport(Shell::runJSON(tools.exiftool, metadataArguments(file), token));
}

} // namespace shrinkwell
