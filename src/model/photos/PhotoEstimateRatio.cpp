#include "model/photos/PhotoEstimateRatio.h"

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
    const double sd = std::sqrt(squares / n);
    const auto [smallest, largest] = std::minmax_element(r.samples.begin(), r.samples.end());
    r.low = std::max(r.mean - sd, *smallest);
    r.high = std::min(r.mean + sd, *largest);
    return r;
}

GroupRatio GroupRatio::effective() const {
    std::vector<double> realised;
    realised.reserve(samples.size());
    // A photo that would save less than 5% is kept as is: it saves nothing.
    for (double r : samples) realised.push_back(1 - r + 0.000000001 < 0.05 ? 1.0 : r);
    if (auto adjusted = ratio(realised)) return *adjusted;
    return *this;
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
    share = std::min(share, 1.0);
    return roundedInt64(share * static_cast<double>(sizeBytes)).value_or(0);
}
} // namespace

Summary summary(const std::vector<Sample>& samples, const std::map<PhotoEstimateGroup, GroupRatio>& ratios) {
    Summary s;
    s.count = static_cast<std::int64_t>(samples.size());
    for (const Sample& photo : samples) {
        s.sourceBytes += photo.sizeBytes;
        auto measured = ratios.find(photo.group);
        if (measured != ratios.end() && measured->second.samples.size() >= leastMeasuredSamples) {
            const GroupRatio e = measured->second.effective();
            s.measuredCount += 1;
            s.estimatedBytes += scaledBytes(photo.pixelFraction, e.mean, photo.sizeBytes);
            s.lowBytes += scaledBytes(photo.pixelFraction, e.low, photo.sizeBytes);
            s.highBytes += scaledBytes(photo.pixelFraction, e.high, photo.sizeBytes);
        } else {
            const std::int64_t bytes = scaledBytes(photo.pixelFraction, baseRatio(photo.group), photo.sizeBytes);
            s.estimatedBytes += bytes;
            s.lowBytes += bytes;
            s.highBytes += bytes;
        }
    }
    return s;
}

} // namespace shrinkwell::PhotoEstimator
