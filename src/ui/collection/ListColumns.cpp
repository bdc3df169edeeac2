#include "ui/collection/ListColumns.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace shrinkwell {

namespace {

constexpr double gap = 14;
constexpr double trailingMargin = 12;
constexpr double nameExtra = 54; // the thumbnail and its margins, before the name text
constexpr double roomWanted = 180;

} // namespace

void ListColumns::update(double width, bool isPhotos, double scale, double nameLeast, double statusLeast) {
    using K = MediaSortKey;
    std::vector<Column> columns;
    enum class Align : bool { leading, trailing };
    // Widths at the 13-unit body first: which columns show is decided at those.
    auto add = [&](K key, const char* title, double w, Align align) {
        columns.push_back({key, title, 0, w, align == Align::trailing});
    };
    add(K::date, "Date", 96, Align::leading);
    if (!isPhotos) add(K::duration, "Duration", 62, Align::trailing);
    add(K::resolution, isPhotos ? "Dimensions" : "Resolution", 96, Align::leading);
    if (!isPhotos) add(K::frameRate, "FPS", 44, Align::trailing);
    add(K::codec, isPhotos ? "Format" : "Codec", 58, Align::leading);
    add(K::size, "Size", 80, Align::trailing);
    add(K::estimated, "Estimated", 92, Align::trailing);
    add(K::savings, "Savings", 92, Align::trailing);
    add(K::status, "Status", 124, Align::leading); // "Cannot be read" after its glyph
    const double larger = std::max(scale, 1.0);
    // The font's own glyphs decide whether the text fits, not its size in whole pixels.
    columns.back().width = std::max(columns.back().width, std::ceil(statusLeast) / larger);

    const double room = width - (nameLeft + nameExtra) - trailingMargin;
    auto needed = [&] {
        return std::accumulate(columns.begin(), columns.end(), 0.0, [](double sum, const Column& c) { return sum + c.width + gap; });
    };
    // A step that finds no such column (FPS in a photo list) still counts. Size, Estimated and Savings
    // always stay. A larger font shows the columns the usual one shows at this width: its wider
    // columns make the rows wider than the list, which scrolls sideways, rather than hiding figures.
    const K dropOrder[] = {K::frameRate, K::resolution, K::date, K::codec, K::duration, K::status};
    for (K key : dropOrder) {
        if (room - needed() >= roomWanted) break;
        columns.erase(std::remove_if(columns.begin(), columns.end(), [&](const Column& c) { return c.key == key; }),
                      columns.end());
    }
    for (Column& column : columns)
        column.width = column.key == K::status ? std::max(std::round(124 * larger), std::ceil(statusLeast))
                                               : std::round(column.width * larger);
    // Below the columns' room the name gives way down to its least width, and then the rows grow
    // wider than the list.
    const double least = std::max(nameLeast, nameMinimum);
    nameWidth_ = std::max(room - needed(), least);
    double x = nameWidth_ + nameLeft + nameExtra + gap;
    for (Column& column : columns) {
        column.x = x;
        x += column.width + gap;
    }
    contentWidth_ = std::max(width, x - gap + trailingMargin);
    visible_ = std::move(columns);
}

const ListColumns::Column* ListColumns::column(MediaSortKey key) const {
    for (const Column& c : visible_)
        if (c.key == key) return &c;
    return nullptr;
}

} // namespace shrinkwell
