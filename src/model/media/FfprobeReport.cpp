/*
 * Turns ffprobe's JSON report into a ProbeResult. `parse` picks one video and one audio stream,
 * then fills each field through small readers that accept a null pointer, so a lookup can be
 * passed on unchecked. Numbers are accepted both as JSON numbers and as text. A missing or
 * mistyped member becomes empty text, zero or no value, depending on the field.
 */
#include "model/media/FfprobeReport.h"

#include "runtime/Json.h"
#include "runtime/Numbers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>
#include <locale.h>

namespace shrinkwell::FfprobeReport {

namespace {

// Static, so `parse` can keep references and pointers to it in place of a missing part.
const Json& emptyObject() {
    static const Json empty = Json::object();
    return empty;
}

// The pointer leads into `object` and is valid only as long as that is.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string text(const Json& object, const char* key) {
    const Json* v = member(object, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// A list member whose every element is an object; otherwise empty.
const Json& objectList(const Json& object, const char* key) {
    static const Json none = Json::array();
    const Json* v = member(object, key);
    if (!v || !v->is_array()) return none;
    // One stray element empties the whole list, so callers can treat each entry as an object.
    for (const auto& element : *v)
        if (!element.is_object()) return none;
    return *v;
}

// strtod in the C locale, so a comma locale does not change how "29.97" reads.
std::optional<double> parseDouble(const std::string& s) {
    // strtod would skip leading white space by itself, and the check of the end below would not
    // notice.
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return std::nullopt;
    // Made once and kept for the life of the program.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    char* end = nullptr;
    double value = strtod_l(s.c_str(), &end, cLocale);
    // The whole text must be used up: "29.97fps" gives none. Text such as "nan" or "inf" does
    // pass, which is why callers test for finite values.
    if (end != s.c_str() + s.size()) return std::nullopt;
    return value;
}

std::optional<int> toInt(std::optional<std::int64_t> value) {
    // Out of range is unknown, not clamped: 3000000000 gives none.
    if (!value || *value > INT_MAX || *value < INT_MIN) return std::nullopt;
    return static_cast<int>(*value);
}

// A broken report must not give NaN or infinity to the rules: those read as unknown.
std::optional<double> finite(std::optional<double> value) {
    if (value && !std::isfinite(*value)) return std::nullopt;
    return value;
}

// A cover picture inside a sound file: a "video" stream of one frame.
bool isAttachedPicture(const Json& stream) {
    const Json* disposition = member(stream, "disposition");
    // A stream without the flag counts as real video.
    return disposition && readInt64(member(*disposition, "attached_pic")).value_or(0) != 0;
}

} // namespace

bool isStillImageContainer(const std::string& formatName) {
    // The suffix covers ffprobe's names for single image formats, such as "png_pipe".
    return formatName == "image2" || formatName == "image2pipe" || formatName.ends_with("_pipe");
}

std::optional<double> readDouble(const Json* value) {
    if (!value) return std::nullopt;
    if (value->is_number()) return value->get<double>();
    if (value->is_string()) return parseDouble(value->get<std::string>());
    return std::nullopt;
}

std::optional<std::int64_t> readInt64(const Json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_integer()) {
        // An unsigned value above INT64_MAX would turn negative in the conversion below.
        if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) return truncatedInt64(value->get<double>());
    if (!value->is_string()) return std::nullopt;
    std::string_view digits = value->get_ref<const std::string&>();
    bool negative = false;
    // The sign is taken off by hand, because from_chars reads no sign into an unsigned type.
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    // Text must be plain digits, so "12.5" is unknown, while the JSON number 12.5 goes to
    // truncatedInt64 above.
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // Catches digits that do not fit in 64 bits.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    constexpr auto max = static_cast<std::uint64_t>(INT64_MAX);
    if (!negative) return magnitude <= max ? std::optional<std::int64_t>(static_cast<std::int64_t>(magnitude)) : std::nullopt;
    // The negative range reaches one further than the positive. A magnitude of max + 1 is
    // INT64_MIN itself, which is returned by name because its positive counterpart does not fit in
    // an int64.
    if (magnitude > max + 1) return std::nullopt;
    return magnitude == max + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
}

// Reads a fraction or a plain number, with 0 for unknown: "30000/1001" gives about 29.97 and "25"
// gives 25. "0/0" fails the denominator test, falls through to the reading as one number, fails
// there on the slash and gives 0.
double readFrameRate(const Json* value) {
    if (!value || !value->is_string()) return 0;
    const std::string& s = value->get_ref<const std::string&>();
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= s.size()) {
        size_t slash = s.find('/', start);
        if (slash == std::string::npos) slash = s.size();
        // Empty pieces are dropped, so "25/" has one piece and is not taken for a fraction.
        if (slash > start) pieces.push_back(s.substr(start, slash - start));
        start = slash + 1;
    }
    if (pieces.size() == 2) {
        auto numerator = parseDouble(pieces[0]);
        auto denominator = parseDouble(pieces[1]);
        if (numerator && denominator && *denominator != 0) {
            double rate = *numerator / *denominator;
            return std::isfinite(rate) ? rate : 0;
        }
    }
    auto whole = parseDouble(s);
    return whole && std::isfinite(*whole) ? *whole : 0;
}

