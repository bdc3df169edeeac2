/*
 * Turns measured size ratios into savings figures. ratio condenses raw samples into a mean with a
 * range, and effective recomputes that after samples that save too little are counted as saving
 * nothing. summary applies the effective figures to a list of photos, falling back to base ratios
 * for thinly measured groups, while orderedMeans smooths the effective means across qualities with
 * nonIncreasing. Nothing is kept between calls.
 */
#include "model/photos/PhotoEstimateRatio.h"

#include "runtime/Json.h"
#include "runtime/Numbers.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell::PhotoEstimator {

std::optional<GroupRatio> ratio(const std::vector<double>& samples) {
    GroupRatio r;
    for (double s : samples)
        if (s > 0 && std::isfinite(s)) r.samples.push_back(s);
    if (r.samples.empty()) return std::nullopt;
    const double n = static_cast<double>(r.samples.size());
    double sum = 0;
    for (double s : r.samples) sum += s;
    r.mean = sum / n;
    double squares = 0;
    for (double s : r.samples) squares += (s - r.mean) * (s - r.mean);
    // Dividing by the full count keeps a single sample valid: its deviation is 0, and low, mean
    // and high coincide.
    const double sd = std::sqrt(squares / n);
    const auto [smallest, largest] = std::minmax_element(r.samples.begin(), r.samples.end());
    // The samples 0.4, 0.4 and 1.0 have mean 0.6 and deviation about 0.28; low would be 0.32 but
    // is held at 0.4, while high stays at about 0.88.
    r.low = std::max(r.mean - sd, *smallest);
    r.high = std::min(r.mean + sd, *largest);
    return r;
}

GroupRatio GroupRatio::effective() const {
    // Ratios above 1 become 1 as well: 0.5, 0.97 and 1.2 turn into 0.5, 1 and 1. The tiny addend
    // keeps rounding error from rejecting a saving of exactly 5%.
    std::vector<double> realised;
    realised.reserve(samples.size());
    // A photo that would save less than 5% is kept as is: it saves nothing.
    for (double r : samples) realised.push_back(1 - r + 0.000000001 < 0.05 ? 1.0 : r);
    // Samples read from JSON are not checked for sign, so ratio may find none it can use.
    if (auto adjusted = ratio(realised)) return *adjusted;
    return *this;
}

bool savesNothing(const GroupRatio& measured) {
    // Effective samples are at most 1, so one worthwhile saving among them pulls the mean below 1.
    return measured.samples.size() >= leastMeasuredSamples && measured.effective().mean >= 1.0;
}

void to_json(Json& j, const GroupRatio& r) {
    j = Json::object();
    j["samples"] = r.samples;
    j["mean"] = r.mean;
    j["low"] = r.low;
    j["high"] = r.high;
}

void from_json(const Json& j, GroupRatio& r) {
    json::requireObject(j, "group ratio");
    // An absent field is replaced by an empty value, so one check reports both a missing field and
    // one that is not a list.
    const Json& samples = j.contains("samples") ? j.at("samples") : Json();
    if (!samples.is_array()) throw JsonFormatError("The required field \u201Csamples\u201D is missing or not a list.");
    r.samples.clear();
    for (const auto& s : samples) {
        if (!s.is_number()) throw JsonFormatError("The value of \u201Csamples\u201D has the wrong type.");
        r.samples.push_back(s.get<double>());
    }
    r.mean = json::required<double>(j, "mean");
    r.low = json::required<double>(j, "low");
    r.high = json::required<double>(j, "high");
}

namespace {
std::int64_t scaledBytes(double pixelFraction, double ratio, std::int64_t sizeBytes) {
    double share = pixelFraction * ratio;
    if (!(share > 0)) share = 0; // also NaN
    // A copy is never estimated larger than the bytes it replaces, even when the ratio is above 1.
    share = std::min(share, 1.0);
    return roundedInt64(share * static_cast<double>(sizeBytes)).value_or(0);
}
} // namespace

