#include "lists/MediaListModel.h"

#include "lists/SavingsEstimator.h"
#include "runtime/Text.h"
#include "runtime/TextMatching.h"

#include <algorithm>
#include <utility>

namespace shrinkwell {

namespace {

// The kept rows that left the longest run still in their old relative order; the others moved.
std::vector<std::string> movedRows(const std::vector<MediaRowPtr>& rows, const RowPositions& previous) {
    std::vector<std::size_t> oldPlace; // of each kept row, in the new order
    std::vector<const MediaRowPtr*> kept;
    for (const auto& row : rows)
        if (auto it = previous.find(row->id); it != previous.end()) {
            oldPlace.push_back(it->second);
            kept.push_back(&row);
        }
    // Longest increasing subsequence of the old places, with links to rebuild it.
    std::vector<std::size_t> tails, link(oldPlace.size(), SIZE_MAX);
    for (std::size_t i = 0; i < oldPlace.size(); ++i) {
        auto at = std::lower_bound(tails.begin(), tails.end(), oldPlace[i],
                                   [&](std::size_t t, std::size_t place) { return oldPlace[t] < place; });
        if (at != tails.begin()) link[i] = *(at - 1);
        if (at == tails.end()) tails.push_back(i);
        else *at = i;
    }
    std::vector<bool> stays(oldPlace.size(), false);
    for (auto i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = link[i]) stays[i] = true;
    std::vector<std::string> moved;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (!stays[i]) moved.push_back((*kept[i])->id);
    return moved;
}

MediaListChange changeBetween(const std::vector<MediaRowPtr>& previous, const RowPositions& previousPositions,
                              const std::vector<MediaRowPtr>& rows, const RowPositions& positions) {
    MediaListChange change;
    if (previous.empty()) {
        change.reset = true;
        return change;
    }
    for (const auto& row : previous)
        if (!positions.count(row->id)) change.removed.push_back(row->id);
    for (const auto& row : rows) {
        auto it = previousPositions.find(row->id);
        if (it == previousPositions.end()) change.inserted.push_back(row->id);
        else if (it->second < previous.size() && !sameRow(previous[it->second], row)) change.updated.push_back(row->id);
    }
    change.moved = movedRows(rows, previousPositions);
    return change;
}

std::shared_ptr<const RowPositions> positionsOf(const std::vector<MediaRowPtr>& rows) {
    auto positions = std::make_shared<RowPositions>();
    positions->reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) (*positions)[rows[i]->id] = i;
    return positions;
}

template <typename T>
bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

} // namespace

MediaListModel::MediaListModel(MainQueue& main, std::optional<std::string> sortDefaultsKey,
                               std::optional<std::string> inheritedSortKey, UserDefaults* defaults)
    : defaults_(defaults), sortDefaultsKey_(std::move(sortDefaultsKey)), anchor_(main, *this),
      worker_(1, "Shrinkwell.list") {
    std::optional<std::string> stored;
    if (defaults_ && sortDefaultsKey_) stored = defaults_->string(*sortDefaultsKey_);
    if (!stored && defaults_ && inheritedSortKey) stored = defaults_->string(*inheritedSortKey);
    if (stored) sort_ = MediaSort::fromStorageValue(*stored).value_or(MediaSort{});
}

MediaListModel::~MediaListModel() {
    anchor_.release();
    worker_.shutdown();
}

// Inputs

void MediaListModel::setItems(std::vector<MediaItem> items) {
    std::vector<MediaItemPtr> shared;
    shared.reserve(items.size());
    for (auto& item : items) shared.push_back(std::make_shared<const MediaItem>(std::move(item)));
    setItems(std::move(shared));
}

void MediaListModel::setItems(std::vector<MediaItemPtr> items) {
    items_ = std::make_shared<Items>(std::move(items));
    itemPositions_.reset();
    ++itemsGeneration_;
    isDirty_ = true;
    schedule();
}

void MediaListModel::setContext(MediaRowContext context) {
    if (context_ && *context_ == context) return;
    if (!context_ || context_->hidesFinished != context.hidesFinished) needsReorder_ = true;
    context_ = std::make_shared<const MediaRowContext>(std::move(context));
    isDirty_ = true;
    schedule();
}

void MediaListModel::setSearch(std::string search) {
    if (search == search_) return;
    search_ = std::move(search);
    needsReorder_ = true;
    isDirty_ = true;
    schedule();
    stateChanged();
}

void MediaListModel::setSort(MediaSort sort) {
    if (sort == sort_) return;
    sort_ = sort;
    if (defaults_ && sortDefaultsKey_) defaults_->setString(*sortDefaultsKey_, sort_.storageValue());
    needsReorder_ = true;
    isDirty_ = true;
    schedule();
    stateChanged();
}

