/*
 * Decides whether a compressed copy may stand in for its original by reading facts from both
 * files, listing what differs and scoring how alike the pictures look. validate drives the rest:
 * it adjusts the original's facts to the planned downscale or rendering, has compare check the
 * copy's facts against them, then reduces both pictures to small grey images for ssim. An
 * unreadable file or a wrong starting size ends the check at once, while later findings are
 * gathered in one list. The saving in bytes is weighed only when that list is empty.
 */
#include "photo/PhotoValidator.h"

#include "photo/PhotoEncoder.h"
#include "platform/image/ColourProfile.h"
#include "platform/image/ExifFields.h"
#include "platform/image/ImageFile.h"
#include "platform/image/PhotoDate.h"
#include "runtime/Numbers.h"
#include "runtime/Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace fs = std::filesystem;

namespace shrinkwell::PhotoValidator {

namespace {

std::string sizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "\u00D7" + std::to_string(height);
}

std::string format(const char* pattern, double a, double b) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

std::optional<Bitmap> decodeImage(const fs::path& path) {
    auto file = ImageFile::open(path);
    if (!file) return std::nullopt;
    try {
        Bitmap image = file->decode();
        if (image.width < 1 || image.height < 1) return std::nullopt;
        return image;
    } catch (const ImageFile::DecodeError&) {
        return std::nullopt;
    }
}

std::optional<double> compareWith(const Bitmap& reference, const fs::path& copy) {
    auto a = luma(reference, comparisonSide);
    if (!a) return std::nullopt;
    auto copied = decodeImage(copy);
    if (!copied) return std::nullopt;
    // The copy is forced to the reference's grey size because ssim scores unequal sizes as 0. A
    // 4000×3000 reference gives 1024×768, and a 2000×1500 copy is brought to exactly that.
    auto b = luma(*copied, comparisonSide, a->width, a->height);
    if (!b) return std::nullopt;
    return ssim(*a, *b, ssimWindow);
}

} // namespace

std::optional<double> signedValue(std::optional<double> value, const std::optional<std::string>& ref,
                                  const std::string& negative) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    // Dropping the sign first keeps a value that is already negative from being flipped: -33.9
    // with "S" stays -33.9, and with no reference it becomes 33.9.
    double magnitude = std::fabs(*value);
    if (ref && asciiUppercased(*ref) == negative) return -magnitude;
    return magnitude;
}

std::optional<std::vector<double>> colourSignature(const std::vector<std::uint8_t>& icc) {
    static const std::vector<std::vector<double>> colours = {
        {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5, 0.5, 0.5}, {1, 1, 1}};
    auto converted = ColourProfile::toLinearSRGB(icc, colours);
    if (!converted) return std::nullopt;
    std::vector<double> out;
    for (const auto& c : *converted) out.insert(out.end(), c.begin(), c.begin() + std::min<std::size_t>(3, c.size()));
    // A NaN must not get through: sameColour asks whether the difference exceeds the tolerance,
    // which is false for NaN, so it would pass as a match.
    for (double v : out)
        if (!std::isfinite(v)) return std::nullopt;
    return out;
}

bool sameColour(const std::optional<std::vector<double>>& original, const std::optional<std::vector<double>>& copy) {
    // Two missing signatures count as different, since nothing shows that the colours agree.
    if (!original || !copy || original->size() != copy->size()) return false;
    for (std::size_t i = 0; i < original->size(); ++i) {
        double a = (*original)[i], b = (*copy)[i];
        // Absolute below 1 and relative from there on, meeting at 0.005: 0.5 against 0.504 passes,
        // 0.5 against 0.506 does not, and a value of 2 may be off by 0.01.
        double tolerance = std::fabs(a) >= 1 ? 0.005 * std::fabs(a) : 0.005;
        if (std::fabs(a - b) > tolerance) return false;
    }
    return true;
}

