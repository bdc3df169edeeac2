/*
 * Keeps a searchable, sortable list of media rows up to date without doing the heavy work on the
 * main thread. Inputs replace or edit the item list, set flags and start a loop, which hands a
 * snapshot to a worker, applies the result and goes round again while anything is dirty. The
 * worker filters, totals and orders the rows and describes the difference from the previous order.
 * Snapshots are shared pointers, so the main side copies a list that a refresh still holds before
 * changing it. Changed values of listed items skip the worker when the loop is idle and are
 * patched in place.
 */
#include "lists/MediaListModel.h"

#include "lists/SavingsEstimator.h"
#include "runtime/Text.h"
#include "runtime/TextMatching.h"

#include <algorithm>
#include <utility>

namespace shrinkwell {

namespace {

// The kept rows that left the longest run still in their old relative order moved; `oldPlace`
// holds each kept row's place before, in the new order.
std::vector<std::string> movedRows(const std::vector<const MediaRowPtr*>& kept, const std::vector<std::size_t>& oldPlace) {
    // Longest increasing subsequence of the old places, with links to rebuild it.
    std::vector<std::size_t> tails, link(oldPlace.size(), SIZE_MAX);
    // tails[k] is the index of the row with the smallest old place that ends a rising run of k + 1
    // rows. Old places 2, 0, 1, 3 leave the run 0, 1, 3 in place, so just the row that was at 2
    // counts as moved.
    for (std::size_t i = 0; i < oldPlace.size(); ++i) {
        // The old places that tails points to rise from front to back, which is what lets a binary
        // search find the run this row extends.
        auto at = std::lower_bound(tails.begin(), tails.end(), oldPlace[i],
                                   [&](std::size_t t, std::size_t place) { return oldPlace[t] < place; });
        // The row before this one in its run is the present end of the run one shorter. It must be
        // noted now, since later rows may replace that entry in tails.
        if (at != tails.begin()) link[i] = *(at - 1);
        if (at == tails.end()) tails.push_back(i);
        else *at = i;
    }
    std::vector<bool> stays(oldPlace.size(), false);
    // Walks the longest run backwards from its last row. SIZE_MAX marks the run's first row, and
    // also stands for no rows at all.
    for (auto i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = link[i]) stays[i] = true;
    std::vector<std::string> moved;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (!stays[i]) moved.push_back((*kept[i])->id);
    return moved;
}

// Going from A, B, C to C, A, D gives B removed, D inserted, and old places 2 and 0 for the kept C
// and A. A alone forms the run that stays, so C is reported as moved.
MediaListChange changeBetween(const std::vector<MediaRowPtr>& previous, const RowPositions& previousPositions,
                              const std::vector<MediaRowPtr>& rows, const RowPositions& positions) {
    MediaListChange change;
    // With nothing listed before, a reset says it all; the ids of the new rows are not listed one
    // by one.
    if (previous.empty()) {
        change.reset = true;
        return change;
    }
    for (const auto& row : previous)
        if (!positions.find(*row)) change.removed.push_back(row->id);
    std::vector<std::size_t> oldPlace; // of each kept row, in the new order
    std::vector<const MediaRowPtr*> kept;
    oldPlace.reserve(rows.size());
    kept.reserve(rows.size());
    for (const auto& row : rows) {
        auto place = previousPositions.find(*row);
        if (!place) {
            change.inserted.push_back(row->id);
            continue;
        }
        oldPlace.push_back(*place);
        kept.push_back(&row);
        // A kept row can be both updated and moved, as its value is compared here apart from its
        // place.
        if (*place < previous.size() && !sameRow(previous[*place], row)) change.updated.push_back(row->id);
    }
    change.moved = movedRows(kept, oldPlace);
    return change;
}

// If two items share an id, the later place wins, so a lookup finds the last of them.
std::shared_ptr<const MediaListModel::ItemPositions> itemPositionsOf(const std::vector<MediaItemPtr>& items) {
    auto positions = std::make_shared<MediaListModel::ItemPositions>();
    positions->reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) (*positions)[items[i]->id()] = i;
    return positions;
}

// Returns whether the field really changed, so callers can gather several results and signal once.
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
    // The inherited key is read only when nothing is stored under the list's own key. A stored
    // value that cannot be parsed gives the default sort and does not fall back to the inherited
    // one.
    std::optional<std::string> stored;
    if (defaults_ && sortDefaultsKey_) stored = defaults_->string(*sortDefaultsKey_);
    if (!stored && defaults_ && inheritedSortKey) stored = defaults_->string(*inheritedSortKey);
    if (stored) sort_ = MediaSort::fromStorageValue(*stored).value_or(MediaSort{});
}

