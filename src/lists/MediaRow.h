#pragma once
// One row of a media list: the item, its estimate and status, and the values its list sorts by.
// Built once and never changed; lists share rows between threads as pointers to const.
#include "model/jobs/CompressionEstimate.h"
#include "model/media/MediaItem.h"
#include "model/media/StatusLabelKind.h"
#include "runtime/Dates.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace shrinkwell {

using MediaItemPtr = std::shared_ptr<const MediaItem>;

struct MediaRow {
    MediaItemPtr shared;     // the item, shared with the list's items rather than copied
    const MediaItem& item;   // *shared
    std::optional<CompressionEstimate> estimate; // measured
    std::optional<std::int64_t> rough;           // output bytes guessed without encoding
    StatusLabelKind status;
    TimePoint date;          // the item's creation date, or distantPast
    Seconds duration{};
    std::int64_t pixels = 0; // width × height
    double fps = 0;          // 0 when unknown
    std::string codec;       // "" when unknown
    std::int64_t size = 0;
    std::int64_t estimatedBytes = 0; // measured, else rough, else 0
    double savings = 0;              // share of the size a copy saves; 0 without size or estimate
    int statusOrder = 0;
    std::string id; // the item key
    std::size_t idHash = 0; // std::hash of the id, made once for the lists' indexes

    // `id` is the item's key when the caller has it already; empty: worked out here.
    MediaRow(MediaItemPtr item, std::optional<CompressionEstimate> estimate, std::optional<std::int64_t> rough,
             StatusLabelKind status, std::string id = {});

    const std::string& name() const { return item.filename; }
    // The collation key of the name, made on first use and kept for the row's life: sorting by
    // name then compares bytes, and a row that outlives a refresh never makes it again.
    const std::string& nameKey() const;
    bool isMeasured() const { return estimate.has_value(); }
    // Done, or made earlier: nothing left to do for it.
    bool isFinished() const;
    // The bytes the row is expected to take after compression: the estimate capped at the size,
    // else the size itself.
    std::int64_t expectedBytes() const;
    // Whether the row shows the same thing: item, name, risks, estimates and status.
    bool sameValues(const MediaRow& other) const;

    MediaRow(const MediaRow&) = delete;
    MediaRow& operator=(const MediaRow&) = delete;

    static int statusOrderOf(const StatusLabelKind& status);

private:
    // 0 none, 1 being made, 2 made. Not a once_flag: the first call of each costs a system call
    // (a futex wake), one per row on a list's first sort by name.
    mutable std::atomic<int> nameKeyState_{0};
    mutable std::string nameKey_;
};

using MediaRowPtr = std::shared_ptr<const MediaRow>;

// Equal when the same row, or when both show the same values.
bool sameRow(const MediaRowPtr& a, const MediaRowPtr& b);

} // namespace shrinkwell
