#pragma once
// The check before photos join the queue: whether they must first come down from iCloud and whether
// the run fits on the disks it writes to. A run that fits, with every photo on this computer, is
// queued at once; any other waits as the pending run until the user confirms it. Main thread only;
// the library is asked where the photos are on a thread of its own.
#include "appmodel/Enqueuer.h"
#include "lists/MediaRowContext.h"
#include "model/media/MediaItem.h"
#include "model/photos/PhotoRunCheck.h"
#include "model/photos/VolumeInfo.h"
#include "model/settings/AppSettings.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/AllowedCpus.h"
#include "runtime/TaskPool.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

// A photo request waiting for the user's answer.
struct PendingPhotoRun {
    std::string id; // new for every pending run
    std::vector<MediaItem> items; // the eligible photos, in request order
    std::optional<EncodingProfile> profile;
    std::optional<PhotoQuality> photoQuality;
    PhotoRunCheck check;
    bool operator==(const PendingPhotoRun&) const = default;
};

class PhotoRunChecker {
public:
    struct Services {
        // The row context of the lists, read on the main thread.
        std::function<MediaRowContext()> rowContext;
        // Per identifier, whether what a photo job needs is on this computer. Blocks; called, like
        // volume, on the checker's worker thread.
        std::function<std::map<std::string, bool>(const std::vector<std::string>&, bool keepingOriginals)> locality;
        std::function<VolumeInfo(const std::filesystem::path&)> volume = [](const std::filesystem::path& folder) {
            return volumeOf(folder);
        };
        // Queues the photos; the last argument hears how many the queue took.
        std::function<void(std::vector<MediaItem>, const std::optional<EncodingProfile>&, std::optional<PhotoQuality>,
                           Enqueuer::Queued)>
            enqueueNow;
    };

    // Larger requests are not looked up: their photos stay of unknown place and the user decides.
    static constexpr std::size_t lookupLimit = 3000;
    // Photos processed at once, which the working space is counted for.
    static inline const int concurrency = AllowedCpus::ofThisProcess().atMost(4);

    PhotoRunChecker(AppSettings& settings, MainQueue& main, Services services);
    ~PhotoRunChecker();
    PhotoRunChecker(const PhotoRunChecker&) = delete;
    PhotoRunChecker& operator=(const PhotoRunChecker&) = delete;

    // The run waiting for the user; a newer one replaces it. Fires after it changed.
    const std::optional<PendingPhotoRun>& pending() const { return pending_; }
    Signal<> pendingChanged;

    // Checks the photos of a request and returns at once; they are queued later, directly or once
    // the user confirms. `done` hears, on the main thread, how many were queued directly or that
    // they became the pending run. The photos `leftOut` names are left out first, on the check's
    // worker.
    void check(std::vector<MediaItem> photos, std::optional<EncodingProfile> profile,
               std::optional<PhotoQuality> photoQuality, Enqueuer::Done done = {}, Enqueuer::LeftOut leftOut = {});
    // The user's yes: queues the pending run, unless a volume is short of space.
    void confirm();
    // The user's no, or the acknowledgement of a shortage.
    void dismiss();

private:
    struct Request;
    void finish(Request& request, PhotoRunCheck check);
    void setPending(std::optional<PendingPhotoRun> run);

    AppSettings& settings_;
    Services services_;
    std::optional<PendingPhotoRun> pending_;
    MainQueueAnchor<PhotoRunChecker> anchor_;
    TaskPool lookups_{1, "Shrinkwell.here"}; // last: lookups stop before what they use goes away
};

} // namespace shrinkwell
