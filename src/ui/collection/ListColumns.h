#pragma once
// Which value columns of the list fit the width, where they lie, and how wide the name column is.
// Columns give way in a fixed order as the list narrows; size, estimate and savings always stay.
#include "lists/MediaSort.h"

#include <QString>

#include <vector>

namespace shrinkwell {

class ListColumns {
public:
    struct Column {
        MediaSortKey key;
        QString title;
        double x = 0;
        double width = 0;
        bool trailing = false; // right-aligned text
    };

    static constexpr double nameLeft = 12;
    static constexpr double nameMinimum = 120;

    void update(double width, bool isPhotos);

    const std::vector<Column>& visible() const { return visible_; }
    double nameWidth() const { return nameWidth_; }
    const Column* column(MediaSortKey key) const;

private:
    std::vector<Column> visible_;
    double nameWidth_ = 240;
};

} // namespace shrinkwell
