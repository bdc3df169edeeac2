/*
 * Turns the sizes of encoded samples into a byte estimate with a low and a high bound, and writes
 * and reads the stored estimate as JSON. The positions function spreads excerpt starts over a
 * clip; estimate takes the samples' bytes and seconds, finds their mean bitrate and spread, and
 * turns both into sizes. The functions share no state.
 */
#include "model/jobs/CompressionEstimate.h"

#include "runtime/Json.h"
#include "runtime/Numbers.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

void to_json(Json& j, const CompressionEstimate& e) {
    j = Json::object();
    j["mode"] = e.mode;
    j["originalBytes"] = e.originalBytes;
    j["estimatedBytes"] = e.estimatedBytes;
    j["lowBytes"] = e.lowBytes;
    j["highBytes"] = e.highBytes;
    j["sampleCount"] = e.sampleCount;
    j["sampleKbps"] = e.sampleKbps;
    j["audioKbps"] = e.audioKbps;
    j["isFullEncode"] = e.isFullEncode;
    j["notes"] = e.notes;
    j["createdAt"] = referenceSeconds(e.createdAt);
}

void from_json(const Json& j, CompressionEstimate& e) {
    json::requireObject(j, "estimate");
    e.mode = json::required<EstimateMode>(j, "mode");
    e.originalBytes = json::required<std::int64_t>(j, "originalBytes");
    e.estimatedBytes = json::required<std::int64_t>(j, "estimatedBytes");
    e.lowBytes = json::required<std::int64_t>(j, "lowBytes");
    e.highBytes = json::required<std::int64_t>(j, "highBytes");
    e.sampleCount = json::required<int>(j, "sampleCount");
    e.sampleKbps = json::required<std::vector<double>>(j, "sampleKbps");
    for (const auto& rate : j["sampleKbps"])
        if (!rate.is_number()) throw JsonFormatError("The value of \u201CsampleKbps\u201D has the wrong type.");
    e.audioKbps = json::required<double>(j, "audioKbps");
    e.isFullEncode = json::required<bool>(j, "isFullEncode");
    e.notes = json::required<std::vector<std::string>>(j, "notes");
    auto created = dateFromReferenceSeconds(json::required<double>(j, "createdAt"));
    if (!created) throw JsonFormatError("The value of \u201CcreatedAt\u201D is not a date.");
    e.createdAt = *created;
}

namespace EstimateMath {

std::vector<double> positions(Seconds duration, int count, Seconds length) {
    // Written as a negation so that a NaN duration also gives the single start at 0.
    if (!(length < duration) || count < 1) return {0.0};
    std::vector<double> starts;
    starts.reserve(static_cast<size_t>(count));
    // For 100 s, three excerpts of 10 s share a span of 90 s and start at 15, 45 and 75.
    for (int i = 0; i < count; ++i)
        starts.push_back(std::round((duration - length).count() * (i + 0.5) / count * 1000) / 1000);
    return starts;
}

Bytes estimate(const std::vector<Sample>& samples, Seconds duration, double audioKbps, std::int64_t,
               double minimumSpread, Sampled sampled) {
    std::vector<double> rates;
    for (const auto& s : samples) {
        // A sample with no length or no bytes gives 0 and is left out of the mean. 500000 bytes
        // over 4 s are 1000 kbps.
        double kbps = s.seconds > 0 ? static_cast<double>(s.videoBytes) * 8 / s.seconds / 1000 : 0;
        if (kbps > 0) rates.push_back(kbps);
    }
    if (rates.empty() || !(duration > Seconds::zero())) return {};
    double n = static_cast<double>(rates.size());
    double mean = 0;
    for (double r : rates) mean += r;
    mean /= n;
    double variance = 0;
    if (rates.size() > 1) {
        for (double r : rates) variance += (r - mean) * (r - mean);
        variance /= n - 1;
    }
    double spread = 0.03;
    if (sampled == Sampled::excerpts) {
        // Rates of 900 and 1100 have a variance of 20000, so e is 200 and the spread 0.2. A single
        // rate has no variance and falls to minimumSpread.
        double e = std::sqrt(variance) / std::sqrt(n) * 2;
        spread = mean > 1 ? e / mean : e;
        // The cap is applied last, so it wins over a larger minimumSpread.
        spread = std::min(std::max(spread, minimumSpread), 0.6);
    }
    auto bytes = [&](double kbps) -> std::int64_t {
        // Kept in this order on doubles so the result is reproducible to the byte.
        double value = duration.count() * ((audioKbps + kbps) * 1000 * 0.125);
        value = value * 1.005;
        value = value + 49152;
        return truncatedInt64(value).value_or(0); // a non-finite duration or rate estimates nothing
    };
    // The spread widens the video rate alone; audio and the fixed bytes are the same in all three
    // sizes.
    return {bytes(mean), bytes(mean * (1 - spread)), bytes(mean * (1 + spread))};
}

} // namespace EstimateMath
} // namespace shrinkwell
