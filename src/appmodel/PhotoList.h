#pragma once
// The photos of the library as the photo browser lists them: the index of every photo, the items the
// filters let through, and the statistics derived from all photos off the main thread. Main thread
// only; work handed elsewhere comes back through the main queue and does nothing once the list is gone.
#include "lists/MediaListModel.h"
#include "model/media/MediaItem.h"
#include "model/photos/PhotoAlbum.h"
#include "model/photos/PhotoGrouping.h"
#include "model/photos/PhotoIndex.h"
#include "model/settings/AppSettings.h"
#include "photo/estimate/PhotoEstimateStore.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace shrinkwell {

class AppModel;

class PhotoList {
public:
    // The filters a photo list was built with.
    struct PhotoFilters {
        PhotoShowFilter show = PhotoShowFilter::compressible;
        bool includePNG = false;
        bool includeRAW = false;
        std::optional<std::int64_t> year; // 0: photos without a date
        std::optional<PhotoAlbumContents> album;
        bool operator==(const PhotoFilters&) const = default;
    };

    PhotoList(AppModel& model, MainQueue& main);
    ~PhotoList();
    PhotoList(const PhotoList&) = delete;
    PhotoList& operator=(const PhotoList&) = delete;

    const PhotoIndex& photoIndex() const { return photoIndex_; }
    // Every assignment while videos are shown marks the photo items for a rebuild on return.
    void setPhotoIndex(PhotoIndex index);
    // Shared with the bound lists: an edit moves pointers, never the items.
    const std::vector<MediaItemPtr>& filteredPhotoItems() const { return filteredPhotoItems_; }
    const std::optional<PhotoFilters>& builtPhotoFilters() const { return builtPhotoFilters_; }
    bool photoChangedWhileHidden() const { return photoChangedWhileHidden_; }
    // Photos entered or left the visible list since its items were last built.
    bool photoStructureDirty() const { return photoStructureDirty_ || !shownChanges_.empty(); }
    // The items are out of date for the filters and the changes since they were built.
    bool needsRebuild() const;
    // The statistics of the whole photo browser, computed off the main thread.
    const PhotoDerived& photoDerived() const { return photoDerived_; }
    Signal<> filteredPhotoItemsChanged;
    Signal<> photoDerivedChanged;
    // Row updates and re-sorts of the photo list between rebuilds of its items.
    Signal<const MediaListEvent&> photoListEvents;

    PhotoFilters currentPhotoFilters() const;
    // Whether a photo passes the current show filter, file-type scope and year.
    std::function<bool(const PhotoCandidate&)> photoFilterVisibility() const;
    // Whether a photo passes the photo filters and, with an album selected, belongs to it.
    std::function<bool(const PhotoCandidate&)> photoVisibility() const;
    // Rebuilds the shown photo items while the photo library is shown.
    void refreshPhotoItems();
    // A photo may have entered or left the shown items: noted, by whether the items held it when
    // first noted, until editNotedPhotoItems() or a rebuild.
    void notePhotoShown(const std::string& id, bool shownBefore);
    // The noted photos that entered or left, applied to the items alone (in proportion to their
    // number) and told through photoListEvents, then filteredPhotoItemsChanged with itemsEdited()
    // true. False, changing nothing, when the items wait for a rebuild anyway.
    bool editNotedPhotoItems();
    // Photos whose values changed: replaced where the items hold them, and told to the bound lists.
    void photoValuesChanged(std::vector<MediaItem> items);
    // True while filteredPhotoItemsChanged tells of an edit that photoListEvents already carried.
    bool itemsEdited() const { return itemsEdited_; }
    // Computes the derived photo data again; calls during a pass lead to exactly one more pass.
    void schedulePhotoDerived();
    // Runs `done` on the main thread once no derived-data pass is running or due.
    void afterPhotoDerived(std::function<void()> done);
    // Least time between derived-data passes while photos are resolved in the background.
    static constexpr std::chrono::seconds derivedPause{1};

    // The items that carry a photo the settings let be compressed, in order, leaving out photos
    // whose group's measured copies at the photo quality were not smaller.
    std::vector<MediaItem> compressiblePhotos(const std::vector<MediaItem>& items) const;
    // The keys of the items that may be queued: compressible photos when any photo is among them,
    // else the videos that lose nothing; compressed copies never.
    std::set<std::string> safeIDs(const std::vector<MediaItem>& items) const;
    // The photo groups whose measured ratio at the current photo quality says a copy would not be smaller.
    std::set<PhotoEstimateGroup> photoGroupsSavingNothing() const;

private:
    friend class PhotoStubResolver;
    friend class LibraryChangeFollower;

    // Every change of the photo index while videos are shown marks the photo items for a rebuild.
    void photoIndexChanged();
    void runDerivedPass();
    void finishDerived();

    AppModel& model_;
    AppSettings& settings_;
    PhotoIndex photoIndex_;
    bool photoChangedWhileHidden_ = false;
    std::optional<PhotoFilters> builtPhotoFilters_;
    std::vector<MediaItemPtr> filteredPhotoItems_;
    // Where each item stands in filteredPhotoItems_ by photo id: made with the items, kept by the edits.
    std::unordered_map<std::string, std::size_t> itemPlaces_;
    bool photoStructureDirty_ = false; // the items wait for a whole rebuild
    std::unordered_map<std::string, bool> shownChanges_; // see notePhotoShown
    bool itemsEdited_ = false;
    PhotoDerived photoDerived_;
    bool derivedRunning_ = false;
    bool derivedDirty_ = false;
    std::vector<std::function<void()>> derivedWaiters_;
    MainQueueAnchor<PhotoList> anchor_;
    // Its thread is started once, by the pool's starter, and joined only when the list goes: the window's
    // thread neither maps a new stack nor waits for an ended pass at each pass.
    TaskPool deriver_{1, "Shrinkwell.stat"}; // last: a pass ends before what it posts to goes away
};

} // namespace shrinkwell
