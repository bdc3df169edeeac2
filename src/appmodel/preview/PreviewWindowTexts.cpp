/*
 * Builds the texts a preview window shows about an item: a detail list with one fact per line, a
 * one-line summary, and a sentence for a finished item. The first two tell three cases apart in
 * the same order: photo data, an image without it, and otherwise a video. They share the helpers
 * for video size and frame rate, so both show the same values.
 */
#include "appmodel/preview/PreviewWindowTexts.h"

#include "archive/OutputName.h"
#include "model/media/Format.h"
#include "model/photos/PhotoFormat.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace shrinkwell::PreviewWindowTexts {

namespace {

struct ShownVideoSize {
    std::int64_t width = 0, height = 0;
};

ShownVideoSize shownVideoSize(const MediaItem& item) {
    if (!item.probe || item.probe->width < 1) return {item.width, item.height};
    // Brings turns in either direction into 0 to 359: -90 becomes 270 and 450 becomes 90. At a
    // quarter turn the sides swap, so 1920 by 1080 with -90 is shown as 1080 by 1920.
    const int rotation = ((item.probe->rotation % 360) + 360) % 360;
    if (rotation == 90 || rotation == 270) return {item.probe->height, item.probe->width};
    return {item.probe->width, item.probe->height};
}

std::optional<std::string> frameRateText(const MediaItem& item) {
    // Written as a negated comparison so that a NaN rate is rejected along with zero and negative
    // ones.
    if (!item.probe || !(item.probe->frameRate > 0)) return std::nullopt;
    const double rate = item.probe->frameRate;
    char text[32];
    // Rates within 0.01 of a whole number lose their decimals: 59.995 gives "60", while 29.97
    // stays "29.97".
    std::snprintf(text, sizeof text, std::abs(rate - std::round(rate)) <= 0.01 ? "%.0f" : "%.2f", rate);
    return std::string(text) + " fps";
}

std::string photoFormatName(const PhotoCandidate& photo) { return displayName(photo.format()); }

std::string shownFilename(const MediaItem& item) {
    if (!item.filename.empty()) return item.filename;
    return std::filesystem::path(item.source.value).filename().string();
}

} // namespace

std::string details(const MediaItem& item, bool isImage) {
    std::vector<std::string> lines;
    lines.push_back("Date: " + Format::abbreviatedDateTime(item.creationDate));
    if (item.photo) {
        lines.push_back("Dimensions: " + std::to_string(item.photo->pixelWidth) + " × " + std::to_string(item.photo->pixelHeight));
        lines.push_back("Format: " + photoFormatName(*item.photo));
    } else if (!isImage) {
        const ShownVideoSize shown = shownVideoSize(item);
        lines.push_back("Duration: " + Format::duration(item.duration));
        lines.push_back("Resolution: " + (shown.width < 1 ? std::string("—")
                                                          : std::to_string(shown.width) + " × " + std::to_string(shown.height)));
        lines.push_back("Frame rate: " + frameRateText(item).value_or("—"));
        lines.push_back("Codec: " + Format::codec(item.codec()));
        lines.push_back("Dynamic range: " + item.dynamicRange().value_or("—"));
        // The duration is a divisor below, so it must be above zero. 10,000,000 bytes over 20
        // seconds come to 4000 kilobits per second.
        if (item.duration > Seconds::zero() && item.sizeBytes > 0)
            lines.push_back("Bitrate: " + Format::bitrate(double(item.sizeBytes) * 8 / item.duration.count() / 1000));
    }
    lines.push_back("Size: " + Format::bytes(item.originalBytes()));
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::string summary(const MediaItem& item, bool isImage) {
    if (item.photo)
        return std::to_string(item.photo->pixelWidth) + " × " + std::to_string(item.photo->pixelHeight) + " · " +
               photoFormatName(*item.photo) + " · " + Format::bytes(item.originalBytes());
    if (isImage) return Format::bytes(item.originalBytes());
    std::string text = Format::duration(item.duration);
    const ShownVideoSize shown = shownVideoSize(item);
    if (shown.width > 0) text += " · " + std::to_string(shown.width) + "×" + std::to_string(shown.height);
    if (const auto rate = frameRateText(item)) text += " · " + *rate;
    return text + " · " + Format::bytes(item.originalBytes());
}

std::string finishedText(const MediaItem& item, StatusLabelKind status, JobsView jobs) {
    if (OutputName::isCompressed(shownFilename(item))) return "This is a compressed copy";
    if (status.value == StatusLabelKind::Case::done) {
        const EncodeJob* last = nullptr;
        // Runs through to the end on purpose: of several completed jobs for this source, the last
        // in the view decides the text.
        for (const auto& job : jobs)
            if (job.source == item.source && job.run.status == JobStatus::completed) last = &job;
        if (last) {
            if (last->result.importedAssetIdentifier) return "Copy imported into the library";
            // Names the folder alone, not its path: a copy at /media/Holiday/clip.mp4 reads "Copy
            // saved in Holiday".
            if (last->result.outputPath)
                return "Copy saved in " + std::filesystem::path(*last->result.outputPath).parent_path().filename().string();
            return "Completed";
        }
    }
    // Also the answer for a done item when no completed job for its source is in the view.
    return "Processed earlier";
}

} // namespace shrinkwell::PreviewWindowTexts
