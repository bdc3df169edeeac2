/*
 * Learns paces from completed jobs that recorded their time, and multiplies them by a line's video
 * length or photo count to estimate its duration.
 */
#include "appmodel/overview/OverviewPaces.h"

namespace shrinkwell {

OverviewPaces OverviewPaces::of(JobsView jobs) {
    double videoWork = 0, videoLength = 0, photoWork = 0;
    int photoJobs = 0;
    for (const EncodeJob& job : jobs) {
        if (job.run.status != JobStatus::completed || !job.run.elapsed) continue;
        const double elapsed = job.run.elapsed->count();
        // Jobs from before kinds were recorded are videos.
        if (!job.kind || *job.kind == MediaKind::video) {
            if (elapsed > 0 && job.snapshot.duration.count() > 0) {
                videoWork += elapsed;
                videoLength += job.snapshot.duration.count();
            }
        } else {
            photoWork += elapsed;
            ++photoJobs;
        }
    }
    OverviewPaces paces;
    // Total work over total length lets long videos weigh more: 60 s for a 120 s video and 300 s
    // for a 180 s one give 360 / 300 = 1.2.
    if (videoLength > 0) paces.video = videoWork / videoLength;
    // Photos of a queue run overlap, so a photo takes about a quarter of the time one job ran.
    if (photoJobs > 0) paces.photo = photoWork / photoJobs * 0.25;
    // A mean of 8 s per photo job gives a pace of 2 s.
    return paces;
}

std::optional<double> OverviewPaces::seconds(const OverviewData::Line& line) const {
    if (line.target.isPhotos()) {
        if (!photo) return std::nullopt;
        return *photo * line.count;
    }
    if (!video) return std::nullopt;
    return line.duration.count() * *video;
}

std::optional<double> OverviewPaces::seconds(const std::vector<OverviewData::Line>& lines) const {
    double sum = 0;
    bool any = false;
    for (const OverviewData::Line& line : lines) {
        // A line holding only switched-off photos is passed over, so a missing photo pace does not
        // void the whole sum.
        if (line.count <= 0) continue;
        const auto time = seconds(line);
        if (!time) return std::nullopt;
        sum += *time;
        any = true;
    }
    if (!any) return std::nullopt;
    return sum;
}

} // namespace shrinkwell
