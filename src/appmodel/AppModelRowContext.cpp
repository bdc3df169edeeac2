// The row context the lists, the inspectors and the photo run check build rows and estimates from.
#include "appmodel/AppModel.h"

#include "video/estimate/RoughEstimate.h"

namespace shrinkwell {

namespace {

// One guesser for every context, so contexts compare equal while nothing else changed.
std::shared_ptr<const MediaRowContext::RoughBytes> roughGuesser() {
    static const auto guesser = std::make_shared<const MediaRowContext::RoughBytes>(
        [](const SourceSnapshot& source, const EncodingProfile& profile, const TranscodeConfig& config) {
            return RoughEstimate::bytes(source, profile, config);
        });
    return guesser;
}

} // namespace

// Collects settings, estimates, jobs and photo ratios into one value. Some fields are derived from
// earlier ones, so the order of the assignments matters.
MediaRowContext AppModel::rowContext() const {
    const auto& s = *settings_;
    MediaRowContext context;
    context.profile = s.encodingProfile();
    context.videoQualities = enqueuer_->videoQualities();
    context.estimates = estimates_->estimates();
    // Only the keys of running estimates are kept; other states leave no trace here.
    for (const auto& [key, state] : estimates_->states())
        if (state.isRunning()) context.runningEstimates.insert(key);
    // Holds one job for each source, the latest, so a source compressed twice shows its newer job.
    context.jobs = queue_->latestJobBySource();
    const auto& processed = enqueuer_->processedIdentifiers();
    context.processed.insert(processed.begin(), processed.end());
    context.hidesFinished = s.hideFinishedClips();
    context.photoQuality = s.photoQuality();
    context.photoRatios = photoEstimates_->groupRatios(context.photoQuality);
    // Reuses the ratios already fetched for the chosen quality: with balanced selected,
    // groupRatios is called again only for high and smaller.
    for (auto quality : {PhotoQuality::high, PhotoQuality::balanced, PhotoQuality::smaller})
        context.photoRatiosByQuality[quality] =
            quality == context.photoQuality ? context.photoRatios : photoEstimates_->groupRatios(quality);
    // Needs the ratios of all three qualities, so it must follow the loop.
    context.photoMeans = PhotoEstimator::orderedMeans(context.photoRatiosByQuality);
    const auto& exact = photoEstimates_->exact();
    context.photoExact.insert(exact.begin(), exact.end());
    context.includePNG = s.includePNG();
    context.includeRAW = s.includeRAW();
    context.photoResolution = s.photoResolution();
    // Derived from the profile set at the top; moved above that line, it would be the key of a
    // default profile.
    context.profileKey = context.profile.estimateKey();
    context.roughBytes = roughGuesser();
    return context;
}

} // namespace shrinkwell