void MediaListModel::handle(const MediaListEvent& event) {
    if (event.kind == MediaListEvent::Kind::values) return updateItems(event.items);
    needsResort_ = true;
    isDirty_ = true;
    schedule();
}

void MediaListModel::contextSourcesChanged(std::function<MediaRowContext()> make) {
    makeContext_ = std::move(make);
    if (throttleOpen_) {
        throttlePending_ = true;
        return;
    }
    fireContextSources();
}

void MediaListModel::fireContextSources() {
    setContext(makeContext_());
    throttleOpen_ = true;
    anchor_.laterAfter(contextThrottle, [](MediaListModel& list) {
        list.throttleOpen_ = false;
        if (std::exchange(list.throttlePending_, false)) list.fireContextSources();
    });
}

// The refresh loop: one prepare at a time; inputs that arrive meanwhile only set flags, and the
// loop takes another snapshot once the present one is applied.

void MediaListModel::schedule() {
    if (isRunning_) return;
    isRunning_ = true;
    anchor_.later([](MediaListModel& list) { list.drain(); });
}

void MediaListModel::drain() {
    while (isDirty_ && !context_) isDirty_ = false;
    if (!isDirty_) {
        isRunning_ = false;
        for (auto& done : std::exchange(waiters_, {})) done();
        return;
    }
    isDirty_ = false;
    auto mode = needsReorder_ ? OrderMode::reorder : needsResort_ ? OrderMode::resortIfNeeded : OrderMode::keepOrder;
    needsReorder_ = needsResort_ = false;
    std::shared_ptr<const Items> items = items_;
    auto previous = std::make_shared<const std::vector<MediaRowPtr>>(values_.rows_);
    auto work = [weak = anchor_.weak(), items, search = search_, context = context_, sort = sort_, previous,
                 positions = values_.positions_, mode, generation = itemsGeneration_](std::stop_token) {
        auto prepared = std::make_shared<Prepared>(prepare(*items, search, *context, sort, *previous, *positions, mode));
        weak.later([prepared, generation](MediaListModel& list) {
            if (!list.itemPositions_ && list.itemsGeneration_ == generation) list.itemPositions_ = prepared->itemPositions;
            list.apply(std::move(*prepared));
            list.drain();
        });
    };
    worker_.submit(std::move(work));
}

MediaOrdering::Result MediaListModel::build(const std::vector<MediaItemPtr>& items, const std::string& search,
                                            const MediaRowContext& context, const MediaSort& sort,
                                            const std::vector<MediaRowPtr>* previous) {
    auto text = trimmedWhitespace(search);
    CaseInsensitiveMatcher matcher(text);
    MediaRowBuilder builder(context);
    std::vector<MediaRowPtr> rows;
    rows.reserve(items.size());
    int hidden = 0;
    for (const auto& item : items) {
        if (!text.empty() && !matcher.matches(item->filename)) continue;
        auto row = builder.row(item);
        if (context.hidesFinished && row->isFinished()) {
            ++hidden;
            continue;
        }
        rows.push_back(std::move(row));
    }
    auto result = previous ? MediaOrdering::merged(*previous, std::move(rows), sort)
                           : MediaOrdering::Result{MediaOrdering::sorted(std::move(rows), sort), true, 0};
    result.hiddenCount = hidden;
    return result;
}

MediaListModel::Prepared MediaListModel::prepare(const std::vector<MediaItemPtr>& items, const std::string& search,
                                                 const MediaRowContext& context, const MediaSort& sort,
                                                 const std::vector<MediaRowPtr>& previous,
                                                 const RowPositions& previousPositions, OrderMode mode) {
    Prepared p;
    p.result = build(items, search, context, sort, mode == OrderMode::reorder ? nullptr : &previous);
    auto& rows = p.result.rows;
    if (mode == OrderMode::resortIfNeeded && !p.result.isRebuilt) {
        auto outOfOrder = std::adjacent_find(rows.begin(), rows.end(), [&](const MediaRowPtr& a, const MediaRowPtr& b) {
            return MediaOrdering::before(*b, *a, sort);
        });
        if (outOfOrder != rows.end()) {
            rows = MediaOrdering::sorted(std::move(rows), sort);
            p.result.isRebuilt = true;
        }
    }

    SavingsEstimator estimator(context);
    for (const auto& row : rows) {
        SavingsEstimator::include(p.photoSummary, *row, +1);
        p.savingsScale.include(estimator.entry(*row), +1);
        p.totalBytes += row->size;
        p.estimatedTotalBytes += row->expectedBytes();
        if (row->estimatedBytes >= 1 && !row->isMeasured()) p.hasRoughEstimates = true;
    }

    auto itemPositions = std::make_shared<RowPositions>();
    itemPositions->reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) (*itemPositions)[items[i]->id()] = i;
    p.itemPositions = std::move(itemPositions);

    bool sameOrder = !p.result.isRebuilt && rows.size() == previous.size() &&
                     std::equal(rows.begin(), rows.end(), previous.begin(),
                                [](const MediaRowPtr& a, const MediaRowPtr& b) { return a->id == b->id; });
    if (sameOrder) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!sameRow(rows[i], previous[i])) p.change.updated.push_back(rows[i]->id);
        p.isUnchanged = p.change.updated.empty();
        return p;
    }
    p.positions = positionsOf(rows);
    p.change = changeBetween(previous, previousPositions, rows, *p.positions);
    return p;
}

