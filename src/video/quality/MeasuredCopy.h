#pragma once
// What the two measured routes (the hardware export and the size-limited x265 route) share around
// their full encodes: the target and the search on samples with the size pre-check before, the one
// retry of a copy clearly below its target, and the outcome after.
#include "model/media/ProbeResult.h"
#include "model/settings/EncodingOptions.h"
#include "runtime/ScratchFolder.h"
#include "video/quality/AdaptiveQualityError.h"
#include "video/quality/QualityChoice.h"
#include "video/quality/QualityOutcome.h"
#include "video/transcode/TranscodeProgress.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace shrinkwell {

struct Transcoder;

struct MeasuredCopy {
    QualityTarget target;
    std::string level; // "Low", "Medium" or "High"
    QualityChoice choice;
    std::int64_t predictedBytes = 0; // the choice's bytes per second over the whole duration

    // Reports "Choosing <level> quality on samples", searches on `route` and throws keepOriginal
    // when the predicted copy is more than 5 percent larger than the original. Writes nothing.
    static MeasuredCopy choose(const Transcoder& transcoder, const std::filesystem::path& source,
                               const ProbeResult& info, QualityLevel quality, QualityRoute route,
                               const TranscodeProgressHandler& onProgress, std::stop_token token);

    // The setting of the one retry of a copy measured at `measured`, or none when the copy is
    // close enough to the target or the setting has no room left.
    static std::optional<QualityKnob> retryKnob(double measured, const QualityChoice& choice);

    // What the kept copy achieved; `timings` are the full encodes' own, the search's are added.
    QualityOutcome outcome(const QualityKnob& setting, const VMAFBlockCheck::Result& check, int fullEncodes,
                           const QualityTimings& timings) const;

    // Keeps `first`, or its retry when `first` is clearly below the target and the retry measures
    // strictly better; returns the kept copy and the count of full encodes. A retry larger than the
    // original (keepOriginal) is dropped; any other failure of the retry is passed on. The copy
    // not kept is deleted. `Encoded` has a `file` and an optional `check`.
    // A kept copy measured more than `floorBelowTarget` below what it should score fails
    // (farBelowTarget) and is deleted.
    template <class Encoded, class Encode>
    std::pair<Encoded, int> keepOrRetry(Encoded first, Encode&& encode) const {
        auto kept = keepFirstOrRetry(std::move(first), std::forward<Encode>(encode));
        const double aim = expectedVMAF();
        if (kept.first.check && kept.first.check->mean < aim - floorBelowTarget) {
            removeQuietly(kept.first.file);
            throw AdaptiveQualityError::farBelowTarget(kept.first.check->mean, aim, floorBelowTarget, heldBySize());
        }
        return kept;
    }

    // Where the original's size held the setting below the target, the samples already showed a
    // copy below it: that copy is kept with its note, and only a copy far below what its samples
    // measured is taken for a misread picture.
    bool heldBySize() const { return choice.heldBySize && choice.shownVMAF() < choice.target.vmaf; }
    double expectedVMAF() const { return heldBySize() ? choice.shownVMAF() : choice.target.vmaf; }

    // Notes start 1 below the target and the retry 1.5 below; a copy still 10 below after the
    // retry is half a grade of the usual quality scale worse than asked for (20 points a grade:
    // excellent, good, fair…), which no setting choice explains: the picture was misread (a still
    // taken for a movie, a turned frame) or the samples did not stand for the whole.
    static constexpr double floorBelowTarget = 10;

private:
    template <class Encoded, class Encode>
    std::pair<Encoded, int> keepFirstOrRetry(Encoded first, Encode&& encode) const {
        const auto retry = first.check && first.check->belowRetry ? retryKnob(first.check->mean, choice) : std::nullopt;
        if (!retry) return {std::move(first), 1};
        try {
            Encoded second = encode(*retry, "retry.mov");
            if (second.check && second.check->mean > first.check->mean) {
                removeQuietly(first.file);
                return {std::move(second), 2};
            }
            removeQuietly(second.file);
        } catch (const AdaptiveQualityError& e) {
            if (e.kind() != AdaptiveQualityError::Kind::keepOriginal) throw;
        }
        return {std::move(first), 2};
    }
};

} // namespace shrinkwell
