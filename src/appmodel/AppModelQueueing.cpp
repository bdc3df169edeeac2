// How the application model's queueing collaborators are made and connected.
#include "appmodel/AppModel.h"

#include <algorithm>

namespace shrinkwell {

void AppModel::wireQueueing() {
    enqueuer_ = std::make_unique<Enqueuer>(*settings_, *queue_, main_);

    PhotoRunChecker::Services services;
    services.rowContext = [this] { return rowContext(); };
    services.locality = library_.locality;
    services.volume = options_.volume;
    services.enqueueNow = [this](const std::vector<MediaItem>& items, const std::optional<EncodingProfile>& profile,
                                 std::optional<PhotoQuality> photoQuality) {
        return enqueuer_->enqueueNow(items, profile, photoQuality, IgnoreJournal::no);
    };
    // The lists are published behind the index: a row may still be the placeholder of a photo
    // whose files were read since.
    enqueuer_->currentPhoto = [this](const MediaItem& item) {
        if (!item.photo || !item.photo->pendingPlaceholder()) return item;
        auto at = photoIndex_.positions.find(item.photo->id);
        if (at == photoIndex_.positions.end() || photoIndex_.photos[at->second].pendingPlaceholder()) return item;
        return MediaItem(photoIndex_.photos[at->second]);
    };
    photoRunChecker_ = std::make_unique<PhotoRunChecker>(*settings_, main_, std::move(services));
    enqueuer_->checkPhotoRun = [this](std::vector<MediaItem> photos, std::optional<EncodingProfile> profile,
                                      std::optional<PhotoQuality> photoQuality, Enqueuer::Done done) {
        photoRunChecker_->check(std::move(photos), std::move(profile), photoQuality, std::move(done));
    };

    // A job that completes may have written to the journal: read it again once per new count,
    // and once at start.
    auto lastCount = std::make_shared<int>(queue_->count(JobStatus::completed));
    later([](AppModel& model) { model.refreshProcessed(); });
    observers_.push_back(queue_->jobsChanged.connect([this, lastCount](const JobListChange&) {
        const auto count = queue_->count(JobStatus::completed);
        if (count == *lastCount) return;
        *lastCount = count;
        later([](AppModel& model) { model.refreshProcessed(); });
    }));
    observers_.push_back(enqueuer_->processedIdentifiersChanged.connect([this] {
        later([](AppModel& model) { model.schedulePhotoDerived(); });
    }));
}

} // namespace shrinkwell
