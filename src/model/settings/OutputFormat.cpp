/*
 * Turns the user's picture choices into the numbers a conversion needs: a bounding box, an even
 * frame size and a target frame rate. targetSize builds on box(), and frameRateTarget on
 * limitRate(); in both pairs an empty result from the inner step means "no limit", which is also
 * how an unset or unusable custom value ends up. The results depend on nothing but the fields and
 * the arguments, so no order of calls is needed. The JSON functions store the choices themselves,
 * not the derived numbers.
 */
#include "model/settings/OutputFormat.h"

#include "model/media/Format.h"
#include "runtime/Json.h"
#include "runtime/Numbers.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace shrinkwell {

namespace {

// The caller passes a positive int, so the product is finite and small enough for 64 bits; that is
// why the rounded value is read without a check.
std::optional<OutputFormat::Box> boxForShortSide(std::int64_t shortSide) {
    // Long side = short side * 16/9, rounded, made even; 480 gives 854.
    std::int64_t longSide = *roundedInt64(static_cast<double>(shortSide) * 16.0 / 9.0);
    if (longSide % 2 != 0) longSide += 1;
    // A short side above roughly 1.2 billion would give a long side that no int holds, so it stops
    // at INT_MAX.
    return OutputFormat::Box{static_cast<int>(std::min<std::int64_t>(longSide, INT_MAX)),
                             static_cast<int>(shortSide)};
}

int evenSide(int side, double scale) {
    // Half the side is rounded and then doubled, which makes the result even whatever the scale.
    // 1080 at a scale of 854/1920 gives 240.19, so 240, so 480.
    auto half = roundedInt64(static_cast<double>(side) * scale / 2.0).value_or(0);
    // At least 2, so a very thin picture never loses a side. INT_MAX is odd, so the largest even
    // int is one below it; an unscaled INT_MAX would otherwise round up past the range.
    std::int64_t result = std::clamp<std::int64_t>(2 * half, 2, INT_MAX - 1);
    return static_cast<int>(result);
}

// Below 1 fps a limit makes no sense (and a near-zero one becomes a zero rate): no limit.
constexpr double kLowestCustomLimit = 1.0;

} // namespace

std::string title(FrameRateLimit limit) {
    switch (limit) {
    case FrameRateLimit::original: return "Original";
    case FrameRateLimit::fps60: return "60";
    case FrameRateLimit::fps59_94: return "59.94";
    case FrameRateLimit::fps50: return "50";
    case FrameRateLimit::fps30: return "30";
    case FrameRateLimit::fps29_97: return "29.97";
    case FrameRateLimit::fps25: return "25";
    case FrameRateLimit::fps24: return "24";
    case FrameRateLimit::fps23_976: return "23.976";
    case FrameRateLimit::custom: return "Custom";
    }
    return {};
}

FrameRate FrameRate::fromRate(double x) {
    // Beyond this nothing is a frame rate, and x * 1000 must still fit in 64 bits.
    if (!std::isfinite(x) || std::fabs(x) > 1e9) return {0, 1};
    double r = std::round(x);
    // The whole-number test has to come first: 5 * 1.001 is 5.005, which would pass the NTSC test
    // below and turn exactly 5 fps into 5000/1001.
    if (std::fabs(x - r) < 0.005) return {static_cast<std::int64_t>(r), 1};
    double t = x * 1.001;
    double n = std::round(t);
    // 29.97 * 1.001 is 29.99997, close enough to 30, so the result is 30000/1001. 12.5 gives
    // 12.5125, which is near no whole number, and goes on to become 12500/1000; the fraction is
    // not reduced.
    if (std::fabs(t - n) < 0.01) return {static_cast<std::int64_t>(n) * 1000, 1001};
    return {static_cast<std::int64_t>(std::round(x * 1000.0)), 1000};
}

