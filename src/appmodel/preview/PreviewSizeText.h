#pragma once
// The size and saving one row of the preview's quality list shows.
#include <cstdint>
#include <optional>
#include <string>

namespace shrinkwell {

struct PreviewSizeText {
    // Whether a size is known or only estimated; an estimate is written with "≈ " in front.
    enum class Precision : bool { exact, approximate };

    std::string text;                  // the version's size, "≈ " in front when estimated
    std::optional<std::string> saving; // "−42%", "Kept" or "—"; none for the original
    bool isEstimate = false;
    bool keptAsIs = false; // compressing would not save enough

    // A photo version of `compressed` bytes made from `original` bytes. Saving less than 5% keeps
    // the photo as it is.
    static PreviewSizeText photo(std::int64_t original, std::int64_t compressed, Precision precision);
    // A video copy expected at `expected` bytes from `original` bytes; none without a size.
    static std::optional<PreviewSizeText> video(std::int64_t original, std::int64_t expected, Precision precision);

    bool operator==(const PreviewSizeText&) const = default;
};

} // namespace shrinkwell
