/*
 * Turns a list row into its entry on the savings scale and keeps the running photo summary.
 * Construction settles one mean ratio per photo quality and group; entry() then rules out rows
 * with nothing to save and sends the rest down the video or photo path. Both paths need an output
 * size at all three levels, and a single missing one leaves the row a candidate without levels.
 * The summary works from the row's own estimate and uses none of this state.
 */
#include "lists/SavingsEstimator.h"

#include "archive/OutputName.h"
#include "model/jobs/JobResult.h"

#include <algorithm>

namespace shrinkwell {

namespace {

constexpr PhotoQuality photoQualities[] = {PhotoQuality::high, PhotoQuality::balanced, PhotoQuality::smaller};

SavingsLevel photoLevel(PhotoQuality quality) {
    switch (quality) {
    case PhotoQuality::high: return SavingsLevel::high;
    case PhotoQuality::balanced: return SavingsLevel::medium;
    case PhotoQuality::smaller: return SavingsLevel::low;
    }
    return SavingsLevel::medium;
}

// The row still counts as a candidate with its full size, but without any output sizes.
SavingsScale::Entry candidateWithoutLevels(const MediaRow& row, SavingsLevel level) {
    return {row.size, true, std::nullopt, std::nullopt, false, level};
}

} // namespace

SavingsEstimator::SavingsEstimator(const MediaRowContext& context) : builder_(context) {
    for (auto quality : photoQualities)
        for (const auto& [group, ratio] : context.ratios(quality)) {
            // A group needs at least three samples; with fewer it gets no mean here and photoEntry
            // falls back to the default ratio.
            if (ratio.samples.size() <= 2) continue;
            double mean = ratio.effective().mean;
            // A mean supplied by the context replaces the one from the samples, but only for
            // groups that passed the sample count.
            if (auto q = context.photoMeans.find(quality); q != context.photoMeans.end())
                if (auto g = q->second.find(group); g != q->second.end()) mean = g->second;
            means_[quality][group] = mean;
        }
}

SavingsScale::Entry SavingsEstimator::entry(const MediaRow& row) const {
    const auto& c = builder_.context();
    const auto* photo = row.item.photo ? &*row.item.photo : nullptr;
    // What Add to Queue would take: done, made earlier or kept as is by its last job leaves nothing.
    // A file that could not be read has nothing to estimate or queue either.
    bool candidate = !row.status.leavesNoSaving() && !OutputName::isCompressed(row.name()) &&
                     !row.item.cannotBeRead() &&
                     !(photo && (photo->eligibility(c.includePNG, c.includeRAW).keptReason ||
                                 !photoEstimateGroupOf(*photo)));
    if (!candidate) return {row.size, false, std::nullopt, std::nullopt, false, SavingsLevel::medium};
    return photo ? photoEntry(row, *photo) : videoEntry(row);
}

SavingsScale::Entry SavingsEstimator::videoEntry(const MediaRow& row) const {
    const auto& c = builder_.context();
    std::optional<QualityLevel> quality = videoQualityLevel(c.profile);
    // A choice made for this item takes precedence over the level of the profile.
    if (auto choice = c.videoQualities.find(row.item.source); choice != c.videoQualities.end())
        quality = choice->second;
    auto level = quality ? savingsLevel(*quality) : SavingsLevel::medium;
    if (row.size < 1) return candidateWithoutLevels(row, level);

    SavingsScale::Levels outputs;
    auto estimates = builder_.levelEstimates(row.item);
    for (std::size_t i = 0; i < estimates.size(); ++i) {
        const auto& estimate = estimates[i];
        // A measured size is preferred to the rough guess; when neither exists or the value is
        // below 1, no level is reported at all.
        auto value = estimate.measured ? std::optional(estimate.measured->estimatedBytes) : estimate.rough;
        if (!value || *value < 1) return candidateWithoutLevels(row, level);
        // Pairs by index, so allSavingsLevels must keep the high, standard, low order of
        // levelEstimates. An estimate of 120 for a file of 100 is capped to 100, which means no
        // saving.
        outputs[allSavingsLevels[i]] = std::min(row.size, *value);
    }
    std::optional<std::int64_t> current;
    if (row.estimatedBytes >= 1) current = std::min(row.estimatedBytes, row.size);
    return {row.size, true, outputs, current, row.isMeasured(), level};
}

SavingsScale::Entry SavingsEstimator::photoEntry(const MediaRow& row, const PhotoCandidate& photo) const {
    const auto& c = builder_.context();
    auto level = photoLevel(c.photoQuality);
    if (photo.pendingPlaceholder() || row.size < 1) return candidateWithoutLevels(row, level);
    // Dereferenced without a check because entry() has already turned away photos that have no
    // group.
    auto group = *photoEstimateGroupOf(photo);

    SavingsScale::Levels outputs;
    for (auto quality : photoQualities) {
        std::int64_t output = 0;
        // Testing for an empty map first avoids building a key string for each quality.
        auto exact = c.photoExact.empty()
                         ? c.photoExact.end()
                         : c.photoExact.find(MediaRowContext::photoExactKey(row.item, quality, c.photoResolution));
        if (exact != c.photoExact.end()) {
            output = exact->second.estimatedBytes;
        } else {
            // Without an exact estimate, the group's mean is used if there is one, else the
            // default ratio; photoParts applies it only to the compressible bytes.
            double ratio = defaultRatio(group, quality);
            if (auto q = means_.find(quality); q != means_.end())
                if (auto g = q->second.find(group); g != q->second.end()) ratio = g->second;
            output = builder_.photoParts(photo, quality).outputBytes(ratio);
        }
        if (output < 1) return candidateWithoutLevels(row, level);
        outputs[photoLevel(quality)] = std::min(row.size, output);
    }
    return {row.size, true, outputs, row.expectedBytes(), row.isMeasured(), level};
}

// To remove a row, pass the same row values that were added, since each total is changed by sign
// times the row's current figures. A row of 1000 bytes estimated at 400, with a range of 300 to
// 1200, adds 1000, 400, 300 and, capped at its size, 1000.
void SavingsEstimator::include(PhotoEstimator::Summary& summary, const MediaRow& row, int sign) {
    if (row.item.kind == MediaKind::video || row.status.leavesNoSaving() || OutputName::isCompressed(row.name())) return;
    if (row.estimatedBytes <= 0 || row.estimatedBytes >= row.size) return;
    auto low = row.estimate ? row.estimate->lowBytes : row.estimatedBytes;
    auto high = row.estimate ? row.estimate->highBytes : row.estimatedBytes;
    summary.count += sign;
    summary.sourceBytes += sign * row.size;
    summary.estimatedBytes += sign * row.estimatedBytes;
    summary.lowBytes += sign * std::min(low, row.size);
    summary.highBytes += sign * std::min(high, row.size);
    if (row.isMeasured()) summary.measuredCount += sign;
}

} // namespace shrinkwell
