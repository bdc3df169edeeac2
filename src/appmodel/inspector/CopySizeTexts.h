#pragma once
// What the "Estimated Copy Size" section shows: the measured estimate of one video or the instant
// rough guess while none exists, and the totals over several videos.
#include "model/jobs/CompressionEstimate.h"
#include "model/jobs/EncodeJob.h"
#include "model/media/MediaItem.h"
#include "model/settings/EncodingOptions.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::CopySizeTexts {

// The instant guess of a copy's size under the item's profile; a video the hardware path cannot
// take is guessed as a software copy. None when the item's facts allow no guess.
std::optional<std::int64_t> roughGuess(const MediaItem& item, const EncodingProfile& profile);

// "1.2 GB", or "1.1–1.3 GB" as two texts joined when they differ.
std::string range(const CompressionEstimate& estimate);
// The collapsed header of one item: the range, else "≈ " and the guess, else "Unknown".
std::string summary(const std::optional<CompressionEstimate>& estimate, const std::optional<std::int64_t>& rough);

struct Row {
    std::string label;
    std::string text;
    enum class Tone { plain, strong, secondary, green, orange } tone = Tone::plain;
    bool operator==(const Row&) const = default;
};

struct Single {
    std::vector<Row> rows;
    bool mayNotBeSmaller = false; // the orange note
};
Single single(const MediaItem& item, const std::optional<CompressionEstimate>& estimate,
              const std::optional<std::int64_t>& rough);

// A done video's section: its real copy's size and what it saved, in place of any estimate.
Single finished(const EncodeJob& job);
// The collapsed header of a done video: the copy's size.
std::string finishedSummary(const EncodeJob& job);

// A video no copy is made of (`reason`, the row context's sentence): the section's title, its
// collapsed header, its rows and the sentence, with no estimate. A file that could not be read says
// so as a warning; one processed earlier shows its own size.
struct NotCompressed {
    std::string title;
    std::string summary;
    std::vector<Row> rows;
    std::string note;
    bool isWarning = false;
    bool operator==(const NotCompressed&) const = default;
};
NotCompressed notCompressed(const MediaItem& item, const std::string& reason);

// Totals over the items that have an estimate, or the sum of the rough guesses when none has.
std::vector<Row> multiple(std::size_t itemCount, const std::vector<CompressionEstimate>& estimates,
                          const std::vector<std::optional<std::int64_t>>& roughGuesses);

// "Quick Estimate", or "Estimate Again" once an estimate exists.
std::string quickTitle(bool hasEstimate);
// "Estimating 3 videos…"
std::string runningText(int running);

} // namespace shrinkwell::CopySizeTexts
