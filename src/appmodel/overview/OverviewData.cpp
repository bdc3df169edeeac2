/*
 * Sorts the library's videos and photos into lines and sums, for each line, the items worth
 * compressing with their bytes now and the bytes expected afterwards. compute() picks a line by
 * size class or photo kind, then the counting helpers decide whether the item still has something
 * to offer and add its share. adding() sends chosen items through the same helpers but leaves out
 * those in the queue. For queued items the share is also kept on its own, so settleEndedJobs() can
 * later correct finished figures without the library.
 */
#include "appmodel/overview/OverviewData.h"

#include "archive/OutputName.h"

#include <algorithm>
#include <array>
#include <map>

namespace shrinkwell {

namespace {

// The order in which photo lines are returned. photoLines() sets up and collects its lines through
// this list, so a filter that photoLine() can return but this list lacks would be counted and then
// dropped.
constexpr std::array<PhotoShowFilter, 6> photoLineOrder = {PhotoShowFilter::jpeg, PhotoShowFilter::heic,
                                                          PhotoShowFilter::live, PhotoShowFilter::raw,
                                                          PhotoShowFilter::png,  PhotoShowFilter::tiff};

bool isInQueue(const StatusLabelKind& status) {
    return status.value == StatusLabelKind::Case::queued || status.value == StatusLabelKind::Case::encoding;
}

// Whether an item that waits or runs in the queue is counted: the lines and the headline count it, as
// the library is not smaller until its job ends; what adding a line would add leaves it out.
enum class Queued { counted, leftOut };

void count(OverviewData::Line& line, const std::string& key, std::int64_t before, std::int64_t expected, bool measured,
           Seconds duration, bool inQueue) {
    // An estimate above the present size is cut down to it, so an item never makes the line look
    // as if it would grow: 100 bytes expected to become 120 count as 100 afterwards.
    const std::int64_t after = std::min(before, expected);
    if (inQueue) {
        line.queued += 1;
        line.queuedItems.push_back({key, before, after});
    }
    line.count += 1;
    line.before += before;
    line.after += after;
    line.isRough = line.isRough || !measured;
    line.duration += duration;
}

// Counts a video of the line's size class into it; nothing for a copy, an item with no saving left
// or no size.
void countVideo(OverviewData::Line& line, const MediaRowBuilder& rows, const MediaItem& item, Queued queued) {
    if (OutputName::isCompressed(item.filename)) return;
    const MediaRowPtr row = rows.row(std::make_shared<const MediaItem>(item));
    if (row->status.leavesNoSaving() || row->size <= 0) return;
    const bool inQueue = isInQueue(row->status);
    if (inQueue && queued == Queued::leftOut) return;
    // Without an estimated size the present one stands on both sides: a video of 500 bytes adds
    // 500 to before and to after, so it is counted but promises no saving.
    const std::int64_t expected = row->estimatedBytes > 0 ? row->estimatedBytes : row->size;
    count(line, row->id, row->size, expected, row->estimate.has_value(), row->duration, inQueue);
}

// Counts a photo of the line's filter into it; one the settings leave out without an estimate
// counts as off, in whichever line it is (a Live Photo with a RAW file in the Live line).
void countPhoto(OverviewData::Line& line, const MediaRowBuilder& rows, const MediaRowContext& context,
                const PhotoCandidate& photo, Queued queued) {
    const MediaItem item(photo);
    const StatusLabelKind status = rows.status(item);
    if (status.leavesNoSaving()) return;
    const auto estimates = rows.photoEstimate(item, photo, context.photoQuality);
    // A measured estimate wins over the rough one, and only a measured one keeps the line from
    // being marked rough.
    std::optional<std::int64_t> expected = estimates.rough;
    if (estimates.measured) expected = estimates.measured->estimatedBytes;
    // With neither estimate there is nothing to add to the byte sums. The photo is noted as off
    // only when a switched-off format explains it; otherwise it leaves no mark on the line.
    if (!expected) {
        const bool isPNG = photo.format() == PhotoFormat::png;
        if ((photo.isRAW() && !context.includeRAW) || (isPNG && !context.includePNG)) line.offCount += 1;
        return;
    }
    const bool inQueue = isInQueue(status);
    if (inQueue && queued == Queued::leftOut) return;
    count(line, item.id(), item.originalBytes(), *expected, estimates.measured.has_value(), Seconds{}, inQueue);
}

// Photos that are off are enough to keep a line: with 0 counted and 12 off it stays in the list.
bool isShown(const OverviewData::Line& line) { return line.count > 0 || line.offCount > 0; }

std::vector<OverviewData::Line> videoLines(const std::vector<MediaItem>& videos, const MediaRowContext& context,
                                           std::int64_t minLongestSide) {
    OverviewData::Line above{"v.above", "4K and higher", OverviewData::Target::videosAt(ResolutionFilter::aboveFullHD)};
    OverviewData::Line full{"v.full", "1080p and lower", OverviewData::Target::videosAt(ResolutionFilter::fullHD)};
    const MediaRowBuilder rows(context);
    for (const MediaItem& item : videos) {
        const auto line = OverviewData::videoLine(item.width, item.height, minLongestSide);
        if (line) countVideo(*line == ResolutionFilter::aboveFullHD ? above : full, rows, item, Queued::counted);
    }
    std::vector<OverviewData::Line> lines;
    for (auto* line : {&above, &full})
        if (isShown(*line)) lines.push_back(std::move(*line));
    return lines;
}

std::vector<OverviewData::Line> photoLines(const PhotoCandidates& photos, const MediaRowContext& context) {
    std::map<PhotoShowFilter, OverviewData::Line> lines;
    for (PhotoShowFilter filter : photoLineOrder)
        lines[filter] = {"p." + rawValue(filter), title(filter), OverviewData::Target::photosOf(filter)};
    const MediaRowBuilder rows(context);
    for (const PhotoCandidate& photo : photos) {
        if (photo.sizeBytes <= 0) continue;
        if (const auto filter = OverviewData::photoLine(photo))
            countPhoto(lines[*filter], rows, context, photo, Queued::counted);
    }
    std::vector<OverviewData::Line> kept;
    for (PhotoShowFilter filter : photoLineOrder)
        if (isShown(lines[filter])) kept.push_back(std::move(lines[filter]));
    return kept;
}

} // namespace

// Both sides decide, whichever way the video is turned: 1080x1920 is full HD just like 1920x1080.
// 1920x1200 is above full HD by its short side, so with a threshold of 2560 its long side falls
// short and it gets no line. The threshold is not consulted for videos within full HD.
std::optional<ResolutionFilter> OverviewData::videoLine(std::int64_t width, std::int64_t height,
                                                        std::int64_t minLongestSide) {
    const std::int64_t longSide = std::max(width, height);
    const std::int64_t shortSide = std::min(width, height);
    if (shortSide <= 0) return std::nullopt;
    const bool aboveFullHD = longSide > 1920 || shortSide > 1080;
    if (!aboveFullHD) return ResolutionFilter::fullHD;
    // Between full HD and the threshold a video is counted nowhere: the user set where 4K starts.
    if (longSide < minLongestSide) return std::nullopt;
    return ResolutionFilter::aboveFullHD;
}

// The order of the tests matters: a Live Photo stays in the Live line even with a RAW file, and a
// JPEG paired with a RAW file must be caught before the switch would take it for a plain JPEG.
std::optional<PhotoShowFilter> OverviewData::photoLine(const PhotoCandidate& photo) {
    if (photo.isLive()) return PhotoShowFilter::live;
    const PhotoFormat format = photo.format();
    if (format == PhotoFormat::raw) return PhotoShowFilter::raw;
    // A RAW pair counts as RAW when its RAW file is the main one or the other one.
    if (photo.hasRAWPair && (!photo.alternate || photo.alternate->format() == PhotoFormat::raw))
        return PhotoShowFilter::raw;
    switch (format) {
    case PhotoFormat::jpeg: return PhotoShowFilter::jpeg;
    case PhotoFormat::png: return PhotoShowFilter::png;
    case PhotoFormat::heic: return PhotoShowFilter::heic;
    case PhotoFormat::tiff: return PhotoShowFilter::tiff;
    default: return std::nullopt;
    }
}

OverviewData OverviewData::compute(const std::vector<MediaItem>& videos,
                                   const std::optional<PhotoCandidates>& photos,
                                   const MediaRowContext& context, std::int64_t minLongestSide) {
    OverviewData data;
    data.videos = videoLines(videos, context, minLongestSide);
    // Tells photos that were not scanned from scanned ones that gave no line, as the list is empty
    // in both cases.
    data.photosScanned = photos.has_value();
    if (photos) data.photos = photoLines(*photos, context);
    return data;
}

// Only the id, title and target are copied; the figures start at zero. Items are not compared with
// that target, so the caller must pass items of this line, or others would be summed into it. The
// result's queued stays 0.
OverviewData::Line OverviewData::adding(const Line& line, const std::vector<const MediaItem*>& items,
                                        const MediaRowContext& context) {
    Line sum{line.id, line.title, line.target};
    const MediaRowBuilder rows(context);
    for (const MediaItem* each : items) {
        const MediaItem& item = *each;
        if (!item.photo) countVideo(sum, rows, item, Queued::leftOut);
        else if (const auto filter = photoLine(*item.photo); filter && item.photo->sizeBytes > 0)
            countPhoto(sum, rows, context, *item.photo, Queued::leftOut);
    }
    return sum;
}

// For example, a line counts 5 items with 2 queued, and one job completed while the other failed.
// Both leave queued but only the completed one leaves count, so 4 stay counted and addable() rises
// from 3 to 4.
bool OverviewData::settleEndedJobs(const JobStatusOf& statusOf) {
    bool changed = false;
    for (auto* lines : {&videos, &photos}) {
        for (Line& line : *lines)
            std::erase_if(line.queuedItems, [&](const Line::Queued& item) {
                // An item whose job is gone from the queue has no status and is treated like a
                // failed one: no longer queued, still counted.
                const auto status = statusOf(item.key);
                if (status == JobStatus::pending || status == JobStatus::running) return false;
                line.queued -= 1;
                // A job that made a copy or kept the item as it is leaves it no saving to offer.
                if (status == JobStatus::completed || status == JobStatus::skipped) {
                    line.count -= 1;
                    // These are the capped shares that count() stored, so the sums of the
                    // remaining items stay exact.
                    line.before -= item.before;
                    line.after -= item.after;
                }
                changed = true;
                return true;
            });
        // Empty lines go only after the loop, which still holds references into this list.
        std::erase_if(*lines, [](const Line& line) { return !isShown(line); });
    }
    return changed;
}

OverviewData::Total OverviewData::total(const std::vector<Line>& lines) {
    Total sum;
    for (const Line& line : lines) {
        sum.count += line.count;
        sum.before += line.before;
        sum.after += line.after;
        sum.isRough = sum.isRough || line.isRough;
    }
    return sum;
}

} // namespace shrinkwell
