#pragma once
// The zoom state of one preview stage: the whole picture (fit), the picture at actual size with pan
// and zoom, or the four-version loupe; the magnification; the decoded full-resolution pictures and
// video frames the zoomed views draw; and the arithmetic between picture pixels, normalised picture
// points (0 to 1, origin top-left) and stage points (origin top-left, y down). Main thread only;
// decodes and frame grabs run one at a time on a queue shared by every preview.
#include "platform/image/Bitmap.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>

namespace shrinkwell {

struct ZoomPoint {
    double x = 0, y = 0;
    bool operator==(const ZoomPoint&) const = default;
};

struct ZoomSize {
    double width = 0, height = 0;
    bool isPositive() const { return width > 0 && height > 0; }
    bool isZero() const { return width == 0 && height == 0; }
    bool operator==(const ZoomSize&) const = default;
};

struct ZoomRect {
    double x = 0, y = 0, width = 0, height = 0;
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool contains(ZoomPoint p) const { return !isEmpty() && p.x >= x && p.x <= maxX() && p.y >= y && p.y <= maxY(); }
    bool operator==(const ZoomRect&) const = default;
};

// The stage's geometry: the picture in pixels, the stage in points, screen pixels per point.
struct ZoomViewport {
    ZoomSize reference;
    ZoomSize container;
    double displayScale = 2;

    bool isComplete() const { return reference.isPositive() && container.isPositive() && displayScale > 0; }
    // The scale at which the whole picture just fits the stage; 0 while incomplete.
    double fitScale() const;
    // Where the picture goes at scale `scale` around the normalised centre: centred when smaller
    // than the stage, else clamped so that no empty margin can be panned into view.
    ZoomRect imageRect(double scale, ZoomPoint center) const;
    // The normalised picture point under the middle of the stage for a drawn rectangle.
    ZoomPoint centerOf(const ZoomRect& rect) const;
    // The clamped centre that keeps `picture` under the stage point `at`, and how far past the
    // clamp the fingers pushed it.
    std::pair<ZoomPoint, ZoomSize> holding(ZoomPoint picture, ZoomPoint at, double scale) const;
    // The centre after the picture followed a move of `delta` stage points, clamped.
    ZoomPoint center(ZoomPoint panning, ZoomSize delta, double scale) const;
    bool operator==(const ZoomViewport&) const = default;
};

// One version shown in the loupe.
struct LoupeSlot {
    using Picture = std::shared_ptr<const Bitmap>;
    std::string id;
    std::string title;
    std::optional<std::string> detail;
    std::optional<int> number; // its key cap
    Picture image;             // compared by identity
    std::optional<std::string> status;
    bool isWorking = false;
    bool isChosen = false;
    bool operator==(const LoupeSlot&) const = default;
};

namespace LoupeGeometry {
// The part of the picture, in unit coordinates, that a tile of `viewPixels` shows around `center`;
// always inside the picture.
ZoomRect region(ZoomPoint center, ZoomSize viewPixels, ZoomSize reference);
// The normalised picture point under a stage point with the picture fitted and centred; none over
// the bars beside it.
std::optional<ZoomPoint> normalizedPoint(ZoomPoint point, ZoomSize imageSize, ZoomSize container);
// The picture fitted and centred in the stage; empty without a size.
ZoomRect fitted(ZoomSize imageSize, ZoomSize container);
} // namespace LoupeGeometry

class PreviewZoomModel {
public:
    enum class Mode { fit, actualSize, loupe };
    using Picture = std::shared_ptr<const Bitmap>;

    struct Services {
        // Run on the shared zoom queue: the picture at full resolution, upright; a video's frame at
        // a time in seconds. None when the file cannot be read.
        std::function<std::optional<Bitmap>(const std::filesystem::path&, std::stop_token)> fullImage;
        std::function<std::optional<Bitmap>(const std::filesystem::path&, double seconds, std::stop_token)> frame;
        // The image layer's decoder and the media layer's exact frame grab.
        static Services standard();
    };

    static constexpr double steps[] = {1, 2, 4, 8};

    PreviewZoomModel(MainQueue& main, Services services);
    ~PreviewZoomModel();
    PreviewZoomModel(const PreviewZoomModel&) = delete;
    PreviewZoomModel& operator=(const PreviewZoomModel&) = delete;

    Mode mode() const { return mode_; }
    ZoomPoint center() const { return center_; }
    bool isPinned() const { return isPinned_; }
    double scale() const { return scale_; }
    ZoomSize pinchShift() const { return pinchShift_; }
    bool isSettling() const { return isSettling_; }
    std::optional<int> soloIndex() const { return soloIndex_; }
    const std::map<std::string, Picture>& images() const { return images_; }
    Picture image(const std::string& key) const;
    std::optional<double> videoTime() const { return videoTime_; }
    const std::set<std::string>& requested() const { return requested_; }
    const std::optional<std::string>& owner() const { return owner_; }

    ZoomViewport viewport() const { return viewport_; }
    // The stage keeps these current; they are not published.
    void setReference(ZoomSize reference) { viewport_.reference = reference; }
    void setContainer(ZoomSize container) { viewport_.container = container; }
    void setDisplayScale(double scale) { viewport_.displayScale = scale; }

    void setCenter(ZoomPoint center);
    void setPinned(bool pinned);
    void setSoloIndex(std::optional<int> index);

    void toggle(Mode mode);
    void setScale(double scale, std::optional<ZoomPoint> anchor = std::nullopt);
    void zoomIn();
    void zoomOut();
    // One magnify event: `amount` 0.1 is ten percent larger, at a stage point.
    void pinch(double amount, ZoomPoint at);
    // Whether a picture pushed past its edge by the pinch slides back (a gesture's end) or jumps.
    enum class Settle : bool { no, yes };
    void endPinch(Settle settle);
    void pan(ZoomSize delta);
    // Binds the state to an item key; another key resets everything but the stage geometry.
    void follow(const std::string& key);
    void setVideoTime(double seconds);
    // Empties the decoded pictures and the record of what was asked for.
    void forgetImages();

    void decode(const std::filesystem::path& file, const std::string& key);
    void frame(const std::filesystem::path& file, double seconds, const std::string& key);

    ZoomRect displayedRect() const;
    std::string magnificationTitle() const;
    bool isActualSize() const;
    bool canZoomIn() const;
    bool canZoomOut() const;

    Signal<> changed;

private:
    double highestScale() const;
    void dropPinchShift(bool animated);
    // Whether a picture that could not be made is asked for again on the next request.
    enum class OnFailure : bool { giveUp, retry };
    void request(const std::string& key, OnFailure onFailure,
                 std::function<std::optional<Bitmap>(std::stop_token)> work);

    MainQueue& main_;
    Services services_;
    Mode mode_ = Mode::fit;
    ZoomPoint center_{0.5, 0.5};
    bool isPinned_ = false;
    double scale_ = 1;
    ZoomSize pinchShift_;
    bool isSettling_ = false;
    std::optional<int> soloIndex_;
    std::map<std::string, Picture> images_;
    std::optional<double> videoTime_;
    ZoomViewport viewport_;
    std::optional<std::string> owner_;
    std::set<std::string> requested_;
    double pinchSteps_ = 0;
    std::optional<ZoomPoint> heldPicture_;
    std::uint64_t ownerGeneration_ = 0; // results of an earlier owner or spot are dropped
    MainQueueAnchor<PreviewZoomModel> anchor_{main_, *this};
};

} // namespace shrinkwell
