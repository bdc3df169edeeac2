#include "lists/MediaOrdering.h"

#include "runtime/Text.h"
#include "runtime/TextMatching.h"
#include "runtime/Unicode.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace shrinkwell::MediaOrdering {

namespace {

template <typename T>
int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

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
    case MediaSortKey::name: return localizedStandardCompare(a.name(), b.name());
    case MediaSortKey::date: return threeWay(a.date, b.date);
    case MediaSortKey::duration: return threeWay(a.duration, b.duration);
    case MediaSortKey::resolution: return threeWay(a.pixels, b.pixels);
    case MediaSortKey::frameRate: return threeWay(a.fps, b.fps);
    case MediaSortKey::codec: return threeWay(a.codec, b.codec);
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

std::vector<MediaRowPtr> sorted(std::vector<MediaRowPtr> rows, const MediaSort& sort) {
    if (sort.key != MediaSortKey::name) {
        std::sort(rows.begin(), rows.end(), [&](const MediaRowPtr& a, const MediaRowPtr& b) { return before(*a, *b, sort); });
        return rows;
    }
    // Collation keys once per row instead of a collation per comparison.
    std::vector<std::pair<std::string, MediaRowPtr>> keyed;
    keyed.reserve(rows.size());
    for (auto& row : rows) keyed.emplace_back(localizedStandardSortKey(row->name()), std::move(row));
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        int order = a.first.compare(b.first);
        if (order == 0) order = a.second->name().compare(b.second->name()); // as the collator's own tie-break
        if (order != 0) return sort.ascending ? order < 0 : order > 0;
        return a.second->id < b.second->id;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) rows[i] = std::move(keyed[i].second);
    return rows;
}

Result merged(const std::vector<MediaRowPtr>& previous, std::vector<MediaRowPtr> rows, const MediaSort& sort) {
    if (previous.empty()) return {sorted(std::move(rows), sort), true, 0};
    std::unordered_map<std::string_view, std::size_t> index; // the later of two equal ids wins
    index.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) index[rows[i]->id] = i;

    std::vector<MediaRowPtr> kept;
    kept.reserve(rows.size());
    std::vector<bool> taken(rows.size(), false);
    for (const auto& earlier : previous) {
        auto it = index.find(earlier->id);
        if (it == index.end() || taken[it->second]) continue;
        taken[it->second] = true;
        kept.push_back(rows[it->second]);
    }
    std::vector<MediaRowPtr> added;
    std::unordered_set<std::string_view> takenIds;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (taken[i]) takenIds.insert(rows[i]->id);
    for (auto& row : rows)
        if (!takenIds.count(row->id)) added.push_back(row);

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
