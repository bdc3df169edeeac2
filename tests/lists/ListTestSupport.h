/*
 * Builds items, jobs, estimates and a row context from fixed values, so list tests can work out
 * the expected rows by hand and need no files, probes or encoder. An item starts from a name or id
 * and a size, and a job made for it shares its source. The plain context gets its rough sizes from
 * the half-size guess.
 */
#pragma once
// Hand-built items and row contexts for the list tests.
#include "lists/MediaRowContext.h"
#include "model/media/MediaItem.h"
#include "model/photos/PhotoCandidate.h"

#include <memory>
#include <string>
#include <vector>

namespace shrinkwell::test {

// The day falls in January 2024, so giving items different days is enough to sort them by date.
inline MediaItem videoItem(const std::string& name, std::int64_t size, int day = 1, double duration = 10) {
    MediaItem item;
    item.source = MediaSource::file("/videos/" + name);
    item.filename = name;
    item.sizeBytes = size;
    item.duration = Seconds{duration};
    item.creationDate = fromUtc(2024, 1, day);
    item.kind = MediaKind::video;
    return item;
}

inline MediaItem photoItem(const std::string& id, std::int64_t size, std::optional<std::int64_t> liveVideoBytes = {}) {
    PhotoCandidate photo;
    photo.id = id;
    photo.filename = id + ".JPG";
    photo.uniformTypeIdentifier = "public.jpeg";
    photo.sizeBytes = size;
    photo.pixelWidth = 3000; // 6 MP: never downscaled
    photo.pixelHeight = 2000;
    // Tests whether a size was given, not its value, so a paired video of 0 bytes still counts.
    if (liveVideoBytes) {
        photo.mediaSubtypes = 8;
        photo.pairedVideoBytes = *liveVideoBytes;
    }
    MediaItem item(photo);
    return item;
}

// Rough sizes of half the original, so every video row has an estimate unless a test says otherwise.
inline std::shared_ptr<const MediaRowContext::RoughBytes> halfSizeGuess() {
    // Ignores profile and config, so a change of settings leaves the guess as it was.
    return std::make_shared<const MediaRowContext::RoughBytes>(
        [](const SourceSnapshot& snapshot, const EncodingProfile&, const TranscodeConfig&) -> std::optional<std::int64_t> {
            return snapshot.sizeBytes / 2;
        });
}

inline MediaRowContext plainContext() {
    MediaRowContext context;
    // Taken from the profile as it is now: a test that changes the profile must set the key again.
    context.profileKey = context.profile.estimateKey();
    context.roughBytes = halfSizeGuess();
    return context;
}

inline CompressionEstimate measuredEstimate(std::int64_t original, std::int64_t estimated) {
    CompressionEstimate e;
    e.mode = EstimateMode::accurate;
    e.originalBytes = original;
    e.estimatedBytes = estimated;
    // The range is a tenth either way in whole bytes: 1000 gives 900 to 1100, and 995 gives 896 to
    // 1094.
    e.lowBytes = estimated - estimated / 10;
    e.highBytes = estimated + estimated / 10;
    e.sampleCount = 3;
    return e;
}

inline EncodeJob jobFor(const MediaItem& item, JobStatus status, double progress = 0) {
    EncodeJob job;
    job.source = item.source;
    job.run.status = status;
    job.run.progress = progress;
    return job;
}

// The rows' names, in order.
inline std::vector<std::string> names(const std::vector<MediaRowPtr>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) result.push_back(row->name());
    return result;
}

} // namespace shrinkwell::test