void MediaListModel::apply(Prepared p) {
    bool state = assign(isLoaded_, true);
    state |= assign(hiddenCount_, p.result.hiddenCount);
    state |= assign(savingsScale_, p.savingsScale);
    if (p.isUnchanged) {
        if (state) stateChanged();
        return;
    }
    state |= assign(totalBytes_, p.totalBytes);
    state |= assign(estimatedTotalBytes_, p.estimatedTotalBytes);
    state |= assign(photoSummary_, p.photoSummary);
    state |= assign(hasRoughEstimates_, p.hasRoughEstimates);
    values_.willChange();
    if (!p.positions) {
        values_.rows_ = std::move(p.result.rows);
    } else {
        values_.rows_ = p.result.rows;
        values_.positions_ = std::move(p.positions);
        rows_ = std::move(p.result.rows);
        if (p.result.isRebuilt) {
            ++layoutVersion_;
            state = true;
        }
    }
    if (state) stateChanged();
    rowsChanged(p.change);
}

// In-place updates

const RowPositions& MediaListModel::itemIndex() {
    if (!itemPositions_) {
        auto index = std::make_shared<RowPositions>();
        index->reserve(items_->size());
        for (std::size_t i = 0; i < items_->size(); ++i) (*index)[(*items_)[i]->id()] = i;
        itemPositions_ = std::move(index);
    }
    return *itemPositions_;
}

void MediaListModel::updateItems(const std::vector<MediaItem>& changed) {
    if (changed.empty()) return;
    const auto& index = itemIndex();
    // A refresh that is preparing holds the present list: change a copy (of pointers only).
    if (items_.use_count() > 1) items_ = std::make_shared<Items>(*items_);
    std::vector<MediaItemPtr> shared;
    shared.reserve(changed.size());
    for (const auto& item : changed) {
        shared.push_back(std::make_shared<const MediaItem>(item));
        if (auto it = index.find(item.id()); it != index.end()) (*items_)[it->second] = shared.back();
    }
    if (isRunning_) {
        isDirty_ = true;
        return;
    }
    if (isDirty_ || !context_) {
        isDirty_ = true;
        schedule();
        return;
    }

    SavingsEstimator estimator(*context_);
    MediaRowBuilder builder(*context_);
    auto summary = photoSummary_;
    auto scale = savingsScale_;
    std::int64_t sizeDelta = 0, expectedDelta = 0;
    MediaListChange change;
    for (const auto& item : shared) {
        auto at = values_.positions_->find(item->id());
        if (at == values_.positions_->end()) continue;
        auto row = builder.row(item);
        const auto& old = values_.rows_[at->second];
        sizeDelta += row->size - old->size;
        expectedDelta += row->expectedBytes() - old->expectedBytes();
        SavingsEstimator::include(summary, *old, -1);
        SavingsEstimator::include(summary, *row, +1);
        scale.include(estimator.entry(*old), -1);
        scale.include(estimator.entry(*row), +1);
        if (change.updated.empty()) values_.willChange();
        change.updated.push_back(row->id);
        values_.rows_[at->second] = std::move(row);
    }
    if (change.updated.empty()) return;
    bool state = false;
    if (sizeDelta != 0) state |= assign(totalBytes_, totalBytes_ + sizeDelta);
    if (expectedDelta != 0) state |= assign(estimatedTotalBytes_, estimatedTotalBytes_ + expectedDelta);
    state |= assign(photoSummary_, summary);
    state |= assign(savingsScale_, scale);
    if (state) stateChanged();
    rowsChanged(change);
}

std::vector<MediaItem> MediaListModel::items(const std::set<std::string>& ids) const {
    std::vector<std::size_t> indices;
    for (const auto& id : ids)
        if (auto it = values_.positions_->find(id); it != values_.positions_->end() && it->second < values_.rows_.size())
            indices.push_back(it->second);
    std::sort(indices.begin(), indices.end());
    std::vector<MediaItem> result;
    for (auto i : indices) result.push_back(values_.rows_[i]->item);
    return result;
}

void MediaListModel::whenIdle(std::function<void()> done) {
    if (!isRunning_) return done();
    waiters_.push_back(std::move(done));
}

} // namespace shrinkwell
