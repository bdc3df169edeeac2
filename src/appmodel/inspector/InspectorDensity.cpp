/*
 * Sorts an inspector column into a density level by its width and height, and gives the row
 * spacing for that level.
 */
#include "appmodel/inspector/InspectorDensity.h"

namespace shrinkwell {

InspectorDensity InspectorDensity::forColumn(double width, double height) {
    Level level = Level::regular;
    // One short dimension is enough for compact, but spacious needs both: 400 by 700 is compact,
    // 400 by 800 regular and 400 by 920 spacious.
    if (width < 300 || height < 720)
        level = Level::compact;
    else if (width >= 380 && height >= 920)
        level = Level::spacious;
    return {level, width};
}

int InspectorDensity::rowSpacing() const {
    switch (level) {
    case Level::compact:
        return 4;
    case Level::regular:
        return 5;
    case Level::spacious:
        return 7;
    }
    return 5;
}

} // namespace shrinkwell
