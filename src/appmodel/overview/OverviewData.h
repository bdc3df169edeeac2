#pragma once
// The overview's figures: for each group of the library's videos and photos, how many items there
// are, how many bytes they take now and how many they are expected to take once compressed. Pure:
// computed from value copies, so it runs off the main thread.
#include "lists/MediaRowContext.h"
#include "model/jobs/EncodeJob.h"
#include "model/media/MediaItem.h"
#include "model/photos/PhotoCandidate.h"
#include "model/photos/PhotoCandidates.h"
#include "model/photos/PhotoShowFilter.h"
#include "model/settings/SettingsEnums.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

struct OverviewData {
    // Which list of the media browser a line stands for.
    struct Target {
        enum class List { videos, photos };
        List list = List::videos;
        ResolutionFilter resolution = ResolutionFilter::all; // videos only
        PhotoShowFilter photos = PhotoShowFilter::all;       // photos only

        static Target videosAt(ResolutionFilter filter) { return {List::videos, filter, PhotoShowFilter::all}; }
        static Target photosOf(PhotoShowFilter filter) { return {List::photos, ResolutionFilter::all, filter}; }
        bool isPhotos() const { return list == List::photos; }
        bool operator==(const Target&) const = default;
    };

    struct Line {
        std::string id; // "v.above", "v.full", "p.<filter>"
        std::string title;
        Target target;
        int count = 0; // items worth compressing, those waiting or running in the queue included
        std::int64_t before = 0;
        std::int64_t after = 0;
        bool isRough = false; // some counted item has no measured estimate
        Seconds duration{};   // of video; 0 for photo lines
        int offCount = 0;     // photos left out because PNG or RAW are not included; 0 for video lines
        int queued = 0;       // of `count`, the items whose job waits or runs in the queue
        // Those items with their share of the figures, so that figures kept while their jobs ran can
        // let them go once the jobs ended.
        struct Queued {
            std::string key; // the item's
            std::int64_t before = 0;
            std::int64_t after = 0;
            bool operator==(const Queued&) const = default;
        };
        std::vector<Queued> queuedItems;
        bool operator==(const Line&) const = default;
        // What Add All would add: the items not in the queue yet.
        int addable() const { return count - queued; }
    };

    struct Total {
        int count = 0;
        std::int64_t before = 0;
        std::int64_t after = 0;
        bool isRough = false;
        bool operator==(const Total&) const = default;
    };

    std::vector<Line> videos; // "4K and higher", "1080p and lower"; lines without items left out
    std::vector<Line> photos; // JPEG, Large HEIC, Live, RAW, PNG, TIFF; lines without items left out
    bool photosScanned = false;

    bool operator==(const OverviewData&) const = default;

    // `photos` is absent while the library's photos were not scanned.
    static OverviewData compute(const std::vector<MediaItem>& videos,
                                const std::optional<PhotoCandidates>& photos,
                                const MediaRowContext& context, std::int64_t minLongestSide);
    static Total total(const std::vector<Line>& lines);
    // The status of an item's job now, by the item's key; none when the queue holds no job of it.
    using JobStatusOf = std::function<std::optional<JobStatus>(const std::string& key)>;
    // Figures computed while some items' jobs waited or ran, brought up to date with those jobs
    // without counting anything again: an item whose job finished or kept it as it is leaves its
    // line, one whose job failed or was cancelled is offered again. Whether any figure changed.
    bool settleEndedJobs(const JobStatusOf& statusOf);
    // The figures of `items` counted into an empty copy of `line` by the same rules, leaving out
    // what waits or runs in the queue: what adding them to the queue adds.
    static Line adding(const Line& line, const std::vector<const MediaItem*>& items, const MediaRowContext& context);

    // The video line an item of this pixel size belongs to; none when it has no size, or when it is
    // above full HD but shorter than the threshold.
    static std::optional<ResolutionFilter> videoLine(std::int64_t width, std::int64_t height,
                                                     std::int64_t minLongestSide);
    // The photo line a candidate is counted in, with the item kind it gets; none for GIFs and
    // unknown formats.
    static std::optional<PhotoShowFilter> photoLine(const PhotoCandidate& photo);
};

} // namespace shrinkwell
