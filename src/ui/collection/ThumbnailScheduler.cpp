#include "ui/collection/ThumbnailScheduler.h"

#include "appmodel/thumbnails/ThumbnailProvider.h"
#include "appmodel/thumbnails/ThumbnailStats.h"
#include "ui/collection/ThumbnailService.h"
#include "ui/kit/ThumbnailSource.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace shrinkwell {

ThumbnailScheduler::ThumbnailScheduler(const CollectionGeometry& geometry, const BrowserFlowLayout& layout,
                                       QAbstractScrollArea& area, PictureCuts& cuts)
    : geometry_(geometry), layout_(layout), area_(area), cuts_(cuts) {
    // Visible cells are looked at a frame after a change; what they lack is asked for then.
    timer_.setSingleShot(true);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, &ThumbnailScheduler::refresh);
    // A list scrolled too fast to prepare ahead is prepared once it slows down or stops.
    settle_.setSingleShot(true);
    settle_.setInterval(150);
    connect(&settle_, &QTimer::timeout, this, [this] { prepareAhead(Prepare::now); });
    clock_.start();
}

ThumbnailScheduler::~ThumbnailScheduler() { cancelAll(); }

void ThumbnailScheduler::cancelAll() {
    if (thumbnails_)
        for (auto& [id, load] : loads_) thumbnails_->cancel(load.ticket);
    loads_.clear();
}

void ThumbnailScheduler::setThumbnails(ThumbnailSource* thumbnails) {
    cancelAll();
    missing_.clear();
    thumbnails_ = thumbnails;
    service_ = dynamic_cast<ThumbnailService*>(thumbnails);
    schedule();
}

void ThumbnailScheduler::reset() {
    cancelAll();
    missing_.clear();
    blankSince_.clear();
}

void ThumbnailScheduler::schedule() {
    if (!timer_.isActive()) timer_.start();
}

int ThumbnailScheduler::side() const {
    return ThumbnailProvider::sideFor(layout_.style() == BrowserLayout::list, layout_.tile().width());
}

QRectF ThumbnailScheduler::visibleArea() const {
    return QRectF(0, area_.verticalScrollBar()->value(), layout_.width(), area_.viewport()->height());
}

QColor ThumbnailScheduler::background() const { return area_.palette().color(QPalette::Base); }

QImage ThumbnailScheduler::image(const std::string& id, const CellContent& content, bool* missing) const {
    *missing = false;
    if (!thumbnails_) return {};
    const int side = this->side();
    QImage image = content.isGray && service_ ? service_->cachedGray(content.source, side, background())
                                              : thumbnails_->cached(content.source, side);
    if (!image.isNull()) return image;
    *missing = missing_.contains(id, content.source, content.pictureState);
    // While it loads: the same item at another side. A grey cell shows nothing rather than colour.
    if (service_ && !content.isGray) image = service_->placeholder(content.source, side);
    return image;
}

void ThumbnailScheduler::refresh() {
    CollectionDataSource* source = geometry_.source();
    if (!source || !thumbnails_) return;
    const int side = this->side();
    const QColor background = this->background();
    std::unordered_set<std::string> wanted;
    visibleIds_.clear();
    auto* stats = ThumbnailStats::shared().get();
    bool deferred = false;
    for (const auto& cell : geometry_.cellsIn(visibleArea())) {
        const std::string& id = source->id(cell.row);
        const CellContent& content = source->content(cell.row);
        const bool gray = content.isGray && service_;
        const QImage image = gray ? service_->cachedGray(content.source, side, background)
                                  : thumbnails_->cached(content.source, side);
        const std::size_t hash = hashOf(id);
        visibleIds_.push_back(hash);
        const bool shown = wasShown(hash);
        // A cell that comes into view with its picture at hand counts as served from the cache.
        if (stats && !image.isNull() && !shown && !blankSince_.count(hash)) stats->servedFromCache();
        if (!image.isNull()) {
            // A picture made ahead of the scroll lands in the cache without an answer to this view:
            // a cell drawn before it came is drawn again.
            if (blankSince_.count(hash)) Q_EMIT arrived(id, true);
            continue;
        }
        if (missing_.contains(id, content.source, content.pictureState)) continue;
        // A cell asks once it has stayed on screen from one look to the next, so cells that scroll
        // straight past start no work; it keeps its request as long as it stays.
        if (!shown && !loads_.count(id)) {
            deferred = true;
            continue;
        }
        wanted.insert(id);
        auto it = loads_.find(id);
        if (it != loads_.end() && it->second.side == side && it->second.gray == gray && it->second.source == content.source)
            continue;
        if (it != loads_.end()) thumbnails_->cancel(it->second.ticket);
        const std::uint64_t generation = ++generation_;
        auto answer = [this, id, generation, alive = QPointer<ThumbnailScheduler>(this)](QImage image) {
            if (!alive) return;
            // Only the load still current for this id; a late answer of one given up is dropped.
            auto load = loads_.find(id);
            if (load == loads_.end() || load->second.generation != generation) return;
            answered(id, load->second.source, load->second.state, image);
        };
        loads_[id] = Load{0, side, gray, generation, content.source, content.pictureState};
        loads_[id].ticket = gray ? service_->requestGray(content.source, side, background, answer)
                                 : thumbnails_->request(content.source, side, answer);
    }
    std::sort(visibleIds_.begin(), visibleIds_.end());
    shownIds_.swap(visibleIds_);
    if (deferred) schedule();
    // A cell that left the screen blank waits afresh when it comes back.
    std::erase_if(blankSince_, [&](const auto& entry) { return !wasShown(entry.first); });
    // Give up what scrolled away.
    for (auto it = loads_.begin(); it != loads_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        thumbnails_->cancel(it->second.ticket);
        blankSince_.erase(hashOf(it->first));
        it = loads_.erase(it);
    }
}

