#include "appmodel/jobs/JobStatistics.h"

#include "model/media/Format.h"
#include "runtime/Numbers.h"

#include <algorithm>
#include <cstdio>

namespace shrinkwell {

namespace {

std::string savedBytes(std::int64_t saved) { return saved >= 1 ? Format::byteCount(saved) : "0 B"; }

double savedShare(std::int64_t original, std::int64_t compressed) {
    if (original < 1) return 0;
    return double(std::max<std::int64_t>(0, original - compressed)) / double(original);
}

std::string format(const char* pattern, double value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace

std::string JobStatistics::savedText() const { return savedBytes(totals.originalBytes - totals.compressedBytes); }

double JobStatistics::remainingFraction() const { return 1 - savedShare(totals.originalBytes, totals.compressedBytes); }

std::string JobStatistics::beforeAndNow() const {
    return Format::bytes(totals.originalBytes) + " before, " + Format::bytes(totals.compressedBytes) + " now";
}

std::vector<JobStatistics::Card> JobStatistics::cards() const {
    std::vector<Card> cards;
    auto kindCard = [&](const char* title, const KindTotal& kind) {
        if (kind.count < 1) return;
        cards.push_back({title, Format::localeNumber(kind.count),
                         savedBytes(kind.originalBytes - kind.compressedBytes) + " saved \u00b7 " +
                             percentText(savedShare(kind.originalBytes, kind.compressedBytes))});
    };
    kindCard("Photos", photos);
    kindCard("Videos", videos);
    // The speed compares the videos' running time with the time spent on them alone: photos have
    // no running time, and their processing time would pull the figure down.
    std::string speed = " ";
    if (videos.processingTime.count() > 0 && videos.mediaDuration.count() > 0) {
        // Slow work on short clips runs well below 0.1×: one decimal would print "0.0×".
        const double ratio = videos.mediaDuration / videos.processingTime;
        speed = "video at " + format(ratio >= 0.095 ? "%.1f" : ratio >= 0.0095 ? "%.2f" : "%.3f", ratio) + "\u00d7 real time";
    }
    cards.push_back({"Processing time", Format::elapsed(totals.processingTime), speed});
    return cards;
}

} // namespace shrinkwell
