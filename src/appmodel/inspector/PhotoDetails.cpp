/*
 * Shows the camera facts of a library photo as short texts. `load` runs the whole path: it locates
 * the original file, reads its facts, falls back to ExifTool, and passes what it found to
 * `format`. A failed step ends in no details at all, while a single missing fact only leaves its
 * own field unset. Locating the file is a callback, and `libraryOriginals` supplies the one backed
 * by the photo library.
 */
#include "appmodel/inspector/PhotoDetails.h"

#include "library/PhotoLibraryService.h"
#include "model/media/MediaKind.h"
#include "platform/photos/PhotoLibrary.h"
#include "runtime/Json.h"
#include "runtime/RegularFile.h"
#include "runtime/Text.h"
#include "tools/Shell.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace shrinkwell {

namespace {

// Text of only spaces and tabs becomes empty, so a blank tag is treated like a missing one.
std::string trimmed(const std::string& text) {
    auto start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    auto end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

std::string printed(const char* format, double value) {
    // Longer output would be cut to fit the buffer, still terminated.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string whole(double value) { return std::to_string(std::llround(value)); }

// The make is added only when the model does not already contain its first word, ignoring case.
// "Acme Optics" with "ACME X1" gives "ACME X1", and with "X1" gives "Acme Optics X1". Without a
// model there is no name, even if the make is known.
std::optional<std::string> cameraName(const CameraFacts& facts) {
    std::string make = trimmed(facts.make.value_or("")), model = trimmed(facts.model.value_or(""));
    if (model.empty()) return std::nullopt;
    std::string firstWord;
    std::istringstream(make) >> firstWord;
    if (firstWord.empty() || make == "Apple" ||
        lowercased(model).find(lowercased(firstWord)) != std::string::npos)
        return model;
    return make + " " + model;
}

std::optional<std::string> lensText(const CameraFacts& facts) {
    std::string parts;
    // The 35 mm equivalent is preferred over the physical focal length.
    auto focal = facts.focalLengthIn35mm ? facts.focalLengthIn35mm : facts.focalLength;
    if (focal && *focal > 0) parts = whole(*focal) + " mm";
    if (facts.fNumber && *facts.fNumber > 0) {
        double f = *facts.fNumber;
        // Whole apertures drop the decimal: 2 shows as "ƒ/2" and 1.8 as "ƒ/1.8".
        std::string aperture = "\u0192/" + (f == std::floor(f) ? printed("%.0f", f) : printed("%.1f", f));
        parts += (parts.empty() ? "" : " ") + aperture;
    }
    if (!parts.empty()) return parts;
    // The lens model stands in only when neither focal length nor aperture could be shown.
    return facts.lensModel;
}

} // namespace

std::optional<std::string> PhotoDetails::exposureTime(double t) {
    // Written as a negation so that NaN is rejected along with zero and negative times.
    if (!(t > 0)) return std::nullopt;
    // From half a second on, "1/t" would round to 1/1 or 1/2 and misstate the time.
    if (t >= 0.5) return printed("%.1f s", t);
    // For example, 0.008 s gives 1 / 0.008 = 125 and reads "1/125 s".
    return "1/" + whole(1 / t) + " s";
}

PhotoDetails PhotoDetails::format(const CameraFacts& facts, std::int64_t pixelWidth, std::int64_t pixelHeight) {
    PhotoDetails details;
    details.camera = cameraName(facts);
    details.lens = lensText(facts);
    std::string exposure;
    if (facts.exposureTime)
        if (auto time = exposureTime(*facts.exposureTime)) exposure = *time;
    // Only the first speed is shown, and the separator is added only after an exposure time.
    if (!facts.isoSpeeds.empty())
        exposure += (exposure.empty() ? "" : " \u00B7 ") + ("ISO " + std::to_string(std::llround(facts.isoSpeeds.front())));
    // Left unset rather than set to an empty text when neither part is known.
    if (!exposure.empty()) details.exposure = exposure;
    details.colorProfile = facts.profileName;
    // 4032 by 3024 is 12,192,768 pixels and reads "12 MP"; 3000 by 2000 reads "6.0 MP". A zero
    // dimension leaves the field unset.
    double m = double(pixelWidth * pixelHeight) / 1'000'000.0;
    if (m > 0) details.megapixels = m >= 10 ? whole(m) + " MP" : printed("%.1f MP", m);
    return details;
}

PhotoDetails::LocateOriginal PhotoDetails::libraryOriginals() {
    return [](const std::string& identifier) -> std::optional<std::filesystem::path> {
        // A library failure counts as a photo that cannot be located, so the exception does not
        // reach `load`. The library is asked for on each call, not when the callback is made.
        try {
            auto library = PhotoLibraryService::sharedLibrary();
            if (!library) return std::nullopt;
            // The unedited photo, only where it is stored here.
            for (const auto& resource : library->resources(identifier))
                if (resource.type == ResourceType::photo && resource.isLocallyAvailable()) return resource.localPath;
        } catch (const std::exception&) {
        }
        return std::nullopt;
    };
}

namespace {

// ExifTool's numeric output of the same facts, for files exiv2 cannot open.
std::optional<CameraFacts> readWithExifTool(const std::filesystem::path& file) {
    auto exiftool = Shell::locate("exiftool", Shell::searchPaths());
    if (!exiftool) return std::nullopt;
    // ExifTool waits on a pipe for a writer and reads a device such as /dev/zero until its deadline.
    if (!RegularFile::open(file).valid()) return std::nullopt;
    try {
        // `-n` asks for plain numbers, which the number helper below relies on, and `--` keeps a
        // file name that starts with a dash from being read as an option.
        Json list = Shell::runJSON(*exiftool,
                                   {"-j", "-n", "-Make", "-Model", "-LensModel", "-FocalLength",
                                    "-FocalLengthIn35mmFormat", "-FNumber", "-ExposureTime", "-ISO",
                                    "-ProfileDescription", "--", file.string()},
                                   std::stop_token());
        if (!list.is_array() || list.empty() || !list[0].is_object()) return std::nullopt;
        const Json& j = list[0];
        // Both helpers check presence and type first, so a missing or unexpected tag leaves one
        // fact unset instead of failing the whole read.
        auto text = [&](const char* key) -> std::optional<std::string> {
            if (j.contains(key) && j[key].is_string()) return j[key].get<std::string>();
            return std::nullopt;
        };
        auto number = [&](const char* key) -> std::optional<double> {
            if (j.contains(key) && j[key].is_number()) return j[key].get<double>();
            return std::nullopt;
        };
        CameraFacts facts;
        facts.make = text("Make");
        facts.model = text("Model");
        facts.lensModel = text("LensModel");
        facts.focalLength = number("FocalLength");
        facts.focalLengthIn35mm = number("FocalLengthIn35mmFormat");
        facts.fNumber = number("FNumber");
        facts.exposureTime = number("ExposureTime");
        if (auto iso = number("ISO")) facts.isoSpeeds.push_back(*iso);
        facts.profileName = text("ProfileDescription");
        return facts;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<PhotoDetails> PhotoDetails::load(const MediaItem& item, const LocateOriginal& locate) {
    const auto* identifier = item.source.identifier();
    // Items without a library identifier or photo facts stop here, before any file is looked up.
    if (!identifier || !item.photo) return std::nullopt;
    auto file = locate(*identifier);
    if (!file) return std::nullopt;
    auto facts = CameraFacts::read(*file);
    // Tried second because it starts a separate process; it runs only when the direct read yields
    // nothing.
    if (!facts) facts = readWithExifTool(*file);
    if (!facts) return std::nullopt;
    // The pixel size comes from the item, not from the file just read.
    return format(*facts, item.photo->pixelWidth, item.photo->pixelHeight);
}

} // namespace shrinkwell
