#pragma once
// The videos of the library as the video browser lists them: the candidates the scan found, the items
// built from them a moment after they change, and the items the resolution, type and album filters
// let through. Main thread only; a rebuild due after the list is gone does nothing.
#include "model/media/MediaItem.h"
#include "model/media/MediaType.h"
#include "model/media/VideoCandidate.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace shrinkwell {

class AppModel;

class VideoList {
public:
    VideoList(AppModel& model, MainQueue& main);
    ~VideoList();
    VideoList(const VideoList&) = delete;
    VideoList& operator=(const VideoList&) = delete;

    const std::vector<VideoCandidate>& candidates() const { return candidates_; }
    const std::vector<MediaItem>& videoItems() const { return videoItems_; }
    const std::vector<MediaItem>& filteredVideoItems() const { return filteredVideoItems_; }
    // The videos the resolution filter lets through, before the type and album filters.
    int libraryVideoCount() const { return libraryVideoCount_; }
    const std::optional<VideoTypeFilter>& videoType() const { return videoType_; }
    // Probes finished as the list last showed them.
    int profilingShown() const { return profilingShown_; }
    Signal<> videoItemsChanged;
    Signal<> filteredVideoItemsChanged; // written on every filter pass, also when equal
    Signal<> libraryVideoCountChanged;
    Signal<> videoTypeChanged;

    // Every assignment requests one rebuild of the video items, `rebuildDelay` later.
    void setCandidates(std::vector<VideoCandidate> candidates);
    // Stores stream facts into one candidate and requests the rebuild of the video items.
    void setCandidateProbe(std::size_t index, ProbeResult probe);
    void setVideoItems(std::vector<MediaItem> items);
    void setVideoType(std::optional<VideoTypeFilter> type);
    // Applies the resolution, type and album filters to the video items.
    void refilterVideoItems();
    // Rebuilds the video items from the candidates at once.
    void rebuildVideoItemsNow();
    // Rebuilds them `rebuildDelay` after the first request; later requests until then join it.
    void scheduleRebuild();
    // Delay between the first change of the candidates and the rebuild of the items.
    static constexpr std::chrono::milliseconds rebuildDelay{350};

private:
    AppModel& model_;
    std::vector<VideoCandidate> candidates_;
    std::vector<MediaItem> videoItems_;
    std::vector<MediaItem> filteredVideoItems_;
    int libraryVideoCount_ = 0;
    std::optional<VideoTypeFilter> videoType_;
    bool rebuildScheduled_ = false;
    int profilingShown_ = 0;
    MainQueueAnchor<VideoList> anchor_;
};

} // namespace shrinkwell
