/*
 * Works out where a picture lies on its stage and moves it as the user zooms, pinches and pans.
 * ZoomViewport and LoupeGeometry hold the pure arithmetic. The model keeps a mode, a scale and a
 * normalised centre, and passes nearly each new centre through imageRect and centerOf so that it
 * stays clamped. Decodes and frame grabs run on the shared queue and come back to the main thread,
 * where they are stored by key and announced through changed. follow must bind an item before its
 * pictures are requested, since it empties them and makes results still under way stale.
 */
#include "appmodel/preview/PreviewZoomModel.h"

#include "platform/image/ImagePreview.h"
#include "platform/media/FrameGrab.h"
#include "runtime/Numbers.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

namespace {

// One full-resolution decode at a time across every preview: each may need hundreds of megabytes.
TaskPool& zoomQueue() {
    static TaskPool queue(1, "Pressbloom.preview-zoom");
    return queue;
}

// Slack for rounding, so that a scale a hair off a step counts as being on it: from 1.9995, zoomIn
// goes to 4 and not to 2.
constexpr double stepTolerance = 0.001;

} // namespace

// Scale counts screen pixels per picture pixel, so the stage is first turned from points into
// pixels. A 4000 × 3000 picture on a 1000 × 500 stage at display scale 2 gives min(2000/4000,
// 1000/3000), about 0.33.
double ZoomViewport::fitScale() const {
    if (!isComplete()) return 0;
    return std::min(container.width * displayScale / reference.width, container.height * displayScale / reference.height);
}

ZoomRect ZoomViewport::imageRect(double scale, ZoomPoint c) const {
    const double w = scale * reference.width / displayScale;
    const double h = scale * reference.height / displayScale;
    // Gives the origin along one axis. With a length of 2000 on a stage of 1000, centre 0.5 gives
    // -500, while centre 0.1 gives 300, which is cut to 0 so that the edge stays at the stage's
    // border.
    auto axis = [](double length, double stage, double centre) {
        if (length <= stage) return (stage - length) / 2;
        return std::min(0.0, std::max(stage - length, stage / 2 - centre * length));
    };
    return {axis(w, container.width, c.x), axis(h, container.height, c.y), w, h};
}

// The inverse of imageRect. Feeding it a clamped rectangle yields a clamped centre, which is how
// the other methods keep the centre within bounds.
ZoomPoint ZoomViewport::centerOf(const ZoomRect& r) const {
    if (r.width <= 0 || r.height <= 0) return {0.5, 0.5};
    return {(container.width / 2 - r.x) / r.width, (container.height / 2 - r.y) / r.height};
}

std::pair<ZoomPoint, ZoomSize> ZoomViewport::holding(ZoomPoint p, ZoomPoint q, double scale) const {
    const double w = scale * reference.width / displayScale;
    const double h = scale * reference.height / displayScale;
    // Written as a negated comparison so that NaN is turned away as well as zero.
    if (!(w > 0) || !(h > 0)) return {{0.5, 0.5}, {}};
    // The origin that would put the picture point exactly under the fingers, before clamping. With
    // w 2000, stage 1000, p.x 0 and q.x 100 it is 100; the clamped origin is 0, so the centre
    // becomes 0.25 and the remaining shift 100.
    const ZoomPoint wanted{q.x - p.x * w, q.y - p.y * h};
    const ZoomRect r = imageRect(scale, {(container.width / 2 - wanted.x) / w, (container.height / 2 - wanted.y) / h});
    const ZoomPoint c = centerOf(r);
    const ZoomRect clamped = imageRect(scale, c);
    return {c, {wanted.x - clamped.x, wanted.y - clamped.y}};
}

ZoomPoint ZoomViewport::center(ZoomPoint c, ZoomSize d, double scale) const {
    const double w = scale * reference.width / displayScale;
    const double h = scale * reference.height / displayScale;
    if (!(w > 0) || !(h > 0)) return c;
    // Dragging the picture to the right brings its left part to the middle, hence the minus sign.
    // The trip through imageRect applies the clamp.
    return centerOf(imageRect(scale, {c.x - d.width / w, c.y - d.height / h}));
}

ZoomRect LoupeGeometry::region(ZoomPoint c, ZoomSize v, ZoomSize r) {
    if (!(r.width > 0) || !(r.height > 0)) return {0, 0, 1, 1};
    // A tile larger than the picture shows all of it, so the fraction stops at 1. A 500 pixel tile
    // on 4000 pixels shows 0.125; around centre 0.02 it would start at -0.0425 and is moved to 0.
    const double w = std::min(v.width / r.width, 1.0);
    const double h = std::min(v.height / r.height, 1.0);
    return {std::min(std::max(c.x - w / 2, 0.0), 1 - w), std::min(std::max(c.y - h / 2, 0.0), 1 - h), w, h};
}

