#pragma once
// Builds the MediaItem of a source that no list holds: a library asset fetched by its identifier, or
// a file on disk described and probed. The reads run on threads of their own and every answer comes
// back on the main thread, only while the resolver exists.
#include "library/browse/PhotoLibraryAccess.h"
#include "model/media/MediaItem.h"
#include "model/media/ProbeResult.h"
#include "runtime/Dates.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/TaskPool.h"
#include "tools/Toolchain.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>

namespace shrinkwell {

class ItemResolver {
public:
    // Called once on the main thread: the item, or none when the library no longer has the asset.
    using Done = std::function<void(std::optional<MediaItem>)>;

    struct Services {
        // Fresh records of library assets (PhotoLibraryAccess::lookup). Blocks.
        std::function<PhotoLibraryAccess::Present(const std::vector<std::string>&, int minLongestSide)> lookup;
        // Locates the external tools; throws naming what is missing.
        std::function<Toolchain()> discoverTools;
        // Runs ffprobe on a file; throws when it cannot.
        std::function<ProbeResult(const std::filesystem::path&, const Toolchain&, std::stop_token)> probe;
        std::function<TimePoint()> now;
    };

    ItemResolver(MainQueue& main, Services services);
    ~ItemResolver();
    ItemResolver(const ItemResolver&) = delete;
    ItemResolver& operator=(const ItemResolver&) = delete;

    // Returns at once; `done` hears the answer later, on the main thread.
    void resolve(const MediaSource& source, Done done);

    // The blocking reads, off the main thread. A file always gives an item, without facts when it
    // cannot be read or probed.
    static std::optional<MediaItem> libraryItem(const std::string& identifier, const Services& services);
    static MediaItem fileItem(const std::filesystem::path& path, const Services& services, std::stop_token stop);

private:
    Services services_;
    MainQueueAnchor<ItemResolver> anchor_;
    // Previews wait on these: a lookup never queues behind a slow probe of another file.
    TaskPool workers_{2, "Shrinkwell.item"}; // last: stopped before what the work uses goes away
};

} // namespace shrinkwell
