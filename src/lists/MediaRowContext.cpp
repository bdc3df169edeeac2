/*
 * Builds media rows from a context of settings, jobs and stored estimates, and works out which
 * rows a changed context affects. The context answers questions about single items, while the
 * builder prepares the encoding settings of every quality level once and then makes rows from
 * them. A row's estimate starts from stored measurements, falls back to a rough figure, and gives
 * way to what a finished or skipped job found. The comparison of two contexts yields flags for all
 * videos or all photos plus a set of item keys, which each existing row is then tested against.
 */
#include "lists/MediaRowContext.h"

#include "archive/OutputName.h"
#include "model/jobs/JobResult.h"
#include "photo/estimate/PhotoEstimateStore.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

namespace {

constexpr Seconds roughDurationTolerance{0.25};

// The enum value serves as the index into the prepared levels, so the values must stay within that
// array.
std::size_t slot(QualityLevel quality) { return std::size_t(quality); }

// The configuration is derived first because the return statement moves the profile away.
MediaRowBuilder::Variant variantOf(EncodingProfile profile, std::string key) {
    auto config = profile.transcodeConfig(roughDurationTolerance, std::nullopt);
    return {std::move(profile), std::move(key), std::move(config)};
}

// With the overload below, lets one comparison walk maps, whose entries are pairs, and sets, whose
// entries are the keys.
template <typename K, typename V>
const K& keyOf(const std::pair<const K, V>& entry) {
    return entry.first;
}
inline const std::string& keyOf(const std::string& key) { return key; }

// Calls `changed` with each key whose value differs between the two maps or sets.
template <typename Container, typename Changed>
void changedKeys(const Container& before, const Container& now, Changed changed) {
    auto differs = [](const auto& entry, const Container& other) {
        auto it = other.find(keyOf(entry));
        if (it == other.end()) return true;
        if constexpr (requires { entry.second; }) return !(it->second == entry.second);
        else return false;
    };
    // New keys and changed values are found here, removed keys in the second loop, so no key is
    // reported twice.
    for (const auto& entry : now)
        if (differs(entry, before)) changed(keyOf(entry));
    for (const auto& entry : before)
        if (!now.count(keyOf(entry))) changed(keyOf(entry));
}

// Stored estimate keys start with "<item key>|": every prefix before a "|" may be the item.
void addKeyPrefixes(std::unordered_set<std::string>& items, const std::string& key) {
    // A key "a|b|c" adds "a" and "a|b", since an item key may itself hold a bar. A prefix that
    // belongs to no item matches no row; a key without a bar adds nothing.
    for (auto bar = key.find('|'); bar != std::string::npos; bar = key.find('|', bar + 1))
        items.insert(key.substr(0, bar));
}

} // namespace

// Goes from the widest test to the narrowest: the flag for the row's kind, then its key, then
// whether its membership in the processed set differs between the two contexts. An item in both
// sets, or in neither, is untouched even though the sets differ.
bool MediaRowContextChange::touches(const MediaRow& row) const {
    if (row.item.photo ? photos : videos) return true;
    if (!items.empty() && items.count(row.id) > 0) return true;
    if (!processed) return false;
    const MediaSource& source = row.item.source;
    const auto in = [&source](const KeySet& set) {
        return source.isPhotos() ? set.contains(source.value) : set.contains(source.journalKey());
    };
    return in(processed->first) != in(processed->second);
}

// Settings that enter every video or every photo estimate raise a flag for the whole kind; the
// rest is traced to item keys. An input that a row reads but this comparison leaves out would let
// a stale row be taken over.
MediaRowContextChange MediaRowContext::changesSince(const MediaRowContext& before) const {
    MediaRowContextChange change;
    if (this == &before) return change;
    change.videos = profile != before.profile || profileKey != before.profileKey || roughBytes != before.roughBytes;
    change.photos = photoQuality != before.photoQuality || includePNG != before.includePNG ||
                    includeRAW != before.includeRAW || photoResolution != before.photoResolution ||
                    photoRatios != before.photoRatios || photoRatiosByQuality != before.photoRatiosByQuality ||
                    photoMeans != before.photoMeans;
    auto& items = change.items;
    auto item = [&items](const std::string& key) { items.insert(key); };
    auto prefixes = [&items](const std::string& key) { addKeyPrefixes(items, key); };
    jobs.forEachChange(before.jobs, item);
    changedKeys(runningEstimates, before.runningEstimates, item);
    changedKeys(estimates, before.estimates, prefixes);
    changedKeys(photoExact, before.photoExact, prefixes);
    // Both sets are handed on whole, and the rows look themselves up in them, so the difference is
    // never listed here.
    if (processed != before.processed) change.processed.emplace(before.processed, processed);
    // Choices are stored by source, rows are matched by item key, hence the conversion. The first
    // loop finds new and altered choices, the second those withdrawn.
    for (const auto& [source, level] : videoQualities)
        if (auto it = before.videoQualities.find(source); it == before.videoQualities.end() || it->second != level)
            items.insert(source.itemKey());
    for (const auto& [source, level] : before.videoQualities)
        if (!videoQualities.count(source)) items.insert(source.itemKey());
    return change;
}

