#include "lists/MediaOrdering.h"

#include "lists/RowIdIndex.h"

#include "model/media/Format.h"

#include "runtime/Text.h"
#include "runtime/TextMatching.h"
#include "runtime/Unicode.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace shrinkwell::MediaOrdering {

namespace {

template <typename T>
int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The codec or format as its column shows it ("H.264", "VP10"), in the order of names: the stored
// tags ("h264", "vp10") order otherwise.
std::string shownCodec(const MediaRow& row) { return row.codec.empty() ? std::string() : Format::codec(row.codec); }

} // namespace

std::vector<MediaItem> filter(const std::vector<MediaItem>& items, std::string_view search) {
    auto text = trimmedWhitespace(search);
    if (text.empty()) return items;
    CaseInsensitiveMatcher matcher(text);
    std::vector<MediaItem> kept;
    for (const auto& item : items)
        if (matcher.matches(item.filename)) kept.push_back(item);
    return kept;
}

int compare(const MediaRow& a, const MediaRow& b, MediaSortKey key) {
    switch (key) {
    case MediaSortKey::name: {
        // The kept collation keys order as the collator does; equal keys fall back to bytes so
        // distinct names never tie.
        int order = a.nameKey().compare(b.nameKey());
        if (order == 0) order = a.name().compare(b.name());
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    case MediaSortKey::date: return threeWay(a.date, b.date);
    case MediaSortKey::duration: return threeWay(a.duration, b.duration);
    case MediaSortKey::resolution: return threeWay(a.pixels, b.pixels);
    case MediaSortKey::frameRate: return threeWay(a.fps, b.fps);
    case MediaSortKey::codec: return localizedStandardCompare(shownCodec(a), shownCodec(b));
    case MediaSortKey::size: return threeWay(a.size, b.size);
    case MediaSortKey::estimated: return threeWay(a.estimatedBytes, b.estimatedBytes);
    case MediaSortKey::savings: return threeWay(a.savings, b.savings);
    case MediaSortKey::status: return threeWay(a.statusOrder, b.statusOrder);
    }
    return 0;
}

bool before(const MediaRow& a, const MediaRow& b, const MediaSort& sort) {
    int order = compare(a, b, sort.key);
    if (order != 0) return sort.ascending ? order < 0 : order > 0;
    return a.id < b.id;
}

namespace {

// Sorts by one key taken out of every row once, side by side with the row's place, so the sort
// compares values in one block rather than reaching into each row; ties go by id ascending.
template <typename Key>
std::vector<MediaRowPtr> sortedBy(std::vector<MediaRowPtr> rows, bool ascending, Key key) {
    using Value = decltype(key(*rows.front()));
    std::vector<std::pair<Value, std::uint32_t>> keyed;
    keyed.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) keyed.emplace_back(key(*rows[i]), static_cast<std::uint32_t>(i));
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        if (a.first < b.first) return ascending;
        if (b.first < a.first) return !ascending;
        return rows[a.second]->id < rows[b.second]->id;
    });
    std::vector<MediaRowPtr> result;
    result.reserve(rows.size());
    for (const auto& [value, i] : keyed) result.push_back(std::move(rows[i]));
    return result;
}

} // namespace

std::vector<MediaRowPtr> sorted(std::vector<MediaRowPtr> rows, const MediaSort& sort) {
    if (rows.empty()) return rows;
    const bool up = sort.ascending;
    switch (sort.key) {
    case MediaSortKey::name:
        // The collation key, then the bytes of the name, as compare() orders them.
        return sortedBy(std::move(rows), up, [](const MediaRow& r) {
            return std::pair<std::string_view, std::string_view>(r.nameKey(), r.name());
        });
    case MediaSortKey::date: return sortedBy(std::move(rows), up, [](const MediaRow& r) { return r.date; });
    case MediaSortKey::duration: return sortedBy(std::move(rows), up, [](const MediaRow& r) { return r.duration; });
    case MediaSortKey::resolution: return sortedBy(std::move(rows), up, [](const MediaRow& r) { return r.pixels; });
    case MediaSortKey::frameRate: return sortedBy(std::move(rows), up, [](const MediaRow& r) { return r.fps; });
    case MediaSortKey::codec:
        // As compare() orders them: the collation key, then the bytes of the text.
        return sortedBy(std::move(rows), up, [](const MediaRow& r) {
            std::string shown = shownCodec(r);
            return std::pair(localizedStandardSortKey(shown), std::move(shown));
        });
    case MediaSortKey::size: return sortedBy(std::move(rows), up, [](const MediaRow& r) { return r.size; });
    case MediaSortKey::estimated: return sortedBy(std::move(rows), up, [](const MediaRow& r) { return r.estimatedBytes; });
    case MediaSortKey::savings: return sortedBy(std::move(rows), up, [](const MediaRow& r) { return r.savings; });
    case MediaSortKey::status: return sortedBy(std::move(rows), up, [](const MediaRow& r) { return r.statusOrder; });
    }
    return rows;
}

Result merged(const std::vector<MediaRowPtr>& previous, std::vector<MediaRowPtr> rows, const MediaSort& sort) {
    if (previous.empty()) return {sorted(std::move(rows), sort), true, 0};
    const RowIdIndex index(rows); // the later of two equal ids wins

    std::vector<MediaRowPtr> kept;
    kept.reserve(rows.size());
    std::vector<bool> taken(rows.size(), false);
    for (const auto& earlier : previous) {
        auto i = index.find(*earlier);
        if (!i || taken[*i]) continue;
        taken[*i] = true;
        kept.push_back(rows[*i]);
    }
    std::vector<MediaRowPtr> added;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!taken[i] && !taken[*index.find(*rows[i])]) added.push_back(rows[i]);

    if (added.empty()) return {std::move(kept), false, 0};
    if (added.size() > mostInsertedRows) return {sorted(std::move(rows), sort), true, 0};
    for (auto& row : sorted(std::move(added), sort)) {
        auto at = std::partition_point(kept.begin(), kept.end(),
                                       [&](const MediaRowPtr& k) { return before(*k, *row, sort); });
        kept.insert(at, std::move(row));
    }
    return {std::move(kept), false, 0};
}

} // namespace shrinkwell::MediaOrdering
