#include "appmodel/thumbnails/ThumbnailProvider.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <string_view>

namespace shrinkwell {

namespace {

constexpr int standardSides[] = {256, 160, 64};
constexpr std::size_t mostRemembered = 100000; // keys without a picture kept before starting afresh

std::int64_t costOf(const Bitmap& image) {
    return std::max<std::int64_t>(std::int64_t(image.width) * image.height, 1) * 4;
}

// What the views draw: 8-bit RGBA.
Bitmap rgba8(Bitmap image) {
    if (image.channels == 4 && image.bitsPerComponent == 8) return image;
    Bitmap in = eightBit(image);
    Bitmap out;
    out.width = in.width;
    out.height = in.height;
    out.channels = 4;
    out.pixels.resize(std::size_t(in.width) * in.height * 4);
    const std::size_t count = std::size_t(in.width) * in.height;
    for (std::size_t i = 0; i < count && in.pixels.size() >= count * in.channels; ++i) {
        const std::uint8_t* p = &in.pixels[i * in.channels];
        std::uint8_t* q = &out.pixels[i * 4];
        const bool grey = in.channels <= 2;
        q[0] = p[0];
        q[1] = grey ? p[0] : p[1];
        q[2] = grey ? p[0] : p[2];
        q[3] = in.channels == 2 ? p[1] : in.channels == 4 ? p[3] : 255;
    }
    return out;
}

// The grey variant's name in its cache: the source's name and the background.
std::string grayName(std::string_view name, std::uint32_t background) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "|gray%06x", background & 0xffffffu);
    return std::string(name) + suffix;
}

} // namespace

// Least recently used first out, bounded by count and bytes. Pictures are filed by their source's
// name with the sides beside it, so a cell that looks for its picture, or for another side standing
// in, finds both with one look-up and no new key.
class ThumbnailProvider::Cache {
public:
    explicit Cache(Limits limits) : limits_(limits) {}

    Thumbnail get(std::string_view name, int side) {
        if (!mayHold(name)) return nullptr;
        auto it = index_.find(name);
        if (it == index_.end()) return nullptr;
        for (const auto& [at, entry] : it->second)
            if (at == side) return touch(entry);
        return nullptr;
    }
    // The picture at the first standard side held other than `side`.
    Thumbnail other(std::string_view name, int side) {
        if (!mayHold(name)) return nullptr;
        auto it = index_.find(name);
        if (it == index_.end()) return nullptr;
        for (int standard : standardSides) {
            if (standard == side) continue;
            for (const auto& [at, entry] : it->second)
                if (at == standard) return touch(entry);
        }
        return nullptr;
    }
    bool peek(std::string_view name, int side) const {
        if (!mayHold(name)) return false;
        auto it = index_.find(name);
        return it != index_.end() && std::any_of(it->second.begin(), it->second.end(), [side](const auto& s) { return s.first == side; });
    }
    void put(std::string_view name, int side, Thumbnail image) {
        auto it = index_.find(name);
        if (it == index_.end()) {
            it = index_.emplace(std::string(name), Sides{}).first;
            ++held_[slotOf(name)];
        }
        Sides& sides = it->second;
        if (auto held = std::find_if(sides.begin(), sides.end(), [side](const auto& s) { return s.first == side; }); held != sides.end()) {
            bytes_ -= held->second->cost;
            order_.erase(held->second);
            sides.erase(held);
        }
        const std::int64_t cost = costOf(*image);
        order_.push_front({&it->first, side, std::move(image), cost});
        sides.emplace_back(side, order_.begin());
        bytes_ += cost;
        while (order_.size() > 1 && (int(order_.size()) > limits_.count || bytes_ > limits_.bytes)) evictOldest();
    }
    void clear() {
        order_.clear();
        index_.clear();
        held_.fill(0);
        bytes_ = 0;
    }

private:
    struct Entry {
        const std::string* name; // the index's own key, which lives as long as the entry
        int side;
        Thumbnail image;
        std::int64_t cost;
    };
    using Order = std::list<Entry>;
    using Sides = std::vector<std::pair<int, Order::iterator>>;
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };

    Thumbnail touch(Order::iterator entry) {
        order_.splice(order_.begin(), order_, entry);
        return entry->image;
    }
    void evictOldest() {
        const Entry& oldest = order_.back();
        bytes_ -= oldest.cost;
        auto it = index_.find(*oldest.name);
        Sides& sides = it->second;
        std::erase_if(sides, [&](const auto& s) { return s.first == oldest.side; });
        order_.pop_back();
        if (sides.empty()) {
            --held_[slotOf(it->first)];
            index_.erase(it);
        }
    }
    static std::size_t slotOf(std::string_view name) { return NameHash()(name) % heldSlots; }
    bool mayHold(std::string_view name) const { return held_[slotOf(name)] != 0; }

    Limits limits_;
    Order order_;
    std::unordered_map<std::string, Sides, NameHash, std::equal_to<>> index_;
    // How many held names fall in each slot by their hash. A look-up for a name not held (each new
    // cell of a list scrolled fast) mostly ends at its empty slot in this small table instead of
    // reaching into the index's scattered nodes, which cost a frame more than the rest of a cell.
    static constexpr std::size_t heldSlots = 16384;
    std::array<std::uint16_t, heldSlots> held_{};
    std::int64_t bytes_ = 0;
};