ZoomRect LoupeGeometry::fitted(ZoomSize i, ZoomSize s) {
    if (!(i.width > 0) || !(i.height > 0)) return {};
    // The smaller ratio lets both sides fit: 4000 × 3000 in 800 × 800 gives 0.2, hence 800 × 600
    // with bars of 100 above and below.
    const double k = std::min(s.width / i.width, s.height / i.height);
    return {(s.width - i.width * k) / 2, (s.height - i.height * k) / 2, i.width * k, i.height * k};
}

std::optional<ZoomPoint> LoupeGeometry::normalizedPoint(ZoomPoint p, ZoomSize i, ZoomSize s) {
    const ZoomRect f = fitted(i, s);
    // An empty rectangle contains no point, so this also keeps the divisions below from dividing
    // by zero.
    if (!f.contains(p)) return std::nullopt;
    return ZoomPoint{(p.x - f.x) / f.width, (p.y - f.y) / f.height};
}

PreviewZoomModel::Services PreviewZoomModel::Services::standard() {
    Services services;
    services.fullImage = [](const std::filesystem::path& file, std::stop_token stop) {
        return ImagePreview::decode(file, 0, ImagePreview::Quality::final, stop);
    };
    services.frame = [](const std::filesystem::path& file, double seconds, std::stop_token stop) {
        return media::FrameGrab::at(file, Seconds(std::max(seconds, 0.0)), 0, Seconds(0), stop);
    };
    return services;
}

PreviewZoomModel::PreviewZoomModel(MainQueue& main, Services services) : main_(main), services_(std::move(services)) {}

PreviewZoomModel::~PreviewZoomModel() { anchor_.release(); }

// Null covers a key that was never requested, one still being decoded and one that failed.
PreviewZoomModel::Picture PreviewZoomModel::image(const std::string& key) const {
    auto found = images_.find(key);
    return found == images_.end() ? nullptr : found->second;
}

void PreviewZoomModel::setCenter(ZoomPoint center) {
    // An equal value emits nothing, so an observer that writes the same centre back does not start
    // another round.
    if (center == center_) return;
    center_ = center;
    changed();
}

void PreviewZoomModel::setPinned(bool pinned) {
    if (pinned == isPinned_) return;
    isPinned_ = pinned;
    changed();
}

void PreviewZoomModel::setSoloIndex(std::optional<int> index) {
    if (index == soloIndex_) return;
    soloIndex_ = index;
    changed();
}

double PreviewZoomModel::highestScale() const {
    if (mode_ == Mode::loupe) return 8;
    // A tiny picture can need more than 8 to fill the stage: 100 pixels on 1000 points at display
    // scale 2 fit at 20.
    return std::max(8.0, viewport_.fitScale());
}

ZoomRect PreviewZoomModel::displayedRect() const {
    if (mode_ == Mode::fit) {
        const double fit = viewport_.isComplete() ? viewport_.fitScale() : 1;
        return viewport_.imageRect(fit, {0.5, 0.5});
    }
    // The pinch shift is added after the clamp, so during a pinch the picture may be drawn beyond
    // the edge that center_ respects.
    ZoomRect r = viewport_.imageRect(scale_, center_);
    r.x += pinchShift_.width;
    r.y += pinchShift_.height;
    return r;
}

std::string PreviewZoomModel::magnificationTitle() const {
    return percentText(scale_, PercentRounding::halfAwayFromZero);
}

bool PreviewZoomModel::isActualSize() const { return mode_ == Mode::actualSize && std::abs(scale_ - 1) < 0.005; }

bool PreviewZoomModel::canZoomIn() const { return mode_ != Mode::fit && scale_ < highestScale() - stepTolerance; }

bool PreviewZoomModel::canZoomOut() const {
    switch (mode_) {
    case Mode::loupe: return scale_ > 1 + stepTolerance;
    // True even at the lowest step, because zoomOut then returns to fit.
    case Mode::actualSize: return true;
    case Mode::fit: return false;
    }
    return false;
}