Summary summary(const std::vector<Sample>& samples, const std::map<PhotoEstimateGroup, GroupRatio>& ratios) {
    Summary s;
    s.count = static_cast<std::int64_t>(samples.size());
    for (const Sample& photo : samples) {
        // The other files count only here and in none of the estimates, so they appear in full as
        // saved.
        s.sourceBytes += photo.sizeBytes + std::max<std::int64_t>(photo.otherBytes, 0);
        // The inner maximum keeps the upper bound from falling below 0, which clamp requires. With
        // 5,000,000 bytes, 2,000,000 of them kept, and a ratio of 0.5 at full pixels, the estimate
        // is 2,000,000 + 1,500,000.
        const std::int64_t kept = std::clamp<std::int64_t>(photo.keptBytes, 0, std::max<std::int64_t>(photo.sizeBytes, 0));
        const std::int64_t shrinking = photo.sizeBytes - kept;
        auto measured = ratios.find(photo.group);
        if (measured != ratios.end() && measured->second.samples.size() >= leastMeasuredSamples) {
            const GroupRatio e = measured->second.effective();
            s.measuredCount += 1;
            s.estimatedBytes += kept + scaledBytes(photo.pixelFraction, e.mean, shrinking);
            s.lowBytes += kept + scaledBytes(photo.pixelFraction, e.low, shrinking);
            s.highBytes += kept + scaledBytes(photo.pixelFraction, e.high, shrinking);
        } else {
            // An assumed ratio has no measured spread, so such a photo does not widen the range.
            const std::int64_t bytes = kept + scaledBytes(photo.pixelFraction, baseRatio(photo.group), shrinking);
            s.estimatedBytes += bytes;
            s.lowBytes += bytes;
            s.highBytes += bytes;
        }
    }
    return s;
}

std::vector<double> nonIncreasing(const std::vector<double>& values) {
    struct Block {
        // Sum and count are stored instead of the mean so that merged blocks are weighted by how
        // many values they hold.
        double sum;
        std::size_t count;
        double mean() const { return sum / static_cast<double>(count); }
    };
    std::vector<Block> blocks;
    for (double v : values) {
        blocks.push_back({v, 1});
        // A merge can raise a block above the one before it, hence a loop: for 0.5, 0.4, 0.9 the
        // last two merge to 0.65, which then joins 0.5, and all three become 0.6.
        while (blocks.size() >= 2 && blocks[blocks.size() - 2].mean() < blocks.back().mean()) {
            const Block top = blocks.back();
            blocks.pop_back();
            blocks.back().sum += top.sum;
            blocks.back().count += top.count;
        }
    }
    std::vector<double> fitted;
    fitted.reserve(values.size());
    for (const Block& b : blocks) fitted.insert(fitted.end(), b.count, b.mean());
    return fitted;
}

std::map<PhotoQuality, std::map<PhotoEstimateGroup, double>> orderedMeans(
    const std::map<PhotoQuality, std::map<PhotoEstimateGroup, GroupRatio>>& ratios) {
    std::map<PhotoQuality, std::map<PhotoEstimateGroup, double>> ordered;
    const std::vector<PhotoQuality> qualities = allCases<PhotoQuality>(); // high, balanced, smaller
    // Creates the empty map for each quality, so that one without measurements is still present.
    for (PhotoQuality quality : qualities) ordered[quality];
    for (PhotoEstimateGroup group : allCases<PhotoEstimateGroup>()) {
        std::vector<PhotoQuality> listed;
        std::vector<double> means;
        for (PhotoQuality quality : qualities) {
            auto q = ratios.find(quality);
            if (q == ratios.end()) continue;
            auto g = q->second.find(group);
            // A thinly measured quality drops out, and its neighbours are then compared directly
            // with each other.
            if (g == q->second.end() || g->second.samples.size() < leastMeasuredSamples) continue;
            listed.push_back(quality);
            means.push_back(g->second.effective().mean);
        }
        const std::vector<double> fitted = nonIncreasing(means);
        // listed and means were filled in step and fitting keeps the length, so index i is the
        // same quality in both. Means of 0.6 at high and 0.7 at balanced both become 0.65.
        for (std::size_t i = 0; i < listed.size(); ++i) ordered[listed[i]][group] = fitted[i];
    }
    return ordered;
}

} // namespace shrinkwell::PhotoEstimator
