/*
 * Forwards each call to the model's estimate store and holds nothing but a reference to the model,
 * so the model has to outlive it. Starting runs also involves the model's enqueuer, which supplies
 * the encoding profile for each item. Changes travel back through the store's signals, to which
 * the callers' slots are connected directly.
 */
#include "appmodel/VideoEstimates.h"

#include "appmodel/AppModel.h"

namespace shrinkwell {

std::optional<CompressionEstimate> VideoEstimates::estimate(const MediaItem& item, const EncodingProfile& profile) const {
    return model_.estimates().estimate(item, profile);
}

std::optional<VideoEstimates::State> VideoEstimates::state(const MediaItem& item) const {
    return model_.estimates().state(item);
}

const std::optional<std::string>& VideoEstimates::saveError() const { return model_.estimates().saveError(); }

std::size_t VideoEstimates::count() const { return model_.estimates().estimates().size(); }

void VideoEstimates::start(const MediaItem& item, EstimateMode mode, bool allowDownload) {
    model_.estimates().start(item, model_.enqueuer().videoProfile(item), mode, allowDownload);
}

void VideoEstimates::cancel(const MediaItem& item) { model_.estimates().cancel(item); }

void VideoEstimates::startAll(const std::vector<MediaItem>& items, EstimateMode mode) {
    // The closure captures the model rather than this object, so it does not depend on how long
    // this small value lives.
    AppModel& model = model_;
    model.estimates().startBatch(items, [&model](const MediaItem& item) { return model.enqueuer().videoProfile(item); }, mode);
}

void VideoEstimates::stopAll() { model_.estimates().cancelBatch(); }

// One slot hangs on two signals, so a change that fires both calls it twice; both connections go
// to the caller.
std::vector<Connection> VideoEstimates::onChange(const std::function<void()>& slot) {
    EstimateStore& store = model_.estimates();
    std::vector<Connection> connections;
    connections.push_back(store.estimatesChanged.connect(slot));
    connections.push_back(store.statesChanged.connect(slot));
    return connections;
}

Connection VideoEstimates::onEstimatesChange(const std::function<void()>& slot) {
    return model_.estimates().estimatesChanged.connect(slot);
}

Connection VideoEstimates::onSaveErrorChange(const std::function<void()>& slot) {
    return model_.estimates().saveErrorChanged.connect(slot);
}

} // namespace shrinkwell