double FrameRate::value() const {
    if (denominator == 0) return 0;
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

std::string FrameRate::title() const { return Format::frameRate(value()); }

std::optional<OutputFormat::Box> OutputFormat::box() const {
    switch (resolution) {
    case OutputResolution::original: return std::nullopt;
    // Automatic shares the 1080p box; the two differ in their titles and stored values.
    case OutputResolution::automatic:
    case OutputResolution::p1080: return Box{1920, 1080};
    case OutputResolution::uhd4K: return Box{3840, 2160};
    case OutputResolution::p1440: return Box{2560, 1440};
    case OutputResolution::p720: return Box{1280, 720};
    case OutputResolution::p480: return Box{854, 480};
    case OutputResolution::custom:
        if (!customShortSide || *customShortSide <= 0) return std::nullopt;
        return boxForShortSide(*customShortSide);
    }
    return std::nullopt;
}

FrameSize OutputFormat::targetSize(int w, int h) const {
    // An unknown size is handed back as it came, which also keeps the divisions below away from
    // zero.
    if (w <= 0 || h <= 0) return {w, h};
    double scale = 1.0;
    if (auto b = box()) {
        // Long side is compared with long side and short with short, so portrait video fits the
        // same box turned round. 4000x3000 in 1920x1080 gives 0.48 and 0.36; the smaller wins, for
        // 1440x1080. The 1.0 prevents enlarging.
        scale = std::min({1.0, static_cast<double>(b->longSide) / std::max(w, h),
                          static_cast<double>(b->shortSide) / std::min(w, h)});
    }
    return {evenSide(w, scale), evenSide(h, scale)};
}

std::optional<FrameRate> OutputFormat::limitRate() const {
    switch (frameRate) {
    case FrameRateLimit::original: return std::nullopt;
    case FrameRateLimit::fps60: return FrameRate{60, 1};
    case FrameRateLimit::fps59_94: return FrameRate{60000, 1001};
    case FrameRateLimit::fps50: return FrameRate{50, 1};
    case FrameRateLimit::fps30: return FrameRate{30, 1};
    case FrameRateLimit::fps29_97: return FrameRate{30000, 1001};
    case FrameRateLimit::fps25: return FrameRate{25, 1};
    case FrameRateLimit::fps24: return FrameRate{24, 1};
    case FrameRateLimit::fps23_976: return FrameRate{24000, 1001};
    case FrameRateLimit::custom: {
        // Written as a negated comparison so that NaN, which fails every comparison, counts as no
        // limit too.
        if (!customFrameRate || !(*customFrameRate >= kLowestCustomLimit)) return std::nullopt;
        FrameRate rate = FrameRate::fromRate(*customFrameRate);
        // An infinite or absurdly high custom rate comes back from fromRate as 0/1 and is dropped
        // here.
        if (rate.numerator <= 0) return std::nullopt;
        return rate;
    }
    }
    return std::nullopt;
}

std::optional<FrameRate> OutputFormat::frameRateTarget(double x) const {
    auto limit = limitRate();
    if (!limit) return std::nullopt;
    if (!(x > 0)) return std::nullopt;
    double rate = limit->value();
    // The slack of 0.05 % keeps a source measured slightly above the limit from being converted:
    // with a limit of 60, anything up to 60.03 stays as it is.
    double tolerance = rate * 1.0005;
    if (x <= tolerance) return std::nullopt;
    // Prefers a whole fraction of the source rate, which keeps every k-th frame at an even pace.
    // With a limit of 24, a 60 fps source tries 30, too fast, then 20, which is at least 19.2 and
    // is taken. With a limit of 25, 30 fps gives 15, below 20, so the limit itself is used.
    for (int k = 2; k <= 16; ++k) {
        double c = x / k;
        if (c <= tolerance) {
            if (c >= 0.8 * rate) return FrameRate::fromRate(c);
            return limit;
        }
    }
    return limit;
}

std::string OutputFormat::resolutionTitle() const {
    switch (resolution) {
    case OutputResolution::automatic: return "Automatic";
    case OutputResolution::original: return "Original";
    case OutputResolution::uhd4K: return "4K";
    case OutputResolution::p1440: return "1440p";
    case OutputResolution::p1080: return "1080p";
    case OutputResolution::p720: return "720p";
    case OutputResolution::p480: return "480p";
    case OutputResolution::custom:
        return customShortSide ? std::to_string(*customShortSide) + "p" : "Custom";
    }
    return {};
}

void to_json(Json& j, const OutputFormat& f) {
    j = Json::object();
    j["resolution"] = f.resolution;
    j["frameRate"] = f.frameRate;
    j["scaler"] = f.scaler;
    json::putOptional(j, "customShortSide", f.customShortSide);
    // JSON has no number for NaN or infinity, so such a rate is left out.
    if (f.customFrameRate && std::isfinite(*f.customFrameRate)) j["customFrameRate"] = *f.customFrameRate;
}

// Custom values are taken without a range check; box() and limitRate() deal with unusable ones
// when they are used.
void from_json(const Json& j, OutputFormat& f) {
    json::requireObject(j, "output format");
    f.resolution = json::required<OutputResolution>(j, "resolution");
    f.frameRate = json::required<FrameRateLimit>(j, "frameRate");
    f.scaler = json::required<ScalingAlgorithm>(j, "scaler");
    f.customShortSide = json::optional<int>(j, "customShortSide");
    f.customFrameRate = json::optional<double>(j, "customFrameRate");
}

} // namespace shrinkwell