// Metadata the file lacks leaves its field empty and is no failure. The picture is not decoded by
// this method itself; one that opens but will not decode is found out by the similarity step.
std::optional<Facts> facts(const fs::path& path) {
    auto file = ImageFile::open(path);
    if (!file) return std::nullopt;
    const ImageProperties& p = file->properties();
    ExifFields exif = ExifFields::read(p.exif);
    Facts f;
    f.width = p.width;
    f.height = p.height;
    f.orientation = p.orientation;
    if (const auto taken = PhotoDate::read(p.exif, p.xmp)) {
        f.dateTaken = taken->wallClock;
        f.offsetTaken = taken->offset;
    }
    f.latitude = signedValue(exif.latitude, exif.latitudeRef, "S");
    f.longitude = signedValue(exif.longitude, exif.longitudeRef, "W");
    f.profileName = ColourProfile::description(p.icc);
    auto types = PhotoEncoder::auxiliaryTypes(*file);
    f.auxiliaryTypes = {types.begin(), types.end()};
    f.userComment = exif.userComment;
    f.sizeBytes = PhotoEncoder::fileSize(path);
    // The decoded picture is in the embedded profile, or in sRGB without one.
    f.colourSignature = colourSignature(p.icc);
    return f;
}

// An empty result means everything checked was kept. Date and time zone must match both ways, so
// one that only the copy has is reported too; place, profile, auxiliary images and comment are
// checked only when the original has them.
std::vector<std::string> compare(const Facts& original, const Facts& copy) {
    std::vector<std::string> problems;
    if (original.width != copy.width || original.height != copy.height)
        problems.push_back("size is " + sizeText(copy.width, copy.height) + " instead of " +
                           sizeText(original.width, original.height));
    if (original.orientation != copy.orientation)
        problems.push_back("orientation is " + std::to_string(copy.orientation) + " instead of " +
                           std::to_string(original.orientation));
    if (original.dateTaken != copy.dateTaken) problems.push_back("EXIF date taken was not kept");
    if (original.offsetTaken != copy.offsetTaken) problems.push_back("EXIF time zone was not kept");
    if (original.latitude || original.longitude) {
        bool kept = original.latitude && original.longitude && copy.latitude && copy.longitude &&
                    std::fabs(*copy.latitude - *original.latitude) <= 0.0001 &&
                    std::fabs(*copy.longitude - *original.longitude) <= 0.0001;
        if (!kept) problems.push_back("GPS location was not kept");
    }
    // A different name alone is no problem: the colours must differ as well. When the names match,
    // the signatures are not looked at.
    if (original.profileName && copy.profileName != original.profileName &&
        !sameColour(original.colourSignature, copy.colourSignature))
        problems.push_back("colour profile is " + copy.profileName.value_or("missing") + " instead of " +
                           *original.profileName);
    for (const auto& type : original.auxiliaryTypes) // a set: sorted by identifier
        if (!copy.auxiliaryTypes.count(type))
            problems.push_back(PhotoEncoder::describeAuxiliary(type) + " was not kept");
    if (original.userComment && copy.userComment != original.userComment)
        problems.push_back("EXIF comment \u201C" + *original.userComment + "\u201D was not kept");
    return problems;
}

std::optional<Luma> luma(const Bitmap& image, int maxSide, std::optional<int> width, std::optional<int> height) {
    if (image.width < 1 || image.height < 1 || maxSide < 1) return std::nullopt;
    // Capped at 1 so this scale does not enlarge small pictures: 800×600 with a limit of 1024
    // stays as it is. For 4000×1 the height comes to 0.256, rounds to 0 and is lifted to 1.
    double scale = std::min(double(maxSide) / std::max(image.width, image.height), 1.0);
    int w = width ? *width : std::max(1, roundedInt(scale * image.width).value_or(1));
    int h = height ? *height : std::max(1, roundedInt(scale * image.height).value_or(1));
    if (w < 1 || h < 1) return std::nullopt;
    Bitmap small = eightBit(image);
    if (small.width != w || small.height != h) {
        auto resized = resampledLanczos(small, w, h);
        if (!resized) return std::nullopt;
        small = std::move(*resized);
    }
    Luma out{w, h, std::vector<float>(std::size_t(w) * std::size_t(h))};
    std::size_t channels = std::size_t(small.channels);
    for (std::size_t i = 0; i < out.values.size(); ++i) {
        const std::uint8_t* px = &small.pixels[i * channels];
        // One fixed luma weighting (BT.601) for both pictures, rounded to a grey byte as a bitmap would hold it.
        double grey = small.isRGB() ? 0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2] : px[0];
        out.values[i] = float(std::lround(grey)) / 255.0f;
    }
    return out;
}

