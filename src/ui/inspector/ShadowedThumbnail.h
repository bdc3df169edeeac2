#pragma once
// A small picture of an item with a soft shadow, for the overlapping strips of a selection.
#include "model/media/MediaSource.h"

#include <QColor>

namespace shrinkwell {

class ThumbnailSource;
class ThumbnailView;

struct ThumbnailLook {
    int width = 64;
    int height = 40;
    double radius = 5;
    QColor shadow = QColor(0, 0, 0, 38);
    double blur = 4;
    double drop = 0; // downwards offset of the shadow
};

ThumbnailView* shadowedThumbnail(ThumbnailSource* thumbnails, const MediaSource& source, const ThumbnailLook& look);

} // namespace shrinkwell