void PreviewZoomModel::dropPinchShift(bool animated) {
    // Comes before the early return: a pinch can hold a picture point without having pushed past
    // an edge.
    heldPicture_.reset();
    if (pinchShift_.isZero()) return;
    isSettling_ = animated;
    pinchShift_ = {};
    // The flag stays up until a later main-thread turn, which gives observers a change with the
    // shift gone and isSettling_ set. Callers emit that first change themselves.
    if (animated)
        anchor_.later([](PreviewZoomModel& self) {
            self.isSettling_ = false;
            self.changed();
        });
}

void PreviewZoomModel::forgetImages() {
    images_.clear();
    // Must go together with the pictures, or request would refuse their keys and they would not be
    // decoded again.
    requested_.clear();
}

void PreviewZoomModel::toggle(Mode mode) {
    dropPinchShift(false);
    // Asking for the current mode leaves it for fit; asking for the other zoomed mode switches
    // directly and keeps the pictures. The centre survives a return to fit.
    mode_ = mode_ == mode ? Mode::fit : mode;
    isPinned_ = false;
    soloIndex_.reset();
    pinchSteps_ = 0;
    scale_ = 1;
    // Decoded pictures live only while zoomed.
    if (mode_ == Mode::fit) {
        forgetImages();
        videoTime_.reset();
    }
    if (mode_ == Mode::actualSize && viewport_.isComplete()) center_ = viewport_.centerOf(viewport_.imageRect(1, center_));
    changed();
}

// Keeps the picture point under the anchor where it is, as far as the clamp allows; without an
// anchor that is the stage's middle. The loupe changes only the scale. The scale is not limited
// here, so callers pass one within range.
void PreviewZoomModel::setScale(double scale, std::optional<ZoomPoint> anchor) {
    dropPinchShift(false);
    if (mode_ == Mode::actualSize && viewport_.isComplete()) {
        const ZoomSize& stage = viewport_.container;
        const ZoomPoint a = anchor.value_or(ZoomPoint{stage.width / 2, stage.height / 2});
        const ZoomRect r = viewport_.imageRect(scale_, center_);
        const ZoomPoint p = r.isEmpty() ? ZoomPoint{0.5, 0.5} : ZoomPoint{(a.x - r.x) / r.width, (a.y - r.y) / r.height};
        const double w = scale * viewport_.reference.width / viewport_.displayScale;
        const double h = scale * viewport_.reference.height / viewport_.displayScale;
        // With stage 1000, width 2000 and centre 0.5, anchor 250 lies on picture point 0.375.
        // Doubling the width to 4000 gives centre (500 - (250 - 1500)) / 4000 = 0.4375, which
        // leaves that point at 250.
        if (w > 0 && h > 0)
            center_ = viewport_.centerOf(viewport_.imageRect(
                scale, {(stage.width / 2 - (a.x - w * p.x)) / w, (stage.height / 2 - (a.y - h * p.y)) / h}));
    }
    scale_ = scale;
    changed();
}

void PreviewZoomModel::zoomIn() {
    if (mode_ == Mode::fit) return;
    // Used when no step lies above the current scale, as for a small picture whose fit scale
    // exceeds 8.
    double target = highestScale();
    for (double step : steps)
        if (step > scale_ + stepTolerance) {
            target = step;
            break;
        }
    if (target > scale_ + stepTolerance) setScale(std::min(target, highestScale()));
}

void PreviewZoomModel::zoomOut() {
    if (mode_ == Mode::fit) return;
    for (auto step = std::rbegin(steps); step != std::rend(steps); ++step)
        if (*step < scale_ - stepTolerance) {
            setScale(*step);
            return;
        }
    // Nothing lies below the lowest step, so actual size falls back to fit; the loupe stays as it
    // is.
    if (mode_ == Mode::actualSize) toggle(Mode::actualSize);
}