SavingsLevel savingsLevel(QualityLevel quality) {
    switch (quality) {
    case QualityLevel::high: return SavingsLevel::high;
    case QualityLevel::low: return SavingsLevel::low;
    case QualityLevel::standard:
    case QualityLevel::automatic: return SavingsLevel::medium;
    }
    return SavingsLevel::medium;
}

std::string MediaRowContext::photoExactKey(const MediaItem& item, PhotoQuality quality, PhotoResolution resolution) {
    return PhotoEstimateStore::key(item, quality, resolution);
}

// The context's own quality has its ratios in a separate field; other qualities come from the map.
// The static empty value gives a missing quality something that outlives the returned reference.
const MediaRowContext::GroupRatios& MediaRowContext::ratios(PhotoQuality quality) const {
    static const GroupRatios none;
    if (quality == photoQuality) return photoRatios;
    auto it = photoRatiosByQuality.find(quality);
    return it == photoRatiosByQuality.end() ? none : it->second;
}

MediaRowPtr MediaRowContext::row(const MediaItem& item) const { return row(std::make_shared<const MediaItem>(item)); }

// Prepares a whole builder, with all its level variants, for a single row; for many rows, one
// builder kept across them avoids repeating that work.
MediaRowPtr MediaRowContext::row(MediaItemPtr item) const { return MediaRowBuilder(*this).row(std::move(item)); }

// Null unless the job ended as completed and recorded an output size, which is why the row builder
// can read that size without a check of its own.
const EncodeJob* MediaRowContext::finishedJob(const MediaItem& item) const {
    const ListedJob* job = jobs.find(item.id());
    const EncodeJob* ended = job ? job->ended.get() : nullptr;
    return ended && ended->run.status == JobStatus::completed && ended->result.outputSize ? ended : nullptr;
}

std::optional<std::string> MediaRowContext::keptAsIsReason(const MediaItem& item) const {
    const ListedJob* job = jobs.find(item.id());
    if (!job || job->status != JobStatus::skipped || !job->ended) return std::nullopt;
    return job->ended->run.error.value_or("Its last job kept it as it is: the copy would not have been smaller.");
}

bool MediaRowContext::isProcessedEarlier(const MediaItem& item) const {
    return OutputName::isCompressed(item.filename) || processed.contains(item.source.journalKey());
}

// The first reason that applies wins. A job that waits or runs lifts only the last one: an item
// whose file name marks it as a compressed copy is still refused.
std::optional<std::string> MediaRowContext::notCompressedReason(const MediaItem& item) const {
    if (item.cannotBeRead()) return item.metadata.message;
    if (OutputName::isCompressed(item.filename))
        return "This is a compressed copy made by Pressbloom, so it is not compressed again.";
    // An original compressed earlier and put in the queue again (Compress Again) is being compressed.
    const ListedJob* job = jobs.find(item.id());
    const bool queuedAgain = job && job->waitsOrRuns();
    if (isProcessedEarlier(item) && !queuedAgain)
        return std::string("Pressbloom has already compressed this ") + (item.photo ? "photo" : "video") +
               " or made it as a copy, so it is not compressed again.";
    return std::nullopt;
}

MediaRowContext::Estimates MediaRowContext::videoEstimate(const MediaItem& item, QualityLevel level) const {
    return MediaRowBuilder(*this).videoEstimate(item, level);
}

MediaRowContext::Estimates MediaRowContext::photoEstimate(const MediaItem& item, const PhotoCandidate& photo,
                                                          PhotoQuality quality) const {
    return MediaRowBuilder(*this).photoEstimate(item, photo, quality);
}

// Builder

MediaRowBuilder::MediaRowBuilder(const MediaRowContext& context)
    : context_(context), base_(variantOf(context.profile, context.profileKey)),
      baseLevel_(videoQualityLevel(context.profile).value_or(QualityLevel::standard)) {
    // Made up front, so building a row only picks a variant. Each key is taken from its profile
    // before the profile is moved into the variant.
    for (auto level : {QualityLevel::automatic, QualityLevel::low, QualityLevel::standard,
                       QualityLevel::high}) {
        auto profile = context.profile.withVideoQuality(level);
        auto key = profile.estimateKey();
        levels_[slot(level)] = variantOf(std::move(profile), std::move(key));
    }
}

const MediaRowBuilder::Variant& MediaRowBuilder::variant(QualityLevel level) const {
    return levels_[slot(level)];
}

StatusLabelKind MediaRowBuilder::status(const MediaItem& item) const { return status(item, item.id()); }