// The anchor is released before the worker is shut down, because a job that is still running ends
// by posting its result through the anchor's weak handle.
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

// Puts in a new list and leaves the old one as it was, since a running refresh may still be
// reading it. The raised generation keeps that refresh from handing back an index of the old
// places.
void MediaListModel::setItems(std::vector<MediaItemPtr> items) {
    items_ = std::make_shared<Items>(std::move(items));
    itemPositions_.reset();
    ++itemsGeneration_;
    isDirty_ = true;
    schedule();
}

// Just the two filter flags force a full reorder. Other differences give rows new values and let
// the refresh start from the present order.
void MediaListModel::setContext(MediaRowContext context) {
    if (context_ && *context_ == context) return;
    if (!context_ || context_->hidesFinished != context.hidesFinished ||
        context_->showsCompressibleOnly != context.showsCompressibleOnly)
        needsReorder_ = true;
    // Replaced as a whole, never edited: the worker may hold the old context, and the next refresh
    // compares the new one with the context its stored rows were built from.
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
    // Told at once, before the refresh has run, so the new search text shows while the rows still
    // follow the old one.
    stateChanged();
}

void MediaListModel::setSort(MediaSort sort) {
    if (sort == sort_) return;
    sort_ = sort;
    // Written under the list's own key alone, so a choice made here leaves the inherited setting
    // untouched.
    if (defaults_ && sortDefaultsKey_) defaults_->setString(*sortDefaultsKey_, sort_.storageValue());
    needsReorder_ = true;
    isDirty_ = true;
    schedule();
    stateChanged();
}

void MediaListModel::handle(const MediaListEvent& event) {
    switch (event.kind) {
    case MediaListEvent::Kind::values: return updateItems(event.items);
    case MediaListEvent::Kind::inserted: return insertItems(event.items);
    case MediaListEvent::Kind::removed: return removeItems(event.items);
    case MediaListEvent::Kind::resort: break;
    }
    // Asks for a check of the order, not for a sort: prepare sorts again only if it finds a pair
    // out of order.
    needsResort_ = true;
    isDirty_ = true;
    schedule();
}

// The first change goes through at once and opens a time window. Changes inside the window only
// replace the maker and set a flag, so five quick calls build two contexts: one at the start and
// one, from the newest maker, at the end.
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
        // The flag is cleared before firing again. That call opens a new window, so a steady
        // stream of changes keeps to the same pace.
        if (std::exchange(list.throttlePending_, false)) list.fireContextSources();
    });
}

// The refresh loop: one prepare at a time; inputs that arrive meanwhile only set flags, and the
// loop takes another snapshot once the present one is applied.

void MediaListModel::schedule() {
    // A running loop looks at isDirty_ again before it stops, so setting the flag is enough and a
    // second loop must not start.
    if (isRunning_) return;
    isRunning_ = true;
    anchor_.later([](MediaListModel& list) { list.drain(); });
}

