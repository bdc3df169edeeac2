// How the application model hands items to the preview and binds the browser lists.
#include "appmodel/AppModel.h"

namespace shrinkwell {

namespace {

// Scans in order and returns a copy of the first item whose source matches, or nothing when none
// does.
std::optional<MediaItem> itemOf(const std::vector<MediaItem>& items, const MediaSource& source) {
    for (const auto& item : items)
        if (item.source == source) return item;
    return std::nullopt;
}

} // namespace

// Looks in the video items, then the local library, then the photo index, and asks the item
// resolver only when all three miss. A known item reaches done through later, not from inside this
// call.
void AppModel::resolveItem(const MediaSource& source, ItemResolver::Done done) {
    auto known = itemOf(videoItems_, source);
    if (!known) known = itemOf(localLibrary_->items(), source);
    // The index is used only once the photos are scanned; positions maps a photo's identifier to
    // its place in photoIndex_.photos.
    if (!known && source.isPhotos() && scan_->photosScanned())
        if (auto at = photoIndex_.positions.find(source.value); at != photoIndex_.positions.end())
            known = MediaItem(photoIndex_.photos.at(at->second));
    if (!known) {
        itemResolver_->resolve(source, std::move(done));
        return;
    }
    // The closure owns the item, so a list replaced before it runs cannot invalidate it.
    later([item = std::move(*known), done = std::move(done)](AppModel&) { done(item); });
}

// Fills the list from the chosen source, then subscribes it to that source and to the signals its
// row context depends on. The slots hold the list by reference, so they must not run once it is
// destroyed; the returned connections are the caller's hold on them.
std::vector<Connection> AppModel::bindList(MediaListModel& list, ListSource source) {
    std::vector<Connection> bound;
    switch (source) {
    case ListSource::photos:
        list.setItems(filteredPhotoItems_);
        bound.push_back(filteredPhotoItemsChanged.connect([this, &list] { list.setItems(filteredPhotoItems_); }));
        bound.push_back(photoListEvents.connect([&list](const MediaListEvent& event) { list.handle(event); }));
        break;
    case ListSource::videos:
        list.setItems(filteredVideoItems_);
        bound.push_back(filteredVideoItemsChanged.connect([this, &list] { list.setItems(filteredVideoItems_); }));
        break;
    case ListSource::localFiles:
        list.setItems(localLibrary_->items());
        bound.push_back(localLibrary_->filesChanged.connect([this, &list] { list.setItems(localLibrary_->items()); }));
        break;
    }

    // The list may ask after the model is gone (its throttle ends later); it then gets an empty context.
    auto context = [this, alive = std::weak_ptr(alive_)] { return alive.expired() ? MediaRowContext{} : rowContext(); };
    // Takes any arguments because jobsChanged passes a change while the plain signals pass
    // nothing.
    auto changed = [&list, context](const auto&...) { list.contextSourcesChanged(context); };
    for (Signal<>* source : {&estimates_->estimatesChanged, &estimates_->statesChanged, &photoEstimates_->ratiosChanged,
                             &photoEstimates_->exactChanged, &enqueuer_->videoQualitiesChanged,
                             &enqueuer_->processedIdentifiersChanged})
        bound.push_back(source->connect(changed));
    bound.push_back(queue_->jobsChanged.connect(changed));
    bound.push_back(settings_->changed.connect(changed));
    list.setContext(rowContext());
    return bound;
}

} // namespace shrinkwell
