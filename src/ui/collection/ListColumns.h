#pragma once
// Which value columns of the list fit the width, where they lie, and how wide the name column is.
// The columns give way in a fixed order as the list narrows (frame rate, resolution, date, codec,
// duration, status); size, estimate and savings always stay. Below that the name gives way down to
// its least width, and then the rows grow wider than the list, which scrolls sideways. A larger font
// shows the columns the usual one shows at the same width, each wider, and scrolls sideways sooner.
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

    // `scale` widens the value columns with a font larger than the 13-unit body they are drawn
    // for; `nameLeast` is the least width of the name's text (never below `nameMinimum`);
    // `statusLeast` the width the Status column's widest text takes in the font drawn.
    void update(double width, bool isPhotos, double scale = 1, double nameLeast = nameMinimum, double statusLeast = 0);

    const std::vector<Column>& visible() const { return visible_; }
    double nameWidth() const { return nameWidth_; }
    const Column* column(MediaSortKey key) const;
    // The width the rows take: the list's, or more when the columns need more.
    double contentWidth() const { return contentWidth_; }

private:
    std::vector<Column> visible_;
    double nameWidth_ = 240;
    double contentWidth_ = 0;
};

} // namespace shrinkwell