void MediaListModel::drain() {
    while (isDirty_ && !context_) isDirty_ = false;
    // Without a context no rows can be built, so the dirty flag has been dropped above. The first
    // setContext sets it again, and the reorder flags are kept until then.
    if (!isDirty_) {
        isRunning_ = false;
        // The waiters are taken out and isRunning_ is already false before they are called, so a
        // waiter may change an input or wait again without disturbing this loop.
        for (auto& done : std::exchange(waiters_, {})) done();
        return;
    }
    // Cleared as the snapshot is taken. An input that arrives while the worker runs sets its flags
    // anew, and they count for the next round.
    isDirty_ = false;
    // A full reorder covers a resort, so it wins when both were asked for.
    auto mode = needsReorder_ ? OrderMode::reorder : needsResort_ ? OrderMode::resortIfNeeded : OrderMode::keepOrder;
    needsReorder_ = needsResort_ = false;
    // These copies raise the use counts that the editing methods check, which is how they know to
    // copy the item list before changing it.
    std::shared_ptr<const Items> items = items_;
    std::shared_ptr<const std::vector<MediaRowPtr>> previous = values_.rows_;
    auto work = [weak = anchor_.weak(), items, search = search_, context = context_, sort = sort_, previous,
                 positions = values_.positions_, mode, generation = itemsGeneration_, built = built_,
                 wantsItemPositions = !itemPositions_, spare = std::move(spare_)](std::stop_token) mutable {
        auto prepared = std::make_shared<Prepared>(prepare(*items, search, context, sort, *previous, *positions, mode,
                                                           std::move(built), wantsItemPositions, std::move(spare)));
        // The rows whose values change in place are a vector of their own beside the published
        // order; made here, so publishing copies nothing on the main thread.
        if (!prepared->isUnchanged)
            prepared->valueRows = std::make_shared<std::vector<MediaRowPtr>>(
                prepared->positions ? prepared->result.rows : std::move(prepared->result.rows));
        // Let go before the list hears back: once no refresh holds them it changes them in place.
        items.reset();
        previous.reset();
        weak.later([prepared, generation](MediaListModel& list) mutable {
            // Items inserted, removed or replaced since the snapshot raise the generation. The
            // index would then name wrong places and is left behind.
            if (!list.itemPositions_ && list.itemsGeneration_ == generation) list.itemPositions_ = prepared->itemPositions;
            // A refresh of 100,000 rows would otherwise take and return megabytes each time.
            auto old = std::exchange(list.built_, prepared->built);
            // The former buffers serve the next refresh only if nobody else holds them, because
            // prepare overwrites them.
            if (old.use_count() == 1) list.spare_ = std::const_pointer_cast<Built>(std::move(old));
            // Read before apply records the new generation, so that becameCurrent is called on the
            // change to current and not after each refresh.
            const bool wasCurrent = list.isCurrent();
            list.apply(*prepared, generation);
            // What the list did not take over (an index of items that changed meanwhile) goes with it.
            list.discard(std::move(prepared));
            if (!wasCurrent && list.isCurrent()) list.becameCurrent();
            // isRunning_ has stayed true up to here; this call either starts the next round or
            // ends the loop.
            list.drain();
        });
    };
    worker_.submit(std::move(work));
}

