#pragma once
// The thumbnails of every media surface: a memory cache in front, one generation per key shared by
// everyone who asks for it, and at most `concurrency` generations working at once in the order they
// were asked for. Answers come on the main thread; a cancelled request is answered "no picture" at
// once and the generation stops when nobody waits for it any more. Main thread only.
#include "appmodel/thumbnails/ThumbnailLimiter.h"
#include "model/media/MediaSource.h"
#include "platform/image/Bitmap.h"
#include "runtime/MainQueue.h"
#include "runtime/TaskPool.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace shrinkwell {

// 8-bit RGBA thumbnails, shared between the caches and the views that show them.
using Thumbnail = std::shared_ptr<const Bitmap>;

// How much a memory cache of thumbnails keeps; the least recently used go first.
struct ThumbnailCacheLimits {
    int count = 1200;
    std::int64_t bytes = 256LL * 1024 * 1024;
};

class ThumbnailProvider {
public:
    using Limits = ThumbnailCacheLimits;
    using Ticket = std::uint64_t;
    using Make = std::function<std::optional<Bitmap>(const MediaSource&, int side, const std::string& key, std::stop_token)>;
    using Done = std::function<void(Thumbnail)>; // null: no picture

    ThumbnailProvider(MainQueue& main, Make make, int concurrency = 8, Limits memory = Limits{}, Limits gray = Limits{600, 40LL * 1024 * 1024});
    ~ThumbnailProvider();
    ThumbnailProvider(const ThumbnailProvider&) = delete;
    ThumbnailProvider& operator=(const ThumbnailProvider&) = delete;

    // "photos:<id>@<side>" or "file:<path>@<side>".
    static std::string cacheKey(const MediaSource& source, int side);
    // The side a list row asks for.
    static constexpr int listRowSide = 64;
    // The side a cell asks for: `listRowSide` in a list row, 160 for tiles up to 170 wide, 256 beyond.
    static int sideFor(bool listRow, double tileWidth);

    Thumbnail cached(const MediaSource& source, int side) const;
    Thumbnail cachedGray(const MediaSource& source, int side, std::uint32_t background) const;
    // An interim picture from the caches only: the same source at another standard side.
    Thumbnail placeholder(const MediaSource& source, int side) const;

    // `done` runs once, on the main thread (never inside this call).
    Ticket request(const MediaSource& source, int side, Done done);
    // The greyscale variant, composited on `background` (0xRRGGBB) so that transparency does not
    // turn black.
    Ticket requestGray(const MediaSource& source, int side, std::uint32_t background, Done done);
    // Answers the request "no picture" now; later results for it are dropped.
    void cancel(Ticket ticket);

    // Keeps the library items around the visible area made ahead of need: the listed library
    // sources at `side` are made into the memory cache in the background, and those no longer listed
    // are given up. File sources are left out: their pictures may need a frame cut from the video.
    // Prepared work never stands in the way of what is asked for: it starts only while nobody waits
    // for a slot, and holds at most half of them. An item that had no picture at a side (its
    // original is not on this computer) is not prepared again; a request still tries it.
    void prepare(const std::vector<MediaSource>& sources, int side);

    // Drops the memory caches (the disk cache is the maker's) and what had no picture.
    void clearMemory();

    int generationsInFlight() const { return int(inFlight_.size()); }
    const ThumbnailLimiter& limiter() const { return *limiter_; }

private:
    struct Generation {
        std::uint64_t id = 0;
        std::map<Ticket, Done> waiters;
        std::shared_ptr<std::stop_source> stop;
        ThumbnailLimiter::Ticket slot = 0;
    };
    class Cache;

    void finish(const std::string& key, int side, std::uint64_t generation, Thumbnail image);
    // "photos:<id>" or "file:<path>": the name a source's pictures are filed under. Valid until the next call.
    std::string_view nameOf(const MediaSource& source) const;
    void startPrepared();
    void answer(Done done, Thumbnail image);

    MainQueue& main_;
    Make make_;
    std::shared_ptr<ThumbnailLimiter> limiter_;
    std::unique_ptr<Cache> memory_;
    std::unique_ptr<Cache> gray_;
    mutable std::string name_; // nameOf's buffer
    std::unordered_map<std::string, Generation> inFlight_;
    std::unordered_map<Ticket, std::string> tickets_; // open ticket -> key it waits on
    std::unordered_set<std::string> noPicture_;       // keys whose last generation made nothing
    std::unordered_map<Ticket, Done> grayWaiters_;
    std::unordered_map<Ticket, Ticket> grayInner_; // grey request -> its colour request
    std::vector<std::string> preparedIDs_;            // library identifiers last prepared, sorted
    int preparedSide_ = 0;
    std::deque<MediaSource> toPrepare_;                 // prepared, not started yet, in list order
    std::unordered_map<std::string, Ticket> preparing_; // identifier -> its request under way
    Ticket nextTicket_ = 1;
    std::uint64_t nextGeneration_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<TaskPool> pool_;
};

// A greyscale copy of an RGBA picture, its transparent parts first laid on `background` (0xRRGGBB).
Bitmap grayscaleOn(const Bitmap& rgba, std::uint32_t background);

} // namespace shrinkwell