void PreviewZoomModel::pinch(double amount, ZoomPoint at) {
    if (!viewport_.isComplete() || !std::isfinite(amount)) return;
    const double fit = viewport_.fitScale();
    if (mode_ == Mode::loupe) {
        // The loupe moves in whole steps, so small events add up first: 0.1, 0.1 and 0.15 make one
        // step in, then the count restarts.
        pinchSteps_ += amount;
        if (pinchSteps_ >= 0.3) {
            zoomIn();
            pinchSteps_ = 0;
        } else if (pinchSteps_ <= -0.3) {
            if (canZoomOut()) zoomOut();
            else toggle(Mode::loupe);
            pinchSteps_ = 0;
        }
        return;
    }
    if (mode_ == Mode::fit) {
        if (amount <= 0) return;
        // Into actual size smoothly, from the picture as it is fitted.
        mode_ = Mode::actualSize;
        isPinned_ = false;
        soloIndex_.reset();
        scale_ = fit;
        center_ = {0.5, 0.5};
    }
    // Lets the fingers go somewhat below fit, where endPinch returns to the fitted picture. With
    // fit 0.5 the floor is 0.4.
    const double lower = 0.8 * std::min(fit, 1.0);
    const double upper = std::max(fit, 8.0);
    const double scale = std::min(std::max((1 + amount) * scale_, lower), upper);
    // Taken at the first event only and before scale_ and center_ change, so the whole gesture
    // follows one picture point.
    if (!heldPicture_) {
        const ZoomRect shown = displayedRect();
        heldPicture_ = shown.isEmpty() ? ZoomPoint{0.5, 0.5}
                                       : ZoomPoint{(at.x - shown.x) / shown.width, (at.y - shown.y) / shown.height};
    }
    const auto [c, shift] = viewport_.holding(*heldPicture_, at, scale);
    center_ = c;
    pinchShift_ = shift;
    scale_ = scale;
    changed();
}

void PreviewZoomModel::endPinch(Settle settle) {
    pinchSteps_ = 0;
    const bool complete = viewport_.isComplete();
    // Ending within four percent of fit counts as fit: with fit 0.5, anything up to 0.52. toggle
    // clears the shift and emits the change.
    if (mode_ == Mode::actualSize && complete && scale_ <= 1.04 * viewport_.fitScale()) {
        toggle(Mode::actualSize);
        return;
    }
    dropPinchShift(settle == Settle::yes && mode_ == Mode::actualSize && complete);
    changed();
}

void PreviewZoomModel::pan(ZoomSize delta) {
    if (mode_ != Mode::actualSize || !viewport_.isComplete()) return;
    dropPinchShift(false);
    center_ = viewport_.center(center_, delta, scale_);
    changed();
}

void PreviewZoomModel::follow(const std::string& key) {
    if (owner_ == key) return;
    owner_ = key;
    // A counter and not the key, so that results from an earlier visit to the same item are
    // dropped too.
    ++ownerGeneration_;
    dropPinchShift(false);
    mode_ = Mode::fit;
    center_ = {0.5, 0.5};
    videoTime_.reset();
    scale_ = 1;
    pinchSteps_ = 0;
    // The viewport is incomplete until the stage sets the new picture's size, and pinch and pan do
    // nothing until then.
    viewport_.reference = {};
    soloIndex_.reset();
    isPinned_ = false;
    forgetImages();
    changed();
}

void PreviewZoomModel::setVideoTime(double seconds) {
    if (videoTime_ && std::abs(*videoTime_ - seconds) < 0.001) return;
    videoTime_ = seconds;
    // The stored frames belong to the earlier time.
    forgetImages();
    changed();
}

void PreviewZoomModel::decode(const std::filesystem::path& file, const std::string& key) {
    if (!services_.fullImage) return;
    // A failed decode stays asked for: it is not retried until the pictures are forgotten.
    request(key, OnFailure::giveUp,
            [fullImage = services_.fullImage, file](std::stop_token stop) { return fullImage(file, stop); });
}

void PreviewZoomModel::frame(const std::filesystem::path& file, double seconds, const std::string& key) {
    if (!services_.frame) return;
    request(key, OnFailure::retry,
            [grab = services_.frame, file, seconds](std::stop_token stop) { return grab(file, seconds, stop); });
}

void PreviewZoomModel::request(const std::string& key, OnFailure onFailure,
                               std::function<std::optional<Bitmap>(std::stop_token)> work) {
    if (requested_.contains(key)) return;
    // Recorded before the work starts, so repeated calls while it is pending queue nothing more.
    requested_.insert(key);
    const std::uint64_t generation = ownerGeneration_;
    auto weak = anchor_.weak();
    zoomQueue().submit([weak, work = std::move(work), key, generation, onFailure](std::stop_token stop) {
        std::optional<Bitmap> picture;
        try {
            picture = work(stop);
        } catch (const std::exception&) {
            picture.reset(); // unreadable or cancelled: no picture
        }
        auto shared = picture ? std::make_shared<const Bitmap>(std::move(*picture)) : nullptr;
        // Hands the result to the main thread, the only one that touches images_ and requested_.
        weak.later([shared, key, generation, onFailure](PreviewZoomModel& self) {
            if (generation != self.ownerGeneration_) return; // another item by now
            if (!shared) {
                if (onFailure == OnFailure::retry) self.requested_.erase(key);
                return;
            }
            self.images_[key] = shared;
            self.changed();
        });
    });
}

} // namespace shrinkwell