// Runs on the worker and works from its arguments alone, never from the list's fields, which the
// main thread may be changing.
MediaListModel::Prepared MediaListModel::prepare(const std::vector<MediaItemPtr>& items, const std::string& search,
                                                 std::shared_ptr<const MediaRowContext> contextPointer,
                                                 const MediaSort& sort, const std::vector<MediaRowPtr>& previous,
                                                 const RowPositions& previousPositions, OrderMode mode,
                                                 std::shared_ptr<const Built> built, bool wantsItemPositions,
                                                 std::shared_ptr<Built> spare) {
    const MediaRowContext& context = *contextPointer;
    Prepared p;
    auto text = trimmedWhitespace(search);
    CaseInsensitiveMatcher matcher(text);
    MediaRowBuilder builder(context);
    SavingsEstimator estimator(context);
    MediaRowContextChange change;
    // Stored rows are of use only if the context they were built from is known, as the difference
    // between the two contexts decides which of them still hold.
    if (built && built->context) change = context.changesSince(*built->context);
    else built = nullptr;

    auto next = spare ? std::move(spare) : std::make_shared<Built>();
    next->context = std::move(contextPointer);
    // Rows and entries keep the places of the items, with null where no row was built. The next
    // refresh relies on this when it looks up an earlier row by place.
    next->rows.assign(items.size(), nullptr); // keeps the spare's capacity
    next->entries.assign(items.size(), {});
    std::vector<MediaRowPtr> listed;
    listed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MediaItemPtr& item = items[i];
        // An earlier row is reused if the same place still holds the very same item object and the
        // context change does not touch it. Comparing pointers is enough, since a changed item
        // arrives as a new object.
        const MediaRowPtr* earlier = built && i < built->rows.size() && built->rows[i] &&
                                             built->rows[i]->shared == item && !change.touches(*built->rows[i])
                                         ? &built->rows[i]
                                         : nullptr;
        if (!text.empty() && !matcher.matches(item->filename)) {
            // Kept for when the search changes again.
            if (earlier) {
                next->rows[i] = *earlier;
                next->entries[i] = built->entries[i];
            }
            continue;
        }
        // Building rows and their entries is the work worth saving: after one item changes in a
        // long list, the others are taken over here.
        if (earlier) {
            next->rows[i] = *earlier;
            next->entries[i] = built->entries[i];
        } else {
            next->rows[i] = builder.row(item);
            next->entries[i] = estimator.entry(*next->rows[i]);
        }
        const MediaRowPtr& row = next->rows[i];
        // Needs the finished row, so it comes after building. Rows hidden here are counted but
        // stay out of the totals, while rows the search left out are not counted as hidden.
        if ((context.hidesFinished && row->isFinished()) ||
            (context.showsCompressibleOnly && row->item.photo && row->item.source.isPhotos() &&
             row->status.leavesNoSaving())) {
            ++p.result.hiddenCount;
            continue;
        }
        SavingsEstimator::include(p.photoSummary, *row, +1);
        p.savingsScale.include(next->entries[i], +1);
        p.totalBytes += row->size;
        p.estimatedTotalBytes += row->expectedBytes();
        // One listed row with an estimate that is not measured is enough to mark the totals as
        // rough.
        if (row->estimatedBytes >= 1 && !row->isMeasured()) p.hasRoughEstimates = true;
        listed.push_back(row);
    }
    p.built = std::move(next);

    // The next assignment replaces the whole result, so the count is saved and put back.
    const int hidden = p.result.hiddenCount;
    p.result = mode == OrderMode::reorder ? MediaOrdering::Result{MediaOrdering::sorted(std::move(listed), sort), true, 0}
                                          : MediaOrdering::merged(previous, std::move(listed), sort);
    p.result.hiddenCount = hidden;
    auto& sortedRows = p.result.rows;
    // One pass over neighbours is cheaper than a sort. In a rising order, 3, 5, 4 fails at the
    // pair 5, 4 and is sorted, while 3, 4, 5 is left alone and not marked as rebuilt.
    if (mode == OrderMode::resortIfNeeded && !p.result.isRebuilt) {
        auto outOfOrder = std::adjacent_find(sortedRows.begin(), sortedRows.end(),
                                             [&](const MediaRowPtr& a, const MediaRowPtr& b) {
                                                 return MediaOrdering::before(*b, *a, sort);
                                             });
        if (outOfOrder != sortedRows.end()) {
            sortedRows = MediaOrdering::sorted(std::move(sortedRows), sort);
            p.result.isRebuilt = true;
        }
    }
    if (wantsItemPositions) p.itemPositions = itemPositionsOf(items);

    const auto& rows = p.result.rows;
    bool sameOrder = !p.result.isRebuilt && rows.size() == previous.size() &&
                     std::equal(rows.begin(), rows.end(), previous.begin(),
                                [](const MediaRowPtr& a, const MediaRowPtr& b) { return a->id == b->id; });
    // Positions stay null here, which tells apply to keep its present order and index and to take
    // just the new values.
    if (sameOrder) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!sameRow(rows[i], previous[i])) p.change.updated.push_back(rows[i]->id);
        // With no value changed either, no copy of the rows is made for publishing and apply stops
        // early.
        p.isUnchanged = p.change.updated.empty();
        return p;
    }
    p.positions = std::make_shared<const RowPositions>(rows);
    p.change = changeBetween(previous, previousPositions, rows, *p.positions);
    return p;
}

