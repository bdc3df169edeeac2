#pragma once
// How tightly the inspector column lays out its sections, from the column's size. Only the video
// inspector measures its column; everything else uses the default.
namespace shrinkwell {

struct InspectorDensity {
    enum class Level { compact, regular, spacious };

    Level level = Level::regular;
    double width = 340; // points

    // Compact below 300 wide or 720 high; spacious from 380 wide and 920 high; regular between.
    static InspectorDensity forColumn(double width, double height);

    // Space between the rows of a section's content and of an info grid.
    int rowSpacing() const;
    // Label-and-value pairs per grid row: two from a width of 360.
    int gridColumns() const { return width >= 360 ? 2 : 1; }

    bool operator==(const InspectorDensity&) const = default;
};

} // namespace shrinkwell
