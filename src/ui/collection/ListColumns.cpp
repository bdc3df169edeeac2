#include "ui/collection/ListColumns.h"

#include <algorithm>
#include <numeric>

namespace shrinkwell {

namespace {

constexpr double gap = 14;
constexpr double trailingMargin = 12;
constexpr double nameExtra = 54; // the thumbnail and its margins, before the name text
constexpr double roomWanted = 180;

} // namespace

void ListColumns::update(double width, bool isPhotos) {
    using K = MediaSortKey;
    std::vector<Column> columns;
    auto add = [&](K key, const char* title, double w, bool trailing) { columns.push_back({key, title, 0, w, trailing}); };
    add(K::date, "Date", 96, false);
    if (!isPhotos) add(K::duration, "Duration", 62, true);
    add(K::resolution, isPhotos ? "Dimensions" : "Resolution", 96, false);
    if (!isPhotos) add(K::frameRate, "FPS", 44, true);
    add(K::codec, isPhotos ? "Format" : "Codec", 58, false);
    add(K::size, "Size", 80, true);
    add(K::estimated, "Estimated", 92, true);
    add(K::savings, "Savings", 92, true);
    add(K::status, "Status", 108, false);

    const double room = width - (nameLeft + nameExtra) - trailingMargin;
    auto needed = [&] {
        return std::accumulate(columns.begin(), columns.end(), 0.0, [](double sum, const Column& c) { return sum + c.width + gap; });
    };
    // A step that finds no such column (FPS in a photo list) still counts.
    const K dropOrder[] = {K::frameRate, K::resolution, K::date, K::codec, K::duration, K::status};
    for (K key : dropOrder) {
        if (room - needed() >= roomWanted) break;
        columns.erase(std::remove_if(columns.begin(), columns.end(), [&](const Column& c) { return c.key == key; }),
                      columns.end());
    }
    nameWidth_ = std::max(room - needed(), nameMinimum);
    double x = nameWidth_ + nameLeft + nameExtra + gap;
    for (Column& column : columns) {
        column.x = x;
        x += column.width + gap;
    }
    visible_ = std::move(columns);
}

const ListColumns::Column* ListColumns::column(MediaSortKey key) const {
    for (const Column& c : visible_)
        if (c.key == key) return &c;
    return nullptr;
}

} // namespace shrinkwell