// Sets the fields first and signals last, so listeners see the new rows and totals together.
void MediaListModel::apply(Prepared& p, int itemsGeneration) {
    appliedItemsGeneration_ = itemsGeneration; // told by becameCurrent alone
    bool state = assign(isLoaded_, true);
    state |= assign(hiddenCount_, p.result.hiddenCount);
    state |= assign(savingsScale_, p.savingsScale);
    // The hidden count can change while the listed rows do not, for example when a new item is
    // filtered out at once, so it is assigned before this exit.
    if (p.isUnchanged) {
        if (state) stateChanged();
        return;
    }
    state |= assign(totalBytes_, p.totalBytes);
    state |= assign(estimatedTotalBytes_, p.estimatedTotalBytes);
    state |= assign(photoSummary_, p.photoSummary);
    state |= assign(hasRoughEstimates_, p.hasRoughEstimates);
    values_.willChange();
    // The replaced rows are freed on the worker: letting go of every row of a long list is work in
    // proportion to the list.
    discard(std::exchange(values_.rows_, std::move(p.valueRows)));
    // Set only when the order or the set of rows changed. Otherwise rows_ keeps its older row
    // objects, and the fresh values are found in values_.
    if (p.positions) {
        discard(std::exchange(values_.positions_, std::move(p.positions)));
        discard(std::exchange(rows_, std::move(p.result.rows)));
        // Rows merged into the present order do not raise the version; a rebuilt order does.
        if (p.result.isRebuilt) {
            ++layoutVersion_;
            state = true;
        }
    }
    if (state) stateChanged();
    rowsChanged(p.change);
}

// In-place updates

const MediaListModel::ItemPositions& MediaListModel::itemIndex() {
    // Built on the main thread only if no refresh has delivered an index since the places last
    // changed.
    if (!itemPositions_) itemPositions_ = itemPositionsOf(*items_);
    return *itemPositions_;
}

void MediaListModel::insertItems(const std::vector<MediaItem>& added) {
    if (added.empty()) return;
    // A refresh that is preparing holds the present list: change a copy (of pointers only).
    if (items_.use_count() > 1) items_ = std::make_shared<Items>(*items_);
    // Appended, so every other item keeps its place and the next refresh reuses its row.
    auto positions = itemPositions_.use_count() == 1 ? std::const_pointer_cast<ItemPositions>(itemPositions_) : nullptr;
    for (const auto& item : added) {
        // The size before the append is the new item's place: in a list of 5 the first added item
        // gets 5.
        if (positions) (*positions)[item.id()] = items_->size();
        items_->push_back(std::make_shared<const MediaItem>(item));
    }
    // An index that someone else holds, or that was never built, is not extended; the next refresh
    // makes a new one.
    if (!positions) itemPositions_.reset();
    ++itemsGeneration_;
    isDirty_ = true;
    schedule();
}

