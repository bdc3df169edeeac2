#pragma once
// What the inspector's "Original Archive" section says about one item: whether its original is
// saved when it is processed, and under which paths the stored layout would put it. The item's
// facts are read once in the background; a result for an item whose section is gone is dropped.
#include "model/media/MediaItem.h"
#include "model/settings/AppSettings.h"
#include "model/settings/OriginalsLayout.h"
#include "runtime/MainQueue.h"
#include "runtime/Signal.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

class OriginalArchiveExample : public std::enable_shared_from_this<OriginalArchiveExample> {
public:
    using Sample = OriginalsLayout::Sample;
    // The item's facts as the archive reads them; none when they cannot be read. Blocks.
    using Reader = std::function<std::optional<Sample>(const MediaItem&)>;

    // Create with std::make_shared: the read holds only a weak reference.
    OriginalArchiveExample(MainQueue& main, MediaItem item, Reader reader = &OriginalArchiveExample::read);

    // Local files are copied only when the user asks for it as well.
    static bool archivesOriginal(const MediaSource& source, const AppSettings& settings);
    static std::string summary(bool archivesOriginal) { return archivesOriginal ? "Originals" : "Off"; }
    static std::optional<Sample> read(const MediaItem& item);

    // Main thread; starts the read once. An earlier read of the same item shows until it ends.
    void start();
    const std::optional<Sample>& sample() const { return sample_; }
    bool didRead() const { return didRead_; }
    // One path per file under the layout; empty while there is no sample.
    std::vector<std::string> lines(const OriginalsLayout& layout) const;
    // "Reading metadata…" until the read ends, then "Metadata unavailable" when it found nothing.
    std::string status() const;

    // After the read ended.
    Signal<> changed;

private:
    MainQueue& main_;
    MediaItem item_;
    Reader reader_;
    std::optional<Sample> sample_;
    bool didRead_ = false;
    bool started_ = false;
};

} // namespace shrinkwell