// A job outranks everything else: an original compressed earlier and queued again shows as queued,
// not as processed earlier. Without a job, a running estimate comes before the mark of earlier
// processing.
StatusLabelKind MediaRowBuilder::status(const MediaItem& item, const std::string& key) const {
    const auto& c = context_;
    if (const ListedJob* job = c.jobs.find(key)) {
        switch (job->status) {
        case JobStatus::pending: return StatusLabelKind::queued();
        case JobStatus::running: return StatusLabelKind::encoding(job->progress);
        case JobStatus::completed: return StatusLabelKind::done();
        case JobStatus::failed: return StatusLabelKind::failed();
        case JobStatus::cancelled: return StatusLabelKind::cancelled();
        case JobStatus::skipped: return StatusLabelKind::skipped();
        }
    }
    if (c.runningEstimates.count(key)) return StatusLabelKind::estimating();
    if (c.isProcessedEarlier(item)) return StatusLabelKind::processedEarlier();
    return StatusLabelKind::none();
}

MediaRowPtr MediaRowBuilder::row(MediaItemPtr shared) const {
    const auto& item = *shared;
    MediaRowContext::Estimates estimates;
    if (item.photo) {
        estimates = photoEstimate(item, *item.photo, context_.photoQuality);
    } else {
        // An item with a quality of its own uses that level's variant; the others use the profile
        // exactly as the context gives it.
        auto choice = context_.videoQualities.find(item.source);
        estimates = videoEstimate(item, choice == context_.videoQualities.end() ? base_ : variant(choice->second));
    }
    auto key = item.id();
    // A finished copy has a real size: it replaces whatever was estimated before the job.
    if (const EncodeJob* job = context_.finishedJob(item)) {
        // Low, high and estimate are the same number, as a real size has no range. The rough
        // figure may stay, since a row prefers the measured one.
        const std::int64_t bytes = *job->result.outputSize;
        estimates.measured = CompressionEstimate{.mode = EstimateMode::accurate,
                                                 .originalBytes = job->originalBytes(),
                                                 .estimatedBytes = bytes,
                                                 .lowBytes = bytes,
                                                 .highBytes = bytes,
                                                 .isFullEncode = true};
    } else if (context_.keptAsIsReason(item)) {
        // Its job kept it as it is and made no smaller copy: no estimate offers one.
        estimates = {};
    }
    // Worked out before the key is moved into the row.
    auto itemStatus = status(item, key);
    return std::make_shared<const MediaRow>(std::move(shared), std::move(estimates.measured), estimates.rough, itemStatus,
                                            std::move(key));
}

// Levels are matched by savings level, not by equality: with a base level of automatic, a request
// for standard also returns the base, as both count as medium. An item with its own choice skips
// this and gets the variant of the level asked for.
const MediaRowBuilder::Variant& MediaRowBuilder::variantAt(const MediaItem& item, QualityLevel level) const {
    bool hasChoice = context_.videoQualities.count(item.source) > 0;
    if (!hasChoice && savingsLevel(level) == savingsLevel(baseLevel_)) return base_;
    return variant(level);
}

MediaRowContext::Estimates MediaRowBuilder::videoEstimate(const MediaItem& item, QualityLevel level) const {
    return videoEstimate(item, variantAt(item, level));
}

// Returned in the order high, standard, low. The inputs that depend only on the item are gathered
// once and shared by all three.
std::array<MediaRowContext::Estimates, 3> MediaRowBuilder::levelEstimates(const MediaItem& item) const {
    VideoEstimateInputs inputs(context_, item);
    return {videoEstimate(item, variantAt(item, QualityLevel::high), inputs),
            videoEstimate(item, variantAt(item, QualityLevel::standard), inputs),
            videoEstimate(item, variantAt(item, QualityLevel::low), inputs)};
}

MediaRowContext::Estimates MediaRowBuilder::videoEstimate(const MediaItem& item, const Variant& v) const {
    return videoEstimate(item, v, VideoEstimateInputs(context_, item));
}

// Each part is gathered only if something will use it. An empty identity tells the estimate to
// skip the lookup; a filled one ends in "#", so identity "X" and variant key "K" look up "X#K".
MediaRowBuilder::VideoEstimateInputs::VideoEstimateInputs(const MediaRowContext& context, const MediaItem& item) {
    if (!context.estimates.empty()) identity = item.estimateIdentity() + "#";
    if (context.roughBytes && *context.roughBytes) snapshot = item.encodedSnapshot();
}

