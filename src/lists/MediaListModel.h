#pragma once
// The model behind one browser list: items and a row context become sorted, searchable rows with
// totals and a savings scale. Rows are prepared on a worker thread, one refresh at a time, and
// published on the main thread with what changed, so a view updates single rows instead of
// resetting.
#include "lists/MediaOrdering.h"
#include "lists/MediaRowContext.h"
#include "lists/MediaRowValues.h"
#include "lists/MediaSort.h"
#include "model/media/MediaItem.h"
#include "model/photos/PhotoEstimateRatio.h"
#include "model/photos/SavingsScale.h"
#include "platform/defaults/UserDefaults.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace shrinkwell {

// What the application model tells the photo list between item lists.
struct MediaListEvent {
    enum class Kind { values, resort, inserted, removed };
    Kind kind = Kind::values;
    // `values`: items whose values changed; `inserted`: items that join the list; `removed`: items
    // that leave it (only their keys count)
    std::vector<MediaItem> items;
};

// A remembered scroll place of the collection surface; the list only keeps it.
struct BrowserPlace {
    std::string anchor; // a row id
    double offset = 0;
    bool operator==(const BrowserPlace&) const = default;
};

// What one publication changed, by row id.
struct MediaListChange {
    std::vector<std::string> removed;  // listed before, not now
    std::vector<std::string> inserted; // listed now, not before
    std::vector<std::string> moved;    // listed before and now, in another place among the kept rows
    std::vector<std::string> updated;  // listed before and now, with other values
    bool reset = false; // nothing was listed before: every row is new, and none is named
    bool empty() const {
        return !reset && removed.empty() && inserted.empty() && moved.empty() && updated.empty();
    }
};

class MediaListModel {
public:
    enum class OrderMode { keepOrder, resortIfNeeded, reorder };

    // Where each item stands in the list's items, by item key.
    using ItemPositions = std::unordered_map<std::string, std::size_t>;

    // The rows of one refresh by item, with the context they were built from: the next refresh
    // takes over every row whose item is the same object and whose inputs did not change, so a
    // refresh allocates only for the rows that changed.
    struct Built {
        std::shared_ptr<const MediaRowContext> context;
        std::vector<MediaRowPtr> rows;            // by the item's place; null where none was made
        std::vector<SavingsScale::Entry> entries; // each row's share of the savings scale
    };

    // The result of one refresh, built off the main thread.
    struct Prepared {
        MediaOrdering::Result result;
        bool isUnchanged = false; // the previous rows, in the same order, with equal values
        std::int64_t totalBytes = 0;
        std::int64_t estimatedTotalBytes = 0;
        PhotoEstimator::Summary photoSummary;
        bool hasRoughEstimates = false;
        SavingsScale savingsScale;
        std::shared_ptr<const RowPositions> positions; // null when the order and the set are unchanged
        std::shared_ptr<const ItemPositions> itemPositions; // only when asked for
        std::shared_ptr<const Built> built;
        MediaListChange change;
        // The rows again, for the list's values; made by the refresh's worker, not by prepare.
        std::shared_ptr<std::vector<MediaRowPtr>> valueRows;
    };

    static constexpr std::chrono::milliseconds contextThrottle{250};

    // The sort comes from `sortDefaultsKey`, else from `inheritedSortKey` when the list's own key
    // holds nothing, else date descending. Without a key the sort lives in memory only.
    MediaListModel(MainQueue& main, std::optional<std::string> sortDefaultsKey = std::nullopt,
                   std::optional<std::string> inheritedSortKey = std::nullopt, UserDefaults* defaults = nullptr);
    ~MediaListModel();
    MediaListModel(const MediaListModel&) = delete;
    MediaListModel& operator=(const MediaListModel&) = delete;

    // Published state, main thread only.
    const std::vector<MediaRowPtr>& rows() const { return rows_; }
    const MediaRowValues& values() const { return values_; }
    int layoutVersion() const { return layoutVersion_; }
    const MediaSort& sort() const { return sort_; }
    bool isLoaded() const { return isLoaded_; }
    // The rows show the items last given, not earlier ones still being replaced.
    bool isCurrent() const { return isLoaded_ && appliedItemsGeneration_ == itemsGeneration_; }
    std::int64_t totalBytes() const { return totalBytes_; }
    std::int64_t estimatedTotalBytes() const { return estimatedTotalBytes_; }
    const PhotoEstimator::Summary& photoSummary() const { return photoSummary_; }
    bool hasRoughEstimates() const { return hasRoughEstimates_; }
    const SavingsScale& savingsScale() const { return savingsScale_; }
    int hiddenCount() const { return hiddenCount_; }
    const std::string& search() const { return search_; }
    std::map<std::string, BrowserPlace>& savedPlaces() { return savedPlaces_; }