// Averages the structural similarity of blocks that do not overlap; equal pictures give 1. Columns
// and rows that do not fill a block are left out: a width of 1020 with a window of 8 makes 127
// blocks and ignores the last 4 columns.
double ssim(const Luma& a, const Luma& b, int window) {
    if (window < 1 || a.width != b.width || a.height != b.height || a.values.size() != b.values.size()) return 0;
    if (a.width < window || a.height < window) return 0;
    if (a.values.size() != std::size_t(a.width) * std::size_t(a.height)) return 0;
    // The usual SSIM constants, 0.01² and 0.03², for values from 0 to 1; without them two black
    // blocks would divide 0 by 0.
    constexpr double c1 = 0.0001, c2 = 0.0009;
    double n = double(window) * window, total = 0;
    int blocks = 0;
    for (int by = 0; by + window <= a.height; by += window) {
        for (int bx = 0; bx + window <= a.width; bx += window) {
            double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
            for (int y = by; y < by + window; ++y) {
                for (int x = bx; x < bx + window; ++x) {
                    std::size_t i = std::size_t(y) * std::size_t(a.width) + std::size_t(x);
                    double vx = a.values[i], vy = b.values[i];
                    sx += vx;
                    sy += vy;
                    sxx += vx * vx;
                    syy += vy * vy;
                    sxy += vx * vy;
                }
            }
            double mx = sx / n, my = sy / n;
            // Rounding can make the variance of a flat block slightly negative, hence the floor at
            // 0.
            double vx = std::max(0.0, sxx / n - mx * mx), vy = std::max(0.0, syy / n - my * my);
            double cov = sxy / n - mx * my;
            // For flat blocks of 0.5 and 0.6 the variance terms cancel and 0.6001 / 0.6101
            // remains, about 0.984.
            total += (2 * mx * my + c1) * (2 * cov + c2) / ((mx * mx + my * my + c1) * (vx + vy + c2));
            ++blocks;
        }
    }
    return blocks ? total / blocks : 0;
}

std::optional<double> similarity(const fs::path& original, const fs::path& copy) {
    auto reference = decodeImage(original);
    if (!reference) return std::nullopt;
    return compareWith(*reference, copy);
}

Verdict validate(const fs::path& original, const fs::path& copy, const Bitmap* rendering,
                 std::optional<PhotoResize> resize) {
    auto before = facts(original);
    if (!before) return Failed{{"the original could not be read"}};
    if (resize) {
        // The target size belongs to this starting size, so a mismatch makes it meaningless.
        // Otherwise the target becomes the size the copy must have.
        if (before->width != resize->from.width || before->height != resize->from.height)
            return Failed{{"the original is " + sizeText(before->width, before->height) + ", not " +
                           std::to_string(resize->from.width) + " \u00D7 " + std::to_string(resize->from.height)}};
        before->width = resize->to.width;
        before->height = resize->to.height;
    }
    auto after = facts(copy);
    if (!after) return Failed{{"the copy could not be decoded"}};
    // A copy encoded from a rendering is held to the rendering's colours, not to those of the
    // original file.
    if (rendering && !rendering->icc.empty()) {
        auto name = ColourProfile::description(rendering->icc);
        if (!name) return Failed{{"the colour profile of the library's rendering could not be read"}};
        before->profileName = name;
        before->colourSignature = colourSignature(rendering->icc);
    } else if (rendering) {
        // An untagged rendering is sRGB; there is no profile name to hold the copy to.
        before->profileName.reset();
        before->colourSignature = colourSignature({});
    }
    std::vector<std::string> problems = compare(*before, *after);

    std::optional<double> score;
    if (rendering) {
        // The rendering is upright while the copy's pixels lie as stored, so it is turned to the
        // original's orientation first. If that fails, score stays empty and the copy fails below.
        if (auto turned = PhotoEncoder::storedOrientation(*rendering, before->orientation))
            score = compareWith(*turned, copy);
    } else {
        score = similarity(original, copy);
    }
    if (!score) {
        problems.push_back("the picture could not be compared with the original");
        return Failed{problems};
    }
    if (*score < minimumSimilarity) {
        problems.push_back(format("the picture differs from the original too much (similarity %.3f, at least %.2f needed)",
                                  *score, minimumSimilarity));
        return Failed{problems};
    }
    if (!problems.empty()) return Failed{problems};
    // sizeBytes is still that of the original file; the adjustments above changed only pixel size
    // and profile.
    if (auto saving = savingProblem(before->sizeBytes, after->sizeBytes)) return NotWorthIt{*saving};
    return Ok{*score};
}

} // namespace shrinkwell::PhotoValidator
