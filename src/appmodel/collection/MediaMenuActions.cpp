/*
 * Forwards each request of the menu to the part of the application model that handles it and
 * returns that part's answer. The only state is the reference to the model, which must outlive
 * this object. The one decision made here is which items an estimate can be made for.
 */
#include "appmodel/collection/MediaMenuActions.h"

#include "appmodel/AppModel.h"
#include "appmodel/VideoEstimates.h"

namespace shrinkwell {

AddToQueueAction AppModelMenuActions::addToQueueAction(const std::vector<MediaItem>& items) const {
    return app_.enqueuer().addToQueueAction(items, SelectionList::videos);
}

void AppModelMenuActions::addToQueue(const std::vector<MediaItem>& items) { app_.enqueuer().enqueueSelection(items); }

void AppModelMenuActions::selectVideoQuality(QualityLevel quality, const MediaItem& item) {
    // The enqueuer takes a list, so the single item is wrapped in one.
    app_.enqueuer().selectVideoQuality(quality, {item});
}

std::vector<MediaItem> AppModelMenuActions::compressiblePhotos(const std::vector<MediaItem>& items) const {
    return app_.photoList().compressiblePhotos(items);
}

void AppModelMenuActions::measureExactly(const std::vector<MediaItem>& photos) {
    // Quality, resolution and folder are read at the moment of the request, so a changed setting
    // counts from the next one.
    AppSettings& settings = app_.settings();
    app_.photoEstimates().measureExact(photos, settings.photoQuality(), settings.photoResolution(),
                                       settings.temporaryDirectory());
}

std::vector<MediaItem> AppModelMenuActions::estimableVideos(const std::vector<MediaItem>& items) const {
    // One context serves the whole loop, so all items are judged by the same state. An item
    // without a reason against compressing it is kept, in the order given.
    const MediaRowContext context = app_.rowContext();
    std::vector<MediaItem> estimable;
    for (const MediaItem& item : items)
        if (!context.notCompressedReason(item)) estimable.push_back(item);
    return estimable;
}

void AppModelMenuActions::estimate(const std::vector<MediaItem>& videos, EstimateMode mode) {
    VideoEstimates(app_).startAll(videos, mode);
}

std::vector<MediaItem> AppModelMenuActions::deletableFromLibrary(const std::vector<MediaItem>& items) const {
    return app_.libraryDeletion().deletable(items);
}

std::string AppModelMenuActions::deleteTitle(const std::vector<MediaItem>& items) const {
    // Needs no model: the title follows from the items alone.
    return LibraryItemDeletion::title(items);
}

} // namespace shrinkwell