// Measured and rough are filled independently, so a result can hold both, one or neither.
MediaRowContext::Estimates MediaRowBuilder::videoEstimate(const MediaItem& item, const Variant& v,
                                                          const VideoEstimateInputs& inputs) const {
    MediaRowContext::Estimates result;
    if (!inputs.identity.empty())
        if (auto it = context_.estimates.find(inputs.identity + v.key); it != context_.estimates.end())
            result.measured = it->second;
    if (inputs.snapshot) {
        // Most items change nothing in the profile's settings; those are not copied.
        const TranscodeConfig* config = &v.config;
        std::optional<TranscodeConfig> changed;
        // From here the pointer names either the variant's own settings or the altered copy, and
        // the rough calculation reads whichever is current.
        if (auto keeps = item.videoKindToPreserve()) {
            changed = v.config;
            changed->keeps = keeps;
            config = &*changed;
        }
        // Tested on the settings as they stand after the step above. An existing copy is reused,
        // so the kind to preserve survives the change of encoder.
        if (config->encoder != Encoder::libx265 && item.probe && config->nativeFallbackReason(*item.probe)) {
            if (!changed) changed = v.config;
            changed->encoder = Encoder::libx265;
            config = &*changed;
        }
        result.rough = (*context_.roughBytes)(*inputs.snapshot, v.profile, *config);
    }
    return result;
}

// Tries sources from the most specific to the most general: an exact result for this photo, the
// ratios sampled for its group, then the group's default. A photo that is kept as it is, or has no
// group, gets no estimate at all.
MediaRowContext::Estimates MediaRowBuilder::photoEstimate(const MediaItem& item, const PhotoCandidate& photo,
                                                          PhotoQuality quality) const {
    const auto& c = context_;
    if (photo.eligibility(c.includePNG, c.includeRAW).keptReason) return {};
    auto group = photoEstimateGroupOf(photo);
    if (!group) return {};
    if (!c.photoExact.empty())
        if (auto it = c.photoExact.find(MediaRowContext::photoExactKey(item, quality, c.photoResolution));
            it != c.photoExact.end())
            return {it->second, std::nullopt};

    auto parts = photoParts(photo, quality);
    const auto& ratios = c.ratios(quality);
    // Three samples are the least that count as a measurement; with two or fewer the default ratio
    // below is used.
    if (auto r = ratios.find(*group); r != ratios.end() && r->second.samples.size() > 2) {
        auto effective = r->second.effective();
        double mean = effective.mean;
        if (auto q = c.photoMeans.find(quality); q != c.photoMeans.end())
            if (auto g = q->second.find(*group); g != q->second.end()) mean = g->second;
        CompressionEstimate measured;
        measured.mode = EstimateMode::quick;
        measured.originalBytes = photo.originalBytes();
        measured.estimatedBytes = parts.outputBytes(mean);
        // The mean may have been replaced by one from another table and lie outside the sampled
        // range. With a mean of 0.5 and a sampled low of 0.55, the low bound uses 0.5, so the
        // estimate stays within its bounds.
        measured.lowBytes = parts.outputBytes(std::min(mean, effective.low));
        measured.highBytes = parts.outputBytes(std::max(mean, effective.high));
        measured.sampleCount = int(effective.samples.size());
        measured.notes = {"photo-group"};
        // A fixed date, so the estimate does not depend on when the row was built.
        measured.createdAt = distantPast;
        return {std::move(measured), std::nullopt};
    }
    return {std::nullopt, parts.outputBytes(defaultRatio(*group, quality))};
}

// The clamp keeps the compressible part from growing. With 1,000,000 compressible bytes, a factor
// of 0.25 and a ratio of 0.5 give 125,000 bytes, plus the kept ones; a factor of 1 and a ratio of
// 1.3 give the full 1,000,000.
std::int64_t MediaRowBuilder::PhotoParts::outputBytes(double ratio) const {
    return kept + std::llround(std::clamp(factor * ratio, 0.0, 1.0) * double(compressible));
}

MediaRowBuilder::PhotoParts MediaRowBuilder::photoParts(const PhotoCandidate& photo, PhotoQuality quality) const {
    PhotoParts parts;
    // A Live Photo's still is kept as it is; only its video shrinks.
    parts.compressible = photo.isLive() ? photo.pairedVideoBytes.value_or(0) : photo.sizeBytes;
    // For a Live Photo of 5,000,000 bytes with a video of 3,000,000, this is 2,000,000. If the
    // video's size is unknown, nothing is compressible and the whole size is kept.
    parts.kept = photo.sizeBytes - parts.compressible;
    // Scaling 4000 × 3000 down to 2000 × 1500 gives a factor of 0.25. The cap at 1 stops a larger
    // target from raising the estimate, and the test for pixels keeps unknown dimensions out of
    // the division.
    auto pixels = double(photo.pixelWidth) * double(photo.pixelHeight);
    if (auto target = PhotoDownscale::target(photo, quality, context_.photoResolution); target && pixels > 0)
        parts.factor = std::min(1.0, double(target->width) * double(target->height) / pixels);
    return parts;
}

} // namespace shrinkwell
