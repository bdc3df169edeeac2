#pragma once
// What the collection's context menu asks of the application: a small face of the application
// model, so the menu can be built and tested without one.
#include "appmodel/AddToQueueAction.h"
#include "model/jobs/CompressionEstimate.h"
#include "model/media/MediaItem.h"
#include "model/settings/EncodingOptions.h"

#include <string>
#include <vector>

namespace shrinkwell {

class AppModel;

class MediaMenuActions {
public:
    virtual ~MediaMenuActions() = default;
    virtual AddToQueueAction addToQueueAction(const std::vector<MediaItem>& items) const = 0;
    // Queues the items as Add to Queue does: one finished video again, else every addable item.
    virtual void addToQueue(const std::vector<MediaItem>& items) = 0;
    virtual void selectVideoQuality(QualityLevel quality, const MediaItem& item) = 0;
    virtual std::vector<MediaItem> compressiblePhotos(const std::vector<MediaItem>& items) const = 0;
    virtual void measureExactly(const std::vector<MediaItem>& photos) = 0;
    // The items a size estimate can be made for: a file that cannot be read, a copy and an original
    // compressed earlier have none.
    virtual std::vector<MediaItem> estimableVideos(const std::vector<MediaItem>& items) const = 0;
    virtual void estimate(const std::vector<MediaItem>& videos, EstimateMode mode) = 0;
    virtual std::vector<MediaItem> deletableFromLibrary(const std::vector<MediaItem>& items) const = 0;
    virtual std::string deleteTitle(const std::vector<MediaItem>& items) const = 0;
};

// The application model behind the menu.
class AppModelMenuActions final : public MediaMenuActions {
public:
    explicit AppModelMenuActions(AppModel& app) : app_(app) {}
    AddToQueueAction addToQueueAction(const std::vector<MediaItem>& items) const override;
    void addToQueue(const std::vector<MediaItem>& items) override;
    void selectVideoQuality(QualityLevel quality, const MediaItem& item) override;
    std::vector<MediaItem> compressiblePhotos(const std::vector<MediaItem>& items) const override;
    void measureExactly(const std::vector<MediaItem>& photos) override;
    std::vector<MediaItem> estimableVideos(const std::vector<MediaItem>& items) const override;
    void estimate(const std::vector<MediaItem>& videos, EstimateMode mode) override;
    std::vector<MediaItem> deletableFromLibrary(const std::vector<MediaItem>& items) const override;
    std::string deleteTitle(const std::vector<MediaItem>& items) const override;

private:
    AppModel& app_;
};

} // namespace shrinkwell
