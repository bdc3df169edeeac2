#pragma once
// Judges a compressed photo (the copy) against its original before the copy may replace it: the facts
// that must survive (size, orientation, date taken, time zone, place, colour profile, auxiliary
// images, user comment), a structural similarity of the grey pictures, and a saving of at least 5 %.
// Nothing here throws or keeps state; findings are short lower-case texts in the order found.
#include "model/media/SpaceSaving.h"
#include "model/photos/PhotoDownscale.h"
#include "platform/image/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace shrinkwell::PhotoValidator {

using SpaceSaving::minimumSaving;
inline constexpr double minimumSimilarity = 0.93;
inline constexpr int comparisonSide = 1024;
inline constexpr int ssimWindow = 8;

struct Facts {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int orientation = 1;
    // When the photo was taken, read as the library reads it (PhotoDate: EXIF, then XMP).
    std::optional<std::string> dateTaken;
    std::optional<std::string> offsetTaken;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<std::string> profileName;
    std::set<std::string> auxiliaryTypes;
    std::optional<std::string> userComment;
    std::int64_t sizeBytes = 0;
    std::optional<std::vector<double>> colourSignature;

    bool operator==(const Facts&) const = default;
};

struct Ok {
    double similarity = 0;
    bool operator==(const Ok&) const = default;
};
struct NotWorthIt {
    std::string text;
    bool operator==(const NotWorthIt&) const = default;
};
struct Failed {
    std::vector<std::string> problems;
    bool operator==(const Failed&) const = default;
};
using Verdict = std::variant<Ok, NotWorthIt, Failed>;

// Grey values 0-1, row by row.
struct Luma {
    int width = 0;
    int height = 0;
    std::vector<float> values;
};

// `rendering`: the image the copy was encoded from when it is a Photos rendering (upright).
// `resize`: the encoder's downscale, when there was one.
Verdict validate(const std::filesystem::path& original, const std::filesystem::path& copy,
                 const Bitmap* rendering = nullptr, std::optional<PhotoResize> resize = std::nullopt);

using SpaceSaving::savingProblem;
std::optional<Facts> facts(const std::filesystem::path& path);
std::vector<std::string> compare(const Facts& original, const Facts& copy);
std::optional<double> similarity(const std::filesystem::path& original, const std::filesystem::path& copy);
// The five test colours of a profile (empty: sRGB) in extended linear sRGB, 15 numbers.
std::optional<std::vector<double>> colourSignature(const std::vector<std::uint8_t>& icc);
bool sameColour(const std::optional<std::vector<double>>& original, const std::optional<std::vector<double>>& copy);
// A GPS value signed by its reference: negative when the reference is `negative` ("S", "W").
std::optional<double> signedValue(std::optional<double> value, const std::optional<std::string>& ref,
                                  const std::string& negative);
std::optional<Luma> luma(const Bitmap& image, int maxSide, std::optional<int> width = std::nullopt,
                         std::optional<int> height = std::nullopt);
double ssim(const Luma& a, const Luma& b, int window);

} // namespace shrinkwell::PhotoValidator
