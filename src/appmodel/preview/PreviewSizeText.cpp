/*
 * Works out the size and saving texts for one version from two byte counts. Photos and videos
 * share the formatting but judge differently when a copy is worth making.
 */
#include "appmodel/preview/PreviewSizeText.h"

#include "model/media/Format.h"
#include "runtime/Numbers.h"

#include <algorithm>

namespace shrinkwell {

namespace {

std::string percentSaved(double fraction) { return "−" + percentText(std::max(fraction, 0.0)); }

std::string sizeOf(std::int64_t bytes, bool isEstimate) {
    return (isEstimate ? "≈ " : "") + (bytes >= 1 ? Format::byteCount(bytes) : std::string("—"));
}

} // namespace

PreviewSizeText PreviewSizeText::photo(std::int64_t original, std::int64_t compressed, Precision precision) {
    const bool isEstimate = precision == Precision::approximate;
    PreviewSizeText size;
    size.text = sizeOf(compressed, isEstimate);
    size.isEstimate = isEstimate;
    // Without both sizes there is nothing to compare: an empty copy is not a saving of 100%.
    if (original < 1 || compressed < 1) return size;
    const double saved = double(original - compressed) / double(original);
    // From 1000 bytes, 960 saves 4% and reads "Kept", while 580 reads "−42%". A copy larger than
    // the original gives a negative saving and is kept too.
    size.keptAsIs = saved < 0.05;
    size.saving = size.keptAsIs ? std::string("Kept") : percentSaved(saved);
    return size;
}

std::optional<PreviewSizeText> PreviewSizeText::video(std::int64_t original, std::int64_t expected, Precision precision) {
    if (original < 1) return std::nullopt;
    const bool isEstimate = precision == Precision::approximate;
    PreviewSizeText size;
    size.text = sizeOf(expected, isEstimate);
    size.isEstimate = isEstimate;
    if (expected < 1) return size;
    // Videos have no 5% threshold: 990 of 1000 bytes still shows a saving of 1%. Just an equal or
    // larger copy counts as kept as is.
    if (expected < original) {
        size.saving = percentSaved(double(original - expected) / double(original));
    } else {
        size.saving = "—";
        size.keptAsIs = true;
    }
    return size;
}

} // namespace shrinkwell
