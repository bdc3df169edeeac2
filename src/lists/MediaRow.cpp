/*
 * Turns an item, its estimates and its status into one list row, deriving the sort values once so
 * that later comparisons read plain fields. The constructor fills everything but the collation key
 * of the name, which is made at its first request. That key is the one part written after
 * construction, so an atomic state lets threads that share the row ask for it at the same time.
 * Rows are compared by their inputs, not by the derived values.
 */
#include "lists/MediaRow.h"

#include "runtime/Unicode.h"

#include <functional>
#include <string_view>

namespace shrinkwell {

MediaRow::MediaRow(MediaItemPtr item_, std::optional<CompressionEstimate> estimate_, std::optional<std::int64_t> rough_,
                   StatusLabelKind status_, std::string id_)
    : shared(std::move(item_)), item(*shared), estimate(std::move(estimate_)), rough(rough_), status(status_),
      id(std::move(id_)) {
    date = item.creationDate.value_or(distantPast);
    duration = item.duration;
    pixels = item.probe && item.probe->width >= 1 ? std::int64_t(item.probe->width) * item.probe->height
                                                  : item.width * item.height;
    fps = item.probe && item.probe->frameRate > 0 ? item.probe->frameRate : 0;
    codec = item.codec().value_or("");
    size = item.originalBytes();
    estimatedBytes = estimate ? estimate->estimatedBytes : rough.value_or(0);
    // Negative when the estimate exceeds the size: 1000 bytes estimated at 250 give 0.75, at 1500
    // they give -0.5.
    savings = size < 1 || estimatedBytes < 1 ? 0 : 1 - double(estimatedBytes) / double(size);
    statusOrder = statusOrderOf(status);
    if (id.empty()) id = item.id();
    idHash = std::hash<std::string_view>()(id);
}

int MediaRow::statusOrderOf(const StatusLabelKind& status) {
    using Case = StatusLabelKind::Case;
    switch (status.value) {
    case Case::none: return 0;
    case Case::processedEarlier: return 1;
    case Case::estimating: return 2;
    case Case::queued: return 3;
    case Case::encoding: return 4;
    case Case::done: return 5;
    case Case::cancelled: return 6;
    case Case::skipped: return 7;
    case Case::failed: return 8;
    }
    return 0;
}

const std::string& MediaRow::nameKey() const {
    enum : int { none, making, made };
    for (;;) {
        int state = nameKeyState_.load(std::memory_order_acquire);
        if (state == made) return nameKey_;
        if (state == making) {
            nameKeyState_.wait(making, std::memory_order_acquire);
            continue;
        }
        // The thread that swaps none for making builds the key; one that loses the swap, or fails
        // spuriously, reads the state again.
        if (!nameKeyState_.compare_exchange_weak(state, making, std::memory_order_acquire)) continue;
        try {
            nameKey_ = localizedStandardSortKey(name());
        } catch (...) {
            // Back to none, so that a waiting thread wakes and tries itself instead of waiting for
            // good.
            nameKeyState_.store(none, std::memory_order_release);
            nameKeyState_.notify_all();
            throw;
        }
        // Stored after the key is written: a thread that reads made with acquire sees the finished
        // string.
        nameKeyState_.store(made, std::memory_order_release);
        nameKeyState_.notify_all(); // a system call only when another thread waits
        return nameKey_;
    }
}

bool MediaRow::isFinished() const {
    return status.value == StatusLabelKind::Case::done || status.value == StatusLabelKind::Case::processedEarlier;
}

std::int64_t MediaRow::expectedBytes() const { return estimatedBytes >= 1 ? std::min(estimatedBytes, size) : size; }

bool MediaRow::sameValues(const MediaRow& other) const {
    return item == other.item && item.filename == other.item.filename && item.risks == other.item.risks &&
           estimate == other.estimate && rough == other.rough && status == other.status;
}

bool sameRow(const MediaRowPtr& a, const MediaRowPtr& b) { return a == b || (a && b && a->sameValues(*b)); }

} // namespace shrinkwell