std::uint64_t ThumbnailScheduler::Marks::hashOf(const std::string& id, const MediaSource& source, std::uint64_t state) {
    std::uint64_t hash = std::hash<std::string>()(id);
    for (const std::uint64_t part : {std::uint64_t(std::hash<MediaSource>()(source)), state})
        hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash == 0 ? 1 : hash;
}

bool ThumbnailScheduler::Marks::contains(const std::string& id, const MediaSource& source, std::uint64_t state) const {
    if (slots_.empty()) return false;
    const std::uint64_t hash = hashOf(id, source, state);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        if (slots_[at] == hash) return true;
        if (slots_[at] == 0) return false;
    }
}

void ThumbnailScheduler::Marks::insert(const std::string& id, const MediaSource& source, std::uint64_t state) {
    // At most half full, so a look-up ends at an empty slot soon.
    if (2 * (count_ + 1) > slots_.size()) {
        std::vector<std::uint64_t> old(std::max<std::size_t>(slots_.size() * 2, 1024), 0);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const std::uint64_t hash : old)
            if (hash != 0) {
                std::size_t at = hash & mask;
                while (slots_[at] != 0) at = (at + 1) & mask;
                slots_[at] = hash;
            }
    }
    const std::uint64_t hash = hashOf(id, source, state);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask)
        if (slots_[at] == hash) return;
    slots_[at] = hash;
    ++count_;
}

void ThumbnailScheduler::Marks::clear() {
    slots_.clear();
    count_ = 0;
}

bool ThumbnailScheduler::wasShown(std::size_t hash) const {
    return std::binary_search(shownIds_.begin(), shownIds_.end(), hash);
}

void ThumbnailScheduler::answered(const std::string& id, const MediaSource& source, std::uint64_t state, const QImage& image) {
    // The row is marked with the item it asked for and its state: a row that shows another item
    // later (a job whose original left the library shows its copy), or the same one in another
    // state (its file no longer being written), asks again.
    if (image.isNull()) missing_.insert(id, source, state);
    loads_.erase(id);
    Q_EMIT arrived(id, !image.isNull());
}

void ThumbnailScheduler::prepareAhead(Prepare when) {
    const bool force = when == Prepare::now;
    CollectionDataSource* source = geometry_.source();
    if (!source || !service_ || source->count() == 0 || layout_.width() <= 1) return;
    const double top = area_.verticalScrollBar()->value(), h = area_.viewport()->height();
    const double now = clock_.nsecsElapsed() / 1e9, dt = now - preparedAt_;
    if (!force && preparedTop_ >= 0 && std::abs(top - preparedTop_) < h / 3 && dt <= 0.5) return;
    scrollSpeed_ = preparedTop_ >= 0 && dt > 0 && dt < 0.5 ? (top - preparedTop_) / dt * 0.5 + scrollSpeed_ * 0.5 : 0;
    preparedTop_ = top;
    preparedAt_ = now;
    const int side = this->side();
    // A look-ahead the list passes in a quarter of a second cannot be made in time: making it
    // would only take the CPUs the frames need. Work asked for before is given up as well.
    if (!force && std::abs(scrollSpeed_) * 0.25 > 4 * h) {
        if (!tooFast_) service_->prepare({}, side);
        tooFast_ = true;
        settle_.start();
        return;
    }
    if (tooFast_) {
        tooFast_ = false;
        Q_EMIT slowed();
    }
    settle_.stop();
    // The visible area, half a screen behind and a look-ahead in the direction of travel.
    const double ahead = std::min(std::max(std::abs(scrollSpeed_) * 0.6, h), 4 * h);
    const QRectF area(0, scrollSpeed_ < 0 ? top - ahead : top - h / 2, layout_.width(), 1.5 * h + ahead);
    const auto cells = geometry_.cellsIn(area);
    std::vector<MediaSource> sources;
    sources.reserve(cells.size());
    const bool isRow = layout_.style() == BrowserLayout::list;
    const QColor background = this->background();
    const double ratio = area_.devicePixelRatioF();
    // The screen that comes next: its pictures at hand are cut to their cells before it scrolls in.
    const QRectF next(0, scrollSpeed_ < 0 ? top - h : top + h, layout_.width(), h);
    for (const auto& cell : cells) {
        sources.push_back(source->source(cell.row));
        if (!cell.frame.intersects(next) || service_->cached(sources.back(), side).isNull()) continue;
        const CellContent& content = source->content(cell.row);
        const QImage image = content.isGray ? service_->cachedGray(content.source, side, background)
                                            : service_->cached(content.source, side);
        if (!image.isNull())
            cuts_.picture(image, PictureCuts::pictureRect(cell.frame, content, image, isRow).size(), ratio, isRow,
                          source->id(cell.row), PictureCuts::Cut::ahead);
    }
    service_->prepare(sources, side);
}

void ThumbnailScheduler::frameStarts() {
    // Waits belong to the record they started in: a new one starts with none.
    auto* stats = ThumbnailStats::shared().get();
    if (stats != statsSeen_) {
        blankSince_.clear();
        statsSeen_ = stats;
    }
}

void ThumbnailScheduler::cellShown(const std::string& id, bool hasPicture, bool missing) {
    // Which cells show their placeholder, and since when for the statistics.
    const std::size_t hash = hashOf(id);
    if (auto it = blankSince_.find(hash); hasPicture && it != blankSince_.end()) {
        if (auto* stats = ThumbnailStats::shared().get()) stats->waited(double(clock_.elapsed() - it->second));
        blankSince_.erase(it);
    } else if (!hasPicture && !missing && it == blankSince_.end()) {
        blankSince_.emplace(hash, clock_.elapsed());
    }
}

} // namespace shrinkwell
