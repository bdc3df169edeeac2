/*
 * Turns a photo's facts, its size estimates and the photo settings into the strings and small
 * value structs the inspector shows. While only estimates exist, result() builds the card from a
 * measured or rough one; finished() fills the same struct from the sizes a job recorded. Texts
 * that name a quality take it from qualityTitle(), so a renamed quality changes in each of them.
 * The functions keep no state and need no order of calls.
 */
#include "appmodel/inspector/PhotoInspectorTexts.h"

#include "model/media/Format.h"
#include "model/photos/PhotoDownscale.h"

#include <algorithm>

namespace shrinkwell::PhotoInspectorTexts {

std::string qualityTitle(PhotoQuality quality) {
    switch (quality) {
    case PhotoQuality::high:
        return "High";
    case PhotoQuality::balanced:
        return "Balanced";
    case PhotoQuality::smaller:
        return "Smaller";
    }
    // Reached only by a value outside the cases above. With no default label, a compiler can warn
    // when a new quality has no title yet.
    return {};
}

std::string qualityExplanation(PhotoQuality quality) {
    switch (quality) {
    case PhotoQuality::high:
        return "Nearly lossless. JPEG photos usually shrink by about a third.";
    case PhotoQuality::balanced:
        return "Looks the same on screen. JPEG photos usually shrink by about half.";
    case PhotoQuality::smaller:
        return "For archives. Fine detail may soften when zoomed in.";
    }
    return {};
}

std::string name(const MediaItem& item) { return item.filename.empty() ? "\u2026" : item.filename; }

std::string factsLine(const PhotoCandidate& photo) {
    return Format::date(photo.creationDate) + " \u00B7 " + std::to_string(photo.pixelWidth) + "\u00D7" +
           std::to_string(photo.pixelHeight) + " \u00B7 " + displayName(photo.format());
}

std::optional<Result> result(const PhotoCandidate& photo, const MediaRowContext::Estimates& estimates) {
    // With neither estimate there is no size to put after the arrow, so there is no card. This
    // check also lets the rough branch below dereference estimates.rough without testing it again.
    if (!estimates.measured && !estimates.rough) return std::nullopt;
    Result card;
    card.title = photo.isLive() ? "Result \u00B7 Photo + Video" : "Result";
    // An estimate can exist before the paired video's size is known. The card is still returned,
    // with this note to say that a size is missing.
    if (photo.isLive() && !photo.pairedVideoBytes) card.missing = "Video size not read yet";
    card.before = photo.originalBytes();
    // Starts with a space because it is appended to a finished sentence. Both branches that append
    // it also set offersMeasure, so the text and the action appear together.
    const std::string measure = " Measure Exactly compresses this photo in memory to get its exact size.";
    if (!estimates.measured) {
        card.after = *estimates.rough;
        card.isRough = true;
        card.info = "A rough guess for this type of photo: nothing was measured yet." + measure;
        card.offersMeasure = true;
        return card;
    }
    const auto& e = *estimates.measured;
    card.after = e.estimatedBytes;
    // The note "photo" tells a measurement of this very photo from one made on similar photos.
    // Only the first is worded as exact, and it leaves offersMeasure false.
    if (std::find(e.notes.begin(), e.notes.end(), "photo") != e.notes.end()) {
        card.info = "Exact: this photo was compressed to HEIC in memory.";
    } else {
        card.info = "Measured on " + std::to_string(e.sampleCount) + " similar photos from your library: " +
                    Format::bytes(e.lowBytes) + " \u2013 " + Format::bytes(e.highBytes) + "." + measure;
        card.offersMeasure = true;
    }
    return card;
}

Result finished(const PhotoCandidate& photo, const EncodeJob& job) {
    Result card;
    card.title = photo.isLive() ? "Result \u00B7 Photo + Video" : "Result";
    // The size the job recorded comes first; the photo's present size stands in when the job has
    // none. An output size that was not recorded shows as 0.
    card.before = job.result.sourceSize.value_or(photo.originalBytes());
    card.after = job.result.outputSize.value_or(0);
    card.info = "The copy made of this photo, as it was written and checked.";
    return card;
}

std::optional<ResolutionRow> resolution(const PhotoCandidate& photo, PhotoQuality quality, PhotoResolution setting) {
    auto target = PhotoDownscale::target(photo, quality, setting);
    if (!target) return std::nullopt;
    std::string to = target->megapixelsTitle();
    return ResolutionRow{PixelSize{photo.pixelWidth, photo.pixelHeight}.megapixelsTitle() + " \u2192 " + to,
                         "Resolution is set to Automatic in Settings \u2192 Photos: " + qualityTitle(quality) +
                             " keeps up to " + to + "."};
}

std::string resolutionNote(std::optional<std::int64_t> maxPixels) {
    if (!maxPixels) return {};
    // Whole-number division drops the remainder: 24'000'000 gives 24 and 12'500'000 gives 12. The
    // leading space lets qualityInfo() append the note directly.
    return " Larger photos are scaled down to " + std::to_string(*maxPixels / 1'000'000) +
           " MP (Resolution in Settings \u2192 Photos).";
}

std::string qualityInfo(PhotoQuality quality, std::optional<std::int64_t> maxPixels) {
    return qualityTitle(quality) + ": " + qualityExplanation(quality) + resolutionNote(maxPixels) +
           "\n\nThe copy is a HEIC with the same date, place, albums, Favorite and caption. HDR and Portrait depth "
           "are carried over. The original stays in the library until you delete it.";
}

std::string measureHelp(bool hasCompressible) {
    return hasCompressible ? "Compress the selected photos in memory to get exact sizes. Photos whose originals are "
                             "not on this computer are not downloaded."
                           : "Nothing to measure: the selected photos are kept as is";
}

std::string viewerQueueTitle(bool queued, PhotoQuality quality) {
    return queued ? "Added to Queue" : "Add to Queue \u00B7 " + qualityTitle(quality);
}

} // namespace shrinkwell::PhotoInspectorTexts
