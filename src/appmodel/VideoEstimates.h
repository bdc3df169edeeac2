#pragma once
// The video estimates as the screens read and start them: an item's estimate and run, each under the
// profile the item would be queued with, the commands to start and stop runs, and the save error.
// A small value over the model; main thread only.
#include "model/jobs/CompressionEstimate.h"
#include "model/media/MediaItem.h"
#include "runtime/Signal.h"
#include "video/estimate/store/EstimateStore.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

class AppModel;

class VideoEstimates {
public:
    using State = EstimateStore::State;

    explicit VideoEstimates(AppModel& model) : model_(model) {}

    std::optional<CompressionEstimate> estimate(const MediaItem& item, const EncodingProfile& profile) const;
    // The item's run, or how its last one ended; none when nothing ran.
    std::optional<State> state(const MediaItem& item) const;
    // Estimates that cannot be saved are lost at quit.
    const std::optional<std::string>& saveError() const;
    // How many estimates are kept.
    std::size_t count() const;

    void start(const MediaItem& item, EstimateMode mode, bool allowDownload);
    void cancel(const MediaItem& item);
    // One video at a time; clips not on this computer are skipped.
    void startAll(const std::vector<MediaItem>& items, EstimateMode mode);
    void stopAll();

    // Calls `slot` after the estimates or the runs changed.
    std::vector<Connection> onChange(const std::function<void()>& slot);
    // Calls `slot` after the estimates alone changed.
    Connection onEstimatesChange(const std::function<void()>& slot);
    Connection onSaveErrorChange(const std::function<void()>& slot);

private:
    AppModel& model_;
};

} // namespace shrinkwell
