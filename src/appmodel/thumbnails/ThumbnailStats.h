#pragma once
// How thumbnails arrived while the scroll benchmark runs: tile samples of the visible area, cells
// served from the memory cache, and how long blank cells waited. Exists only during a benchmark;
// the cells report nothing otherwise. Main thread only.
#include <memory>
#include <vector>

namespace shrinkwell {

class ThumbnailStats {
public:
    struct Fill {
        double blankTileShare = 0;
        double framesWithBlank = 0; // share of the samples
        int tilesFromCache = 0;
        int tilesWaited = 0;
        double fillP50 = 0; // milliseconds
        double fillP95 = 0;
        double fillMax = 0;
    };

    // The benchmark's record; null at all other times.
    static std::shared_ptr<ThumbnailStats>& shared();

    // One sample: `counted` tiles at least half visible, `blank` of them without a picture.
    void frame(int counted, int blank);
    void servedFromCache() { ++fromCache_; }
    void waited(double milliseconds) { waits_.push_back(milliseconds); }
    Fill fill() const;

    // The value at index min(n - 1, floor(share × n)) of sorted values, 0 for none.
    static double percentile(const std::vector<double>& sorted, double share);

private:
    int frames_ = 0;
    int framesWithBlank_ = 0;
    double blankShare_ = 0;
    int fromCache_ = 0;
    std::vector<double> waits_;
};

} // namespace shrinkwell
