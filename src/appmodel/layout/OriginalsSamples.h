#pragma once
// The originals on which the layout editor and the storage settings show what a layout does: a
// fixed demo set until asked once to load from the library, then up to seven recent library items
// of different kinds, whose full facts (camera and lens from the original on this computer,
// nothing downloaded) are filled in in the background.
#include "library/PhotoLibraryService.h"
#include "model/media/MediaItem.h"
#include "model/photos/PhotoCandidate.h"
#include "model/photos/PhotoCandidates.h"
#include "model/settings/OriginalsLayout.h"
#include "archive/OriginalFactsReader.h"
#include "runtime/MainQueue.h"
#include "runtime/Signal.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace shrinkwell {

class AppModel;
class TaskPool;

class OriginalsSamples : public std::enable_shared_from_this<OriginalsSamples> {
public:
    using Sample = OriginalsLayout::Sample;
    // A chosen library item and its sample from list data alone.
    struct Picked {
        std::string identifier; // empty for a local file
        Sample sample;
        bool operator==(const Picked&) const = default;
    };
    // Full samples by identifier; blocks, so it runs away from the main thread.
    using Enricher = std::function<std::map<std::string, Sample>(const std::vector<std::string>&)>;

    // Create with std::make_shared: the background enrichment keeps the object alive.
    explicit OriginalsSamples(MainQueue& main, Enricher enricher = &OriginalsSamples::enrich);

    const std::vector<Sample>& samples() const { return samples_; }
    bool fromLibrary() const { return fromLibrary_; }
    bool loaded() const { return loaded_; }

    // Main thread; only the first call does anything, even when it finds nothing.
    void load(const AppModel& model);
    void load(const PhotoCandidates& photos, const std::vector<MediaItem>& videos);

    static const std::vector<Sample>& demo();
    static std::vector<Picked> pick(const PhotoCandidates& photos, const std::vector<MediaItem>& videos);
    static Picked picked(const PhotoCandidate& photo);
    static Picked picked(const MediaItem& video);
    // Facts of library items as the archive reads them; identifiers without an asset, or no
    // library access, give no entry. Blocks.
    static std::map<std::string, Sample> enrich(const std::vector<std::string>& identifiers);
    // Camera and lens of the original's own file when it is on this computer.
    static OriginalFactsReader::CameraAndLens localCamera(const photos::Asset& asset);
    // The thread the library's facts of samples and examples are read on, started by the pools'
    // starter: a load on the window's thread never starts one.
    static TaskPool& factReader();

    // After `samples` or `fromLibrary` changed.
    Signal<> changed;

private:
    MainQueue& main_;
    Enricher enricher_;
    std::vector<Sample> samples_;
    bool fromLibrary_ = false;
    bool loaded_ = false;
};

} // namespace shrinkwell
