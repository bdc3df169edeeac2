/*
 * Turns the scan's candidates into media items and narrows those to the filtered list. A change of
 * candidates schedules a delayed rebuild, which replaces the items and then runs the filters; a
 * change of type runs the filters alone. Resolution settings and album contents are read from the
 * model on each filter pass, so a change there shows only after another pass.
 */
#include "appmodel/VideoList.h"

#include "appmodel/AppModel.h"
#include "appmodel/EstimateFacts.h"
#include "appmodel/ResolutionFilterRule.h"

#include <algorithm>

namespace shrinkwell {

namespace {

bool hasVideoTypeRisk(const MediaItem& item, VideoTypeFilter type) {
    // What is neither slomo nor cinematic is looked up as timelapse, so a new filter value needs
    // its own branch here.
    auto wanted = type == VideoTypeFilter::slomo       ? MediaRisk::Kind::slomo
                  : type == VideoTypeFilter::cinematic ? MediaRisk::Kind::cinematic
                                                       : MediaRisk::Kind::timelapse;
    return std::any_of(item.risks.begin(), item.risks.end(), [&](const MediaRisk& r) { return r.kind == wanted; });
}

} // namespace

VideoList::VideoList(AppModel& model, MainQueue& main) : model_(model), anchor_(main, *this) {}

VideoList::~VideoList() { anchor_.release(); }

void VideoList::setCandidates(std::vector<VideoCandidate> candidates) {
    candidates_ = std::move(candidates);
    scheduleRebuild();
}

void VideoList::setCandidateProbe(std::size_t index, ProbeResult probe) {
    // An index past the end throws std::out_of_range before a rebuild is scheduled.
    candidates_.at(index).probe = std::move(probe);
    scheduleRebuild();
}

void VideoList::scheduleRebuild() {
    if (rebuildScheduled_) return; // the pending rebuild reads the candidates as they are then
    rebuildScheduled_ = true;
    anchor_.laterAfter(rebuildDelay, [](VideoList& list) {
        // Cleared before rebuilding, so a change made by an observer during the rebuild schedules
        // another one.
        list.rebuildScheduled_ = false;
        list.rebuildVideoItemsNow();
    });
}

void VideoList::rebuildVideoItemsNow() {
    std::vector<MediaItem> items;
    items.reserve(candidates_.size());
    for (const auto& candidate : EstimateFacts::prepare(candidates_)) items.emplace_back(candidate);
    // Set first: observers of the new items read the probes they show.
    profilingShown_ = model_.prober().done();
    setVideoItems(std::move(items));
}

void VideoList::setVideoItems(std::vector<MediaItem> items) {
    videoItems_ = std::move(items);
    // Observers called here still see the previous filtered list and count, since the filters run
    // afterwards.
    videoItemsChanged.emit();
    refilterVideoItems();
}

void VideoList::setVideoType(std::optional<VideoTypeFilter> type) {
    if (type == videoType_) return;
    videoType_ = type;
    videoTypeChanged.emit();
    refilterVideoItems();
}

void VideoList::refilterVideoItems() {
    const auto& settings = model_.settings();
    const auto filter = settings.resolutionFilter();
    const auto minLongSide = settings.minLongestSide();

    std::vector<MediaItem> kept;
    for (const auto& item : videoItems_)
        if (passesResolutionFilter(item.width, item.height, filter, minLongSide)) kept.push_back(item);
    // Counted before the type and album filters: of 10 videos with 8 passing the resolution filter
    // and 3 of those slomo, the count is 8 and the slomo list holds 3.
    if (libraryVideoCount_ != static_cast<int>(kept.size())) {
        libraryVideoCount_ = static_cast<int>(kept.size());
        libraryVideoCountChanged.emit();
    }

    if (videoType_) std::erase_if(kept, [&](const MediaItem& item) { return !hasVideoTypeRisk(item, *videoType_); });
    if (const auto& album = model_.albumContents()) {
        const auto& assets = album->assetIDs;
        std::erase_if(kept, [&](const MediaItem& item) {
            const std::string* id = item.source.identifier();
            // With an album open, an item without an identifier cannot be matched and is dropped.
            return !id || !assets.contains(*id);
        });
    }
    filteredVideoItems_ = std::move(kept);
    filteredVideoItemsChanged.emit();
}

} // namespace shrinkwell