void MediaListModel::removeItems(const std::vector<MediaItem>& gone) {
    if (gone.empty()) return;
    std::set<std::string> keys;
    for (const auto& item : gone) keys.insert(item.id());
    std::vector<bool> leaves(items_->size());
    bool any = false;
    // Assigns the mark and gathers it in one step. If none of the ids is in the list, the method
    // ends without a refresh.
    for (std::size_t i = 0; i < items_->size(); ++i) any |= leaves[i] = keys.contains((*items_)[i]->id());
    if (!any) return;
    if (items_.use_count() > 1) items_ = std::make_shared<Items>(*items_);
    // The rows of the last refresh move up with their items, so the next refresh takes them over.
    if (built_ && built_->rows.size() == leaves.size()) {
        // Made anew because a running refresh may be reading the old one. The sizes match only if
        // the stored rows still line up with the items; after an insert that no refresh has seen,
        // they are left as they are.
        auto moved = std::make_shared<Built>();
        moved->context = built_->context;
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            if (leaves[i]) continue;
            moved->rows.push_back(built_->rows[i]);
            moved->entries.push_back(built_->entries[i]);
        }
        built_ = std::move(moved);
    }
    std::size_t kept = 0;
    // Closes the gaps in order: if the second of four items leaves, the third and fourth move to
    // places 1 and 2 and the list shrinks to 3.
    for (std::size_t i = 0; i < leaves.size(); ++i)
        if (!leaves[i]) (*items_)[kept++] = std::move((*items_)[i]);
    items_->resize(kept);
    itemPositions_.reset(); // places behind a removed item moved; the next refresh finds them again
    ++itemsGeneration_;
    isDirty_ = true;
    schedule();
}

// Ids and places stay the same, so the generation is not raised and the index remains valid, also
// for the copy made below. Ids that are not in the list change nothing.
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
    // The running refresh may have taken its snapshot before this change and would bring back the
    // old values, so another round must follow.
    if (isRunning_) {
        isDirty_ = true;
        return;
    }
    if (isDirty_ || !context_) {
        isDirty_ = true;
        schedule();
        return;
    }

    // Nothing is pending from here on, so the shown rows match the present context and can be
    // patched. This path neither sorts nor filters: a row keeps its place until a refresh.
    SavingsEstimator estimator(*context_);
    MediaRowBuilder builder(*context_);
    auto summary = photoSummary_;
    auto scale = savingsScale_;
    std::int64_t sizeDelta = 0, expectedDelta = 0;
    MediaListChange change;
    for (const auto& item : shared) {
        // An item left out by the search or a filter has no place here. Its new value already lies
        // in items_ for the next refresh.
        auto at = values_.positions_->find(item->id());
        if (!at || *at >= values_.rows_->size()) continue;
        auto row = builder.row(item);
        // Refers to the slot that is overwritten at the end of this step, so the old values must
        // be used before that.
        const auto& old = (*values_.rows_)[*at];
        // Totals move by the difference: a file going from 100 to 80 bytes adds -20, with no need
        // to sum the whole list again.
        sizeDelta += row->size - old->size;
        expectedDelta += row->expectedBytes() - old->expectedBytes();
        SavingsEstimator::include(summary, *old, -1);
        SavingsEstimator::include(summary, *row, +1);
        scale.include(estimator.entry(*old), -1);
        scale.include(estimator.entry(*row), +1);
        // Called once, before the first row is replaced, and not at all if none of the items is
        // listed.
        if (change.updated.empty()) values_.willChange();
        change.updated.push_back(row->id);
        (*values_.rows_)[*at] = std::move(row);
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

// Reads values_, so values patched in place are included. Ids that are not listed are skipped.
std::vector<MediaItem> MediaListModel::items(const std::set<std::string>& ids) const {
    std::vector<std::size_t> indices;
    for (const auto& id : ids)
        if (auto at = values_.positions_->find(id); at && *at < values_.rows_->size()) indices.push_back(*at);
    // The set runs in id order, and sorting the places restores list order: ids at places 7 and 2
    // come back as 2, then 7.
    std::sort(indices.begin(), indices.end());
    std::vector<MediaItem> result;
    for (auto i : indices) result.push_back((*values_.rows_)[i]->item);
    return result;
}

// Calls back at once when idle. Otherwise it waits until the loop finds nothing dirty, which
// includes inputs that arrive after this call.
void MediaListModel::whenIdle(std::function<void()> done) {
    if (!isRunning_) return done();
    waiters_.push_back(std::move(done));
}

} // namespace shrinkwell