ThumbnailProvider::ThumbnailProvider(MainQueue& main, Make make, int concurrency, Limits memory, Limits gray)
    : main_(main), make_(std::move(make)), limiter_(std::make_shared<ThumbnailLimiter>(concurrency)),
      memory_(std::make_unique<Cache>(memory)), gray_(std::make_unique<Cache>(gray)),
      pool_(std::make_unique<TaskPool>(std::size_t(std::max(concurrency, 1)) + 1, "Shrinkwell.thumbnails")) {}

ThumbnailProvider::~ThumbnailProvider() {
    *alive_ = false;
    // Nothing may be admitted while the pool shuts down, and running work should end early.
    for (auto& [key, generation] : inFlight_) {
        limiter_->withdraw(generation.slot);
        generation.stop->request_stop();
    }
    pool_->shutdown();
}

std::string_view ThumbnailProvider::nameOf(const MediaSource& source) const {
    // Looked up for every cell drawn: the same buffer serves every look-up.
    name_.assign(source.isPhotos() ? "photos:" : "file:").append(source.value);
    return name_;
}

std::string ThumbnailProvider::cacheKey(const MediaSource& source, int side) {
    const std::string_view kind = source.isPhotos() ? "photos:" : "file:";
    char number[16];
    const int digits = std::snprintf(number, sizeof number, "@%d", side);
    std::string key;
    key.reserve(kind.size() + source.value.size() + std::size_t(std::max(digits, 0)));
    key.append(kind).append(source.value).append(number, std::size_t(std::max(digits, 0)));
    return key;
}

int ThumbnailProvider::sideFor(bool listRow, double tileWidth) {
    if (listRow) return listRowSide;
    return tileWidth <= 170 ? 160 : 256;
}

Thumbnail ThumbnailProvider::cached(const MediaSource& source, int side) const {
    return memory_->get(nameOf(source), side);
}

Thumbnail ThumbnailProvider::cachedGray(const MediaSource& source, int side, std::uint32_t background) const {
    return gray_->get(grayName(nameOf(source), background), side);
}

Thumbnail ThumbnailProvider::placeholder(const MediaSource& source, int side) const {
    return memory_->other(nameOf(source), side);
}

ThumbnailProvider::Ticket ThumbnailProvider::request(const MediaSource& source, int side, Done done) {
    const Ticket ticket = nextTicket_++;
    if (auto image = memory_->get(nameOf(source), side)) {
        answer(std::move(done), std::move(image));
        return ticket;
    }
    const std::string key = cacheKey(source, side);
    tickets_[ticket] = key;
    if (auto it = inFlight_.find(key); it != inFlight_.end()) {
        it->second.waiters[ticket] = std::move(done);
        return ticket;
    }
    Generation& generation = inFlight_[key];
    generation.id = nextGeneration_++;
    generation.waiters[ticket] = std::move(done);
    generation.stop = std::make_shared<std::stop_source>();

    std::weak_ptr<bool> alive = alive_;
    auto work = [this, alive, source, side, key, id = generation.id, stop = generation.stop,
                 limiter = limiter_, make = make_, main = &main_](std::stop_token) {
        std::optional<Bitmap> made;
        if (!stop->stop_requested()) {
            try {
                made = make(source, side, key, stop->get_token());
            } catch (...) {
                made.reset();
            }
        }
        limiter->release();
        Thumbnail image = made && made->width > 0 && made->height > 0 && !stop->stop_requested()
                              ? std::make_shared<const Bitmap>(rgba8(std::move(*made)))
                              : nullptr;
        main->post([this, alive, key, side, id, image = std::move(image)]() mutable {
            if (alive.lock() && *alive.lock()) finish(key, side, id, std::move(image));
        });
    };
    TaskPool* pool = pool_.get();
    generation.slot = limiter_->enqueue([pool, work = std::move(work)] { pool->submit(work); });
    return ticket;
}