    // Rows or their values changed; sent after the change, with what changed.
    Signal<const MediaListChange&> rowsChanged;
    // Any other published field changed.
    Signal<> stateChanged;
    // isCurrent turned true; sent after the rows and the state were published.
    Signal<> becameCurrent;

    void setItems(std::vector<MediaItem> items);
    // The same, for callers that already share their items.
    void setItems(std::vector<MediaItemPtr> items);
    // Items whose values changed: replaced in place where the list shows them.
    void updateItems(const std::vector<MediaItem>& items);
    // Items that join or leave the list; the rows of the others are kept as they are.
    void insertItems(const std::vector<MediaItem>& items);
    void removeItems(const std::vector<MediaItem>& items);
    void setContext(MediaRowContext context);
    void setSearch(std::string search);
    void setSort(MediaSort sort);
    void handle(const MediaListEvent& event);
    // One of the context's sources changed: `make` is asked for a fresh context at most once per
    // 250 ms (the first change at once, the latest of a burst when the interval ends).
    void contextSourcesChanged(std::function<MediaRowContext()> make);

    // The items of those rows, in list order; ids not listed are skipped.
    std::vector<MediaItem> items(const std::set<std::string>& ids) const;
    // Runs `done` once the refresh loop is idle (at once when it is).
    void whenIdle(std::function<void()> done);

    // One refresh. `built` is what the previous refresh made (none: every row is made anew);
    // `spare`, one made earlier that nothing holds any more, lends its buffers to this one.
    static Prepared prepare(const std::vector<MediaItemPtr>& items, const std::string& search,
                            std::shared_ptr<const MediaRowContext> context, const MediaSort& sort,
                            const std::vector<MediaRowPtr>& previous, const RowPositions& previousPositions,
                            OrderMode mode, std::shared_ptr<const Built> built = nullptr,
                            bool wantsItemPositions = false, std::shared_ptr<Built> spare = nullptr);

private:
    // Shared with the rows; a change replaces one pointer.
    using Items = std::vector<MediaItemPtr>;

    void schedule();
    void drain();
    // `itemsGeneration`: the items the refresh was built from.
    void apply(Prepared& prepared, int itemsGeneration);
    // Frees `old` on the worker.
    template <typename T>
    void discard(T old) {
        worker_.submit([old = std::move(old)](std::stop_token) {});
    }
    const ItemPositions& itemIndex();
    void fireContextSources();

    std::vector<MediaRowPtr> rows_;
    MediaRowValues values_;
    int layoutVersion_ = 0;
    std::map<std::string, BrowserPlace> savedPlaces_;
    MediaSort sort_;
    bool isLoaded_ = false;
    std::int64_t totalBytes_ = 0;
    std::int64_t estimatedTotalBytes_ = 0;
    PhotoEstimator::Summary photoSummary_;
    bool hasRoughEstimates_ = false;
    SavingsScale savingsScale_;
    int hiddenCount_ = 0;
    std::shared_ptr<Items> items_ = std::make_shared<Items>();
    std::shared_ptr<const ItemPositions> itemPositions_;
    std::shared_ptr<const Built> built_;
    std::shared_ptr<Built> spare_; // the refresh before built_'s, kept for its buffers
    int itemsGeneration_ = 0;
    int appliedItemsGeneration_ = -1;
    std::string search_;
    std::shared_ptr<const MediaRowContext> context_;
    bool needsReorder_ = true;
    bool needsResort_ = false;
    bool isRunning_ = false;
    bool isDirty_ = false;
    std::vector<std::function<void()>> waiters_;
    UserDefaults* defaults_;
    std::optional<std::string> sortDefaultsKey_;
    std::function<MediaRowContext()> makeContext_;
    bool throttleOpen_ = false;
    bool throttlePending_ = false;
    MainQueueAnchor<MediaListModel> anchor_;
    TaskPool worker_; // last: destroyed first
};

} // namespace shrinkwell
