/*
 * Turns measured estimates, rough guesses and finished jobs into the rows and headers of the copy
 * size section. A measured estimate takes precedence over a guess, for one video and for several
 * alike. `roughGuess` supplies the number that `summary`, `single` and `multiple` fall back on,
 * and text from a guess carries "≈". Every function works from its arguments alone, so callers
 * must call again when an item, estimate or job changes.
 */
#include "appmodel/inspector/CopySizeTexts.h"

#include "model/media/Format.h"
#include "model/settings/TranscodeConfig.h"
#include "runtime/Numbers.h"
#include "video/estimate/RoughEstimate.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell::CopySizeTexts {

namespace {

// A copy larger than its original gives a negative fraction, shown as no saving rather than a
// minus sign.
std::string percent(double fraction) { return percentText(std::max(0.0, fraction)); }

} // namespace

std::optional<std::int64_t> roughGuess(const MediaItem& item, const EncodingProfile& profile) {
    auto config = profile.transcodeConfig(Seconds(0.25), std::nullopt);
    // Set before the fallback check, so that the check and the size guess both work on the config
    // with the kind to preserve.
    config.keeps = item.videoKindToPreserve();
    // Without a probe there is nothing to check the hardware path against, so the profile's own
    // encoder stands.
    if (item.probe && config.nativeFallbackReason(*item.probe)) config.encoder = Encoder::libx265;
    return RoughEstimate::bytes(item.encodedSnapshot(), profile, config);
}

std::string range(const CompressionEstimate& estimate) {
    // The formatted texts are compared, not the byte counts, so two bounds that round to the same
    // text show once instead of as a range like "1.2 GB–1.2 GB".
    std::string low = Format::bytes(estimate.lowBytes), high = Format::bytes(estimate.highBytes);
    return low == high ? low : low + "\u2013" + high;
}

std::string summary(const std::optional<CompressionEstimate>& estimate, const std::optional<std::int64_t>& rough) {
    if (estimate) return range(*estimate);
    if (!rough) return "Unknown";
    return "\u2248 " + Format::bytes(*rough);
}

Single single(const MediaItem& item, const std::optional<CompressionEstimate>& estimate,
              const std::optional<std::int64_t>& rough) {
    Single result;
    if (estimate) {
        // The saving is taken from every original file: the estimate's encode read one, the others
        // (an edited clip's camera original) leave with it.
        const std::int64_t before = estimate->originalBytes + std::max<std::int64_t>(0, item.originalBytes() - item.sizeBytes);
        // The high size bound gives the smallest saving and the low bound the largest. With 1000
        // bytes before, a low of 600 and a high of 800, the range is 0.2 to 0.4. Both stay 0 when
        // the size before is unknown, which also avoids dividing by zero.
        double smallest = 0, largest = 0;
        if (before >= 1) {
            double original = double(before);
            smallest = std::max(0.0, 1 - double(estimate->highBytes) / original);
            largest = std::max(0.0, 1 - double(estimate->lowBytes) / original);
        }
        // Judged by the high bound: with 1000 bytes before, an estimate of 900 to 1050 counts as
        // not smaller, turning the savings orange and setting the note.
        bool smaller = estimate->highBytes < before;
        result.rows.push_back({"Estimate", range(*estimate), Row::Tone::strong});
        result.rows.push_back({"Savings",
                               Format::percentRange(smallest, largest) + " \u00B7 " +
                                   Format::bytes(before - estimate->estimatedBytes),
                               smaller ? Row::Tone::green : Row::Tone::orange});
        result.mayNotBeSmaller = !smaller;
    } else if (rough) {
        result.rows.push_back({"Rough guess", "\u2248 " + Format::bytes(*rough), Row::Tone::secondary});
        // Without a known original size there is nothing to compare with, so the guess stands
        // without a savings row.
        if (item.originalBytes() >= 1)
            result.rows.push_back(
                {"Savings", "\u2248 " + percent(1 - double(*rough) / double(item.originalBytes())), Row::Tone::secondary});
    }
    return result;
}

Single finished(const EncodeJob& job) {
    const std::int64_t copy = job.result.outputSize.value_or(0);
    const std::int64_t original = job.originalBytes();
    // A copy exactly as large as the original is not smaller and gets the orange tone. A copy of
    // 300 bytes from 1000 reads as 70% and 700 bytes saved, in green; one of 1200 reads as 0% and
    // zero bytes, in orange.
    const bool smaller = copy < original;
    const double saved = original >= 1 ? 1 - double(copy) / double(original) : 0;
    return {{{"Copy", Format::bytes(copy), Row::Tone::strong},
             {"Saved", percent(saved) + " \u00B7 " + Format::bytes(std::max<std::int64_t>(0, original - copy)),
              smaller ? Row::Tone::green : Row::Tone::orange}},
            false};
}

std::string finishedSummary(const EncodeJob& job) { return Format::bytes(job.result.outputSize.value_or(0)); }

NotCompressed notCompressed(const MediaItem& item, const std::string& reason) {
    // Tested first, since a file that cannot be read gets a warning and no rows, whatever size is
    // known for it.
    if (item.cannotBeRead())
        return {"Estimated Copy Size", "Cannot be read", {}, reason, true};
    const std::string size = item.originalBytes() >= 1 ? Format::bytes(item.originalBytes()) : "Unknown";
    return {"Size", size, {{"Size", size, Row::Tone::strong}}, reason, false};
}

std::vector<Row> multiple(std::size_t itemCount, const std::vector<CompressionEstimate>& estimates,
                          const std::vector<std::optional<std::int64_t>>& roughGuesses) {
    // Guesses count only while nothing is measured. Once one estimate exists the totals cover the
    // measured items alone, and the "Measured" row says how many of the selection that is.
    if (estimates.empty()) {
        std::int64_t sum = 0;
        // An item without a guess adds nothing to the sum; if none has one, no rows are shown.
        for (const auto& guess : roughGuesses) sum += guess.value_or(0);
        if (sum < 1) return {};
        return {{"Rough guess", "\u2248 " + Format::bytes(sum), Row::Tone::secondary}};
    }
    std::int64_t original = 0, low = 0, high = 0;
    for (const auto& e : estimates) {
        original += e.originalBytes;
        low += e.lowBytes;
        high += e.highBytes;
    }
    // At least 1, so that originals adding up to zero cannot cause a division by zero. The savings
    // below start from the high total: 800 of 1000 gives 20%, then a low of 600 gives 40%.
    double base = double(std::max<std::int64_t>(original, 1));
    return {
        {"Measured", std::to_string(estimates.size()) + " of " + std::to_string(itemCount)},
        {"Original", Format::bytes(original)},
        {"Estimate", Format::bytes(low) + "\u2013" + Format::bytes(high), Row::Tone::strong},
        {"Savings", percent(1 - double(high) / base) + "\u2013" + percent(1 - double(low) / base), Row::Tone::green},
    };
}

std::string quickTitle(bool hasEstimate) { return hasEstimate ? "Estimate Again" : "Quick Estimate"; }

std::string runningText(int running) { return "Estimating " + std::to_string(running) + " videos\u2026"; }

} // namespace shrinkwell::CopySizeTexts