ThumbnailProvider::Ticket ThumbnailProvider::requestGray(const MediaSource& source, int side, std::uint32_t background,
                                                         Done done) {
    const std::string key = grayName(nameOf(source), background);
    if (auto image = gray_->get(key, side)) {
        const Ticket ticket = nextTicket_++;
        answer(std::move(done), std::move(image));
        return ticket;
    }
    const Ticket outer = nextTicket_++;
    grayWaiters_[outer] = std::move(done);
    std::weak_ptr<bool> alive = alive_;
    const Ticket inner = request(source, side, [this, alive, outer, key, side, background](Thumbnail colour) {
        grayInner_.erase(outer);
        if (!grayWaiters_.count(outer)) return;
        if (!colour) {
            Done done = std::move(grayWaiters_[outer]);
            grayWaiters_.erase(outer);
            done(nullptr);
            return;
        }
        pool_->submit([this, alive, outer, key, side, background, colour, main = &main_](std::stop_token) {
            auto gray = std::make_shared<const Bitmap>(grayscaleOn(*colour, background));
            main->post([this, alive, outer, key, side, gray] {
                if (!alive.lock() || !*alive.lock()) return;
                gray_->put(key, side, gray);
                auto it = grayWaiters_.find(outer);
                if (it == grayWaiters_.end()) return;
                Done done = std::move(it->second);
                grayWaiters_.erase(it);
                done(gray);
            });
        });
    });
    grayInner_[outer] = inner;
    return outer;
}

void ThumbnailProvider::cancel(Ticket ticket) {
    if (auto it = grayWaiters_.find(ticket); it != grayWaiters_.end()) {
        Done done = std::move(it->second);
        grayWaiters_.erase(it);
        answer(std::move(done), nullptr);
        if (auto inner = grayInner_.find(ticket); inner != grayInner_.end()) {
            const Ticket innerTicket = inner->second;
            grayInner_.erase(inner);
            cancel(innerTicket);
        }
        return;
    }
    auto owner = tickets_.find(ticket);
    if (owner == tickets_.end()) return;
    const std::string key = owner->second;
    tickets_.erase(owner);
    auto it = inFlight_.find(key);
    if (it == inFlight_.end()) return;
    Generation& generation = it->second;
    auto waiter = generation.waiters.find(ticket);
    if (waiter == generation.waiters.end()) return;
    answer(std::move(waiter->second), nullptr);
    generation.waiters.erase(waiter);
    if (!generation.waiters.empty()) return;
    // Nobody waits any more: leave the queue, or stop the work that runs.
    limiter_->withdraw(generation.slot);
    generation.stop->request_stop();
    inFlight_.erase(it);
}

void ThumbnailProvider::prepare(const std::vector<MediaSource>& sources, int side) {
    // Asked for on every scroll step with hundreds of items: sorted runs of the identifiers are
    // compared rather than sets of strings built.
    std::vector<std::string_view> ids;
    ids.reserve(sources.size());
    for (const MediaSource& source : sources)
        if (source.isPhotos()) ids.push_back(source.value);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<std::string_view> stop, start;
    if (side != preparedSide_) {
        stop.assign(preparedIDs_.begin(), preparedIDs_.end());
        start = ids;
    } else {
        std::set_difference(preparedIDs_.begin(), preparedIDs_.end(), ids.begin(), ids.end(), std::back_inserter(stop));
        std::set_difference(ids.begin(), ids.end(), preparedIDs_.begin(), preparedIDs_.end(), std::back_inserter(start));
    }
    if (stop.empty() && start.empty()) return;
    // Only the few under way have anything to stop.
    std::vector<std::pair<std::string, Ticket>> given;
    for (const auto& [id, ticket] : preparing_)
        if (std::binary_search(stop.begin(), stop.end(), std::string_view(id))) given.emplace_back(id, ticket);
    preparedIDs_.assign(ids.begin(), ids.end());
    preparedSide_ = side;
    for (const auto& [id, ticket] : given) {
        preparing_.erase(id);
        cancel(ticket);
    }
    auto listed = [this](std::string_view id) { return std::binary_search(preparedIDs_.begin(), preparedIDs_.end(), id); };
    // Not started yet: whatever is still listed, at the new side, nearest the list's order first.
    std::erase_if(toPrepare_, [&](const MediaSource& s) { return !listed(s.value); });
    for (const MediaSource& source : sources)
        if (source.isPhotos() && std::binary_search(start.begin(), start.end(), std::string_view(source.value))) toPrepare_.push_back(source);
    startPrepared();
}

