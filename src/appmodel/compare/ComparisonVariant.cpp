/*
 * Builds the columns of a comparison and lists what each may be set to. `initialVariants` makes
 * the starting columns from a profile, `profile` turns a column back into the settings its sample
 * is encoded with, and `title` labels it from the same output and quality. The functions in
 * `ComparisonChoices` filter fixed tables against the source and keep the current choice listed.
 */
#include "appmodel/compare/ComparisonVariant.h"

#include "model/media/Format.h"
#include "runtime/Uuid.h"

#include <algorithm>
#include <utility>

namespace shrinkwell {

std::string ComparisonVariant::title() const {
    if (isOriginal) return "Original";
    std::string text = output.resolution == OutputResolution::original ? "Original size" : output.resolutionTitle();
    if (output.frameRate != FrameRateLimit::original) {
        // A custom limit that carries no custom rate falls through to the general title of the
        // limit.
        std::string rate = output.frameRate == FrameRateLimit::custom && output.customFrameRate
                               ? Format::frameRate(output.customFrameRate)
                               : shrinkwell::title(output.frameRate);
        text += " · ≤" + rate + " fps";
    }
    const char* word = quality == QualityLevel::low ? "Low" : quality == QualityLevel::high ? "High" : "Medium";
    return text + " · " + word;
}

std::vector<ComparisonVariant> ComparisonVariant::initialVariants(const EncodingProfile& profile) {
    std::vector<ComparisonVariant> list;
    // The original's resolution never reaches its label, because `title` returns before reading
    // the output.
    list.push_back({makeUuid(), true, OutputFormat{.resolution = OutputResolution::p1080}, QualityLevel::standard});
    for (auto level : {QualityLevel::low, QualityLevel::standard, QualityLevel::high})
        list.push_back({makeUuid(), false, profile.withVideoQuality(level).output, level});
    return list;
}

EncodingProfile ComparisonVariant::profile(const EncodingProfile& base) const {
    auto result = base.withVideoQuality(quality);
    // An output that differs from what the level yields means the profile no longer follows that
    // level. The comparison has to come before the assignment below; after it the two would always
    // match.
    if (!(result.output == output)) result.followsQualityLevel.reset();
    result.output = output;
    return result;
}

namespace ComparisonChoices {

std::vector<OutputResolution> resolutions(std::optional<int> shortSide, OutputResolution current) {
    static const std::pair<OutputResolution, int> fixed[] = {{OutputResolution::uhd4K, 2160},
                                                             {OutputResolution::p1440, 1440},
                                                             {OutputResolution::p1080, 1080},
                                                             {OutputResolution::p720, 720},
                                                             {OutputResolution::p480, 480}};
    std::vector<OutputResolution> list{OutputResolution::original};
    // A short side of 1080 offers 720 and 480 but not 1080 itself, which "original" already
    // covers. With an unknown short side the whole table is offered.
    for (auto [resolution, lines] : fixed)
        if (!shortSide || lines < *shortSide) list.push_back(resolution);
    // Keeps the active choice in the list even when the source rules it out; it then comes last,
    // out of size order.
    if (std::find(list.begin(), list.end(), current) == list.end()) list.push_back(current);
    return list;
}

std::vector<FrameRateLimit> frameRates(std::optional<double> source, FrameRateLimit current) {
    static const std::pair<FrameRateLimit, double> fixed[] = {
        {FrameRateLimit::fps60, 60},          {FrameRateLimit::fps59_94, 60000.0 / 1001},
        {FrameRateLimit::fps50, 50},          {FrameRateLimit::fps30, 30},
        {FrameRateLimit::fps29_97, 30000.0 / 1001}, {FrameRateLimit::fps25, 25},
        {FrameRateLimit::fps24, 24},          {FrameRateLimit::fps23_976, 24000.0 / 1001}};
    std::vector<FrameRateLimit> list{FrameRateLimit::original};
    // The margin drops a limit that is nearly the source rate. A source of 30 gives a threshold of
    // 29.97, and 30000/1001 is about 29.97003, so 29.97 is left out and 25 is the first one
    // offered.
    for (auto [limit, rate] : fixed)
        if (!source || rate < *source * 0.999) list.push_back(limit);
    if (std::find(list.begin(), list.end(), current) == list.end()) list.push_back(current);
    return list;
}

} // namespace ComparisonChoices
} // namespace shrinkwell
