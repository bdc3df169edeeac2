/*
 * Words the facts of one video, and of a selection, for the inspector. shownSize() and frameRate()
 * choose the values; resolution(), summary() and pairs() build on them, so the line and the grid
 * agree. What is unknown becomes a dash in the grid, while summary() leaves out an unknown rate.
 * The functions only read their arguments and keep no state.
 */
#include "appmodel/inspector/VideoInfoTexts.h"

#include "model/media/Format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace shrinkwell::VideoInfoTexts {

std::optional<std::pair<int, int>> shownSize(const MediaItem& item) {
    if (item.probe && item.probe->width >= 1) {
        // The remainder keeps the sign of the rotation, so -90 stays -90 until 360 is added and it
        // becomes 270. Without that step a negative quarter turn would miss the swap below.
        int turn = item.probe->rotation % 360;
        if (turn < 0) turn += 360;
        int w = item.probe->width, h = item.probe->height;
        if (turn == 90 || turn == 270) std::swap(w, h);
        // Checked again because a swap puts the probe's height in the width's place, and that
        // height has not been tested yet.
        if (w < 1) return std::nullopt;
        return std::pair{w, h};
    }
    if (item.width < 1) return std::nullopt;
    return std::pair{int(item.width), int(item.height)};
}

std::string resolution(const MediaItem& item) {
    auto size = shownSize(item);
    if (!size) return "\u2014";
    return std::to_string(size->first) + "\u00D7" + std::to_string(size->second);
}

std::string rateNumber(double fps) {
    char text[32];
    // 30.004 is within 0.01 of a whole number and prints "30"; 29.97 is 0.03 away and prints
    // "29.97"; 23.976 prints "23.98".
    if (std::abs(fps - std::round(fps)) < 0.01)
        std::snprintf(text, sizeof text, "%.0f", fps);
    else
        std::snprintf(text, sizeof text, "%.2f", fps);
    return text;
}

std::optional<std::string> frameRate(const MediaItem& item) {
    // Written as a negated comparison so that NaN is turned away along with 0 and negative rates.
    if (!item.probe || !(item.probe->frameRate > 0)) return std::nullopt;
    return rateNumber(item.probe->frameRate) + " fps";
}

std::string summary(const MediaItem& item) {
    std::string text = resolution(item);
    if (auto rate = frameRate(item)) text += " \u00B7 " + *rate;
    return text + " \u00B7 " + Format::bytes(item.originalBytes());
}

std::vector<Pair> pairs(const MediaItem& item) {
    std::vector<Pair> result{
        {"Resolution", resolution(item)},
        {"Frame rate", frameRate(item).value_or("\u2014")},
        {"Codec", Format::codec(item.codec())},
        {"Range", item.dynamicRange().value_or("\u2014")},
        {"Size", Format::bytes(item.originalBytes())},
    };
    if (item.source.isPhotos()) result.emplace_back("Source", "Photos library");
    return result;
}

std::optional<std::string> compressedQualities(const MediaItem& item, JobsView completed) {
    std::vector<const EncodeJob*> copies;
    for (const auto& job : completed)
        if (job.source == item.source) copies.push_back(&job);
    if (copies.empty()) return std::nullopt;
    // Without a finish time a job counts as oldest; equal times keep list order.
    std::stable_sort(copies.begin(), copies.end(), [](const EncodeJob* a, const EncodeJob* b) {
        return a->run.finishedAt.value_or(TimePoint::min()) < b->run.finishedAt.value_or(TimePoint::min());
    });
    std::string text;
    for (const auto* job : copies) text += (text.empty() ? "" : ", ") + job->quality().title;
    return text;
}

std::optional<MetadataStatus> metadataStatus(const MediaItem& item, bool isProbing) {
    using Kind = MediaItem::MetadataState::Kind;
    switch (item.metadata.kind) {
    case Kind::ready:
        return std::nullopt;
    case Kind::loading:
        return MetadataStatus{"Reading file details\u2026", true};
    case Kind::notRead:
        // The same state reads differently depending on whether a probe is running: busy with a
        // progress indicator, or simply not read yet.
        if (isProbing) return MetadataStatus{"Frame rate and colour are being read\u2026", true};
        return MetadataStatus{"Frame rate and colour not read yet"};
    case Kind::failed:
        // The fields are text, busy, isFailure and canRetry in that order. Only a source that is a
        // file offers a retry.
        return MetadataStatus{"Could not read this file: " + item.metadata.message, false, true, item.source.isFile()};
    }
    return std::nullopt;
}

SelectionFacts selection(const std::vector<MediaItem>& items) {
    std::int64_t bytes = 0;
    Seconds length{0};
    int losing = 0;
    for (const auto& item : items) {
        bytes += item.originalBytes();
        length += item.duration;
        // any_of counts a clip once, even if its risks list Dolby Vision more than once.
        if (std::any_of(item.risks.begin(), item.risks.end(),
                        [](const MediaRisk& r) { return r.kind == MediaRisk::Kind::dolbyVision; }))
            ++losing;
    }
    SelectionFacts facts{Format::videos(std::int64_t(items.size())), Format::bytes(bytes),
                         Format::duration(length), std::nullopt};
    if (losing > 0) facts.dolbyVisionNote = std::to_string(losing) + " clips will lose their Dolby Vision layer";
    return facts;
}

} // namespace shrinkwell::VideoInfoTexts