void ThumbnailProvider::startPrepared() {
    const int most = std::max(1, limiter_->limit() / 2);
    while (!toPrepare_.empty() && limiter_->waiting() == 0 && int(preparing_.size()) < most) {
        const MediaSource source = std::move(toPrepare_.front());
        toPrepare_.pop_front();
        const std::string key = cacheKey(source, preparedSide_);
        if (preparing_.count(source.value) || memory_->peek(nameOf(source), preparedSide_) || noPicture_.count(key)) continue;
        std::weak_ptr<bool> alive = alive_;
        const std::string id = source.value;
        // The answer comes later, on the main thread; only this request's own entry is cleared then,
        // not one of a later pass for the same identifier.
        auto mine = std::make_shared<Ticket>(0);
        const Ticket ticket = request(source, preparedSide_, [this, alive, id, mine](Thumbnail) {
            if (!alive.lock() || !*alive.lock()) return;
            if (auto it = preparing_.find(id); it != preparing_.end() && it->second == *mine) preparing_.erase(it);
            startPrepared();
        });
        *mine = ticket;
        preparing_[id] = ticket;
    }
}

void ThumbnailProvider::clearMemory() {
    memory_->clear();
    gray_->clear();
    noPicture_.clear();
}

void ThumbnailProvider::finish(const std::string& key, int side, std::uint64_t generation, Thumbnail image) {
    if (image) memory_->put(std::string_view(key).substr(0, key.rfind('@')), side, image);
    auto it = inFlight_.find(key);
    if (it == inFlight_.end() || it->second.id != generation) return;
    // Only a generation that ran to its end says the item has no picture; a cancelled one says nothing.
    if (image) {
        noPicture_.erase(key);
    } else {
        if (noPicture_.size() >= mostRemembered) noPicture_.clear();
        // Room for all at once: growing a table of tens of thousands of keys holds the main thread
        // for milliseconds while a library without its originals scrolls by.
        if (noPicture_.empty()) noPicture_.reserve(mostRemembered);
        noPicture_.insert(key);
    }
    auto waiters = std::move(it->second.waiters);
    inFlight_.erase(it);
    for (auto& [ticket, done] : waiters) {
        tickets_.erase(ticket);
        done(image);
    }
    startPrepared();
}

void ThumbnailProvider::answer(Done done, Thumbnail image) {
    std::weak_ptr<bool> alive = alive_;
    main_.post([alive, done = std::move(done), image = std::move(image)] {
        if (auto live = alive.lock(); live && *live) done(image);
    });
}

Bitmap grayscaleOn(const Bitmap& source, std::uint32_t background) {
    const Bitmap image = rgba8(source);
    const int br = int(background >> 16 & 0xff), bg = int(background >> 8 & 0xff), bb = int(background & 0xff);
    Bitmap out = image;
    const std::size_t count = std::size_t(image.width) * image.height;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &image.pixels[i * 4];
        const int a = p[3];
        // Over the background first: a transparent pixel takes the background's grey, not black.
        const int r = (p[0] * a + br * (255 - a) + 127) / 255;
        const int g = (p[1] * a + bg * (255 - a) + 127) / 255;
        const int b = (p[2] * a + bb * (255 - a) + 127) / 255;
        const auto y = std::uint8_t((r * 54 + g * 183 + b * 19 + 128) >> 8); // Rec. 709 weights
        std::uint8_t* q = &out.pixels[i * 4];
        q[0] = q[1] = q[2] = y;
        q[3] = 255;
    }
    return out;
}

} // namespace shrinkwell