std::optional<int> dolbyVisionProfile(const Json& stream) {
    // The first entry with a readable profile wins; entries of other kinds lack the member and are
    // passed over.
    for (const auto& entry : objectList(stream, "side_data_list"))
        if (auto v = toInt(readInt64(member(entry, "dv_profile")))) return v;
    return std::nullopt;
}

std::optional<int> dolbyVisionCompatibility(const Json& stream) {
    for (const auto& entry : objectList(stream, "side_data_list"))
        if (auto v = toInt(readInt64(member(entry, "dv_bl_signal_compatibility_id")))) return v;
    return std::nullopt;
}

std::optional<bool> dolbyVisionFlag(const std::string& name, const Json& stream) {
    for (const auto& entry : objectList(stream, "side_data_list")) {
        // Only entries that carry a Dolby Vision profile are asked for the flag. No value means
        // the report does not say, which differs from a flag of 0.
        if (!entry.contains("dv_profile")) continue;
        if (auto v = readInt64(member(entry, name.c_str()))) return *v != 0;
    }
    return std::nullopt;
}

int rotation(const Json& stream) {
    for (const auto& entry : objectList(stream, "side_data_list")) {
        const Json* r = member(entry, "rotation");
        if (auto v = toInt(readInt64(r))) return *v;
        // Text with a fraction, such as "-90.00", is refused as an integer and gets a second
        // reading as a double.
        if (auto d = readDouble(r))
            if (auto v = roundedInt(*d)) return *v;
    }
    return 0;
}

std::optional<std::string> ambientViewingEnvironment(const Json& stream) {
    for (const auto& entry : objectList(stream, "side_data_list")) {
        // The first entry with an illuminance is used, even if its other members are missing.
        if (!entry.contains("ambient_illuminance")) continue;
        std::string result;
        for (const char* key : {"ambient_illuminance", "ambient_light_x", "ambient_light_y"}) {
            if (!result.empty()) result += ' ';
            const Json* v = member(entry, key);
            // A missing member shows as "?", so an incomplete entry cannot pass for a complete
            // one.
            if (!v) result += '?';
            else if (v->is_string()) result += v->get<std::string>();
            else result += dumpJson(*v);
        }
        return result;
    }
    return std::nullopt;
}

ProbeResult parse(const Json& report, std::optional<std::int64_t> sizeOnDisk) {
    const Json& root = report.is_object() ? report : emptyObject();
    const Json* formatMember = member(root, "format");
    const Json& format = formatMember && formatMember->is_object() ? *formatMember : emptyObject();
    const Json* video = &emptyObject();
    const Json* audio = &emptyObject();
    // ffprobe reads a photo as a "video" of one frame; a photo has no video stream to copy.
    bool haveVideo = isStillImageContainer(text(format, "format_name")), haveAudio = false;
    // The first stream of each type wins, and cover pictures are passed over. For a photo
    // `haveVideo` starts out true, so `video` stays on the empty object and the fields read from
    // it below, width and height included, come out empty or 0.
    for (const auto& stream : objectList(root, "streams")) {
        std::string type = text(stream, "codec_type");
        if (!haveVideo && type == "video" && !isAttachedPicture(stream)) video = &stream, haveVideo = true;
        if (!haveAudio && type == "audio") audio = &stream, haveAudio = true;
    }

    ProbeResult p;
    // Without a finite duration the field keeps its default.
    if (auto seconds = finite(readDouble(member(format, "duration")))) p.duration = Seconds(*seconds);
    // The report's own size comes first, then the size on disk, then 0.
    p.sizeBytes = readInt64(member(format, "size")).value_or(sizeOnDisk.value_or(0));
    p.container = text(format, "format_name");
    p.videoCodec = text(*video, "codec_name");
    p.audioCodec = text(*audio, "codec_name");
    p.width = toInt(readInt64(member(*video, "width"))).value_or(0);
    p.height = toInt(readInt64(member(*video, "height"))).value_or(0);
    p.pixelFormat = text(*video, "pix_fmt");
    p.colorTransfer = text(*video, "color_transfer");
    p.colorPrimaries = text(*video, "color_primaries");
    p.colorSpace = text(*video, "color_space");
    p.frameRate = readFrameRate(member(*video, "r_frame_rate"));
    p.dolbyVisionProfile = dolbyVisionProfile(*video);
    p.dolbyVisionCompatibilityID = dolbyVisionCompatibility(*video);
    p.rotation = rotation(*video);
    // These three stay optional, so a caller can tell "absent" from "not reported".
    p.dolbyVisionRPUPresent = dolbyVisionFlag("rpu_present_flag", *video);
    p.dolbyVisionBLPresent = dolbyVisionFlag("bl_present_flag", *video);
    p.dolbyVisionELPresent = dolbyVisionFlag("el_present_flag", *video);
    p.videoTimeBase = text(*video, "time_base");
    p.ambientViewingEnvironment = ambientViewingEnvironment(*video);
    return p;
}

} // namespace shrinkwell::FfprobeReport
