#include "appmodel/overview/OverviewData.h"

#include "archive/OutputName.h"

#include <algorithm>
#include <array>
#include <map>

namespace shrinkwell {

namespace {

constexpr std::array<PhotoShowFilter, 6> photoLineOrder = {PhotoShowFilter::jpeg, PhotoShowFilter::heic,
                                                          PhotoShowFilter::live, PhotoShowFilter::raw,
                                                          PhotoShowFilter::png,  PhotoShowFilter::tiff};

void count(OverviewData::Line& line, std::int64_t before, std::int64_t expected, bool measured, StatusLabelKind status) {
    line.count += 1;
    if (status.value == StatusLabelKind::Case::queued || status.value == StatusLabelKind::Case::encoding) line.queued += 1;
    line.before += before;
    line.after += std::min(before, expected);
    line.isRough = line.isRough || !measured;
}

std::vector<OverviewData::Line> videoLines(const std::vector<MediaItem>& videos, const MediaRowContext& context,
                                           std::int64_t minLongestSide) {
    OverviewData::Line above{"v.above", "4K and higher", OverviewData::Target::videosAt(ResolutionFilter::aboveFullHD)};
    OverviewData::Line full{"v.full", "1080p and lower", OverviewData::Target::videosAt(ResolutionFilter::fullHD)};
    const MediaRowBuilder rows(context);
    for (const MediaItem& item : videos) {
        if (OutputName::isCompressed(item.filename)) continue;
        const MediaRowPtr row = rows.row(std::make_shared<const MediaItem>(item));
        if (row->status.leavesNoSaving() || row->size <= 0) continue;
        const auto line = OverviewData::videoLine(item.width, item.height, minLongestSide);
        if (!line) continue;
        OverviewData::Line& into = *line == ResolutionFilter::aboveFullHD ? above : full;
        const std::int64_t expected = row->estimatedBytes > 0 ? row->estimatedBytes : row->size;
        count(into, row->size, expected, row->estimate.has_value(), row->status);
        into.duration += row->duration;
    }
    std::vector<OverviewData::Line> lines;
    for (auto* line : {&above, &full})
        if (line->count > 0) lines.push_back(std::move(*line));
    return lines;
}

std::vector<OverviewData::Line> photoLines(const PhotoCandidates& photos, const MediaRowContext& context) {
    std::map<PhotoShowFilter, OverviewData::Line> lines;
    for (PhotoShowFilter filter : photoLineOrder)
        lines[filter] = {"p." + rawValue(filter), title(filter), OverviewData::Target::photosOf(filter)};
    const MediaRowBuilder rows(context);
    for (const PhotoCandidate& photo : photos) {
        if (photo.sizeBytes <= 0) continue;
        const auto filter = OverviewData::photoLine(photo);
        if (!filter) continue;
        const MediaItem item(photo);
        const StatusLabelKind status = rows.status(item);
        if (status.leavesNoSaving()) continue;
        const auto estimates = rows.photoEstimate(item, photo, context.photoQuality);
        std::optional<std::int64_t> expected = estimates.rough;
        if (estimates.measured) expected = estimates.measured->estimatedBytes;
        OverviewData::Line& line = lines[*filter];
        if (!expected) {
            const bool isRAW = *filter == PhotoShowFilter::raw;
            const bool isPNG = photo.format() == PhotoFormat::png;
            if ((isRAW && !context.includeRAW) || (isPNG && !context.includePNG)) line.offCount += 1;
            continue;
        }
        count(line, photo.sizeBytes, *expected, estimates.measured.has_value(), status);
    }
    std::vector<OverviewData::Line> kept;
    for (PhotoShowFilter filter : photoLineOrder)
        if (lines[filter].count > 0 || lines[filter].offCount > 0) kept.push_back(std::move(lines[filter]));
    return kept;
}

} // namespace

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
    data.photosScanned = photos.has_value();
    if (photos) data.photos = photoLines(*photos, context);
    return data;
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
